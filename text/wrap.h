// Word wrap for lines that carry colours: a line longer than the screen
// breaks at a blank, never inside a word, and each further line begins
// with an indent.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The screen's width for a line that must not make the terminal wrap.
inline constexpr size_t SCREEN_COLUMNS = 79;

// `line` cut into lines of at most `width` columns (ANSI escape sequences
// take none), broken at the last blank that fits; the blank goes. Every
// line after the first begins with `indent`. A word longer than a line is
// cut where the line ends. An empty line gives one empty line.
std::vector<std::string> wrap_words(std::string_view line, size_t width = SCREEN_COLUMNS,
                                    std::string_view indent = "  ");
// The columns `s` takes on the screen (escape sequences take none).
size_t visible_width(std::string_view s);
