// Lines fitted to the caller's screen: a line longer than the screen is
// broken at a word, the rest indented, so that no terminal wraps it
// mid-word (and a rub-out never has to reach a line the terminal made).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/od.h"  // SCREEN_WIDTH

// `s` with each line wider than `width` broken at its last blank that fits;
// the rest goes on a new line indented two blanks more than the line's own
// leading blanks. A word longer than the room is cut where it reaches the
// width. ANSI sequences (ESC [ ... final) take no column, every other byte
// one (CP437), a control byte none; they are kept where they stand, so
// colours carry over the break. Line breaks in `s` ("\n" or "\r\n") stay, as "\r\n".
std::string wrap_screen(std::string_view s, int width = SCREEN_WIDTH);
// The same, one screen line an element, for a caller that pages them.
std::vector<std::string> wrap_lines(std::string_view s, int width = SCREEN_WIDTH);

// The columns of the widest line of `s` as a terminal shows it: ANSI
// sequences take none, a carriage return goes back to the first column, a
// backspace one column back.
int screen_width_of(std::string_view s);
