// ANSI escape sequences in the bytes the game sends, as the kit and the
// screens measure them.
#pragma once

#include <cstddef>
#include <string_view>

// Where the escape sequence begun by the ESC at `s[esc]` ends: the index of
// its last byte (a CSI's final byte, 0x40 to 0x7E, after ESC [ and its
// parameters; for any other escape the one byte after ESC), or s.size()
// when the text ends first.
inline size_t ansi_last_byte(std::string_view s, size_t esc) {
  size_t i = esc + 1;
  if (i < s.size() && s[i] == '[') {
    ++i;
    while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
  }
  return i;
}
