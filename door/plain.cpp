// ANSI taken out for a terminal without it, the cursor's columns kept.
#include "door/plain.h"

#include <algorithm>

namespace {

constexpr int kPlainWidth = 255;  // no move takes the cursor past this column

}  // namespace

std::string PlainTerminal::strip(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\x1b') {
      if (i + 1 < text.size() && text[i + 1] == '[') {
        size_t j = i + 2;
        while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
        if (j < text.size()) {
          // A move's count: absent or 0 means 1, as on an ANSI terminal.
          int n = 0;
          for (size_t d = i + 2; d < j && text[d] >= '0' && text[d] <= '9' && n < 1000; ++d) n = n * 10 + (text[d] - '0');
          n = std::max(n, 1);
          switch (text[j]) {
            case 's': saved = target; break;
            case 'u': target = saved; break;
            case 'C': target = std::min(target + n, kPlainWidth); break;
            case 'D': target = std::max(0, target - n); break;
            default: break;
          }
        }
        i = j;  // the final byte is dropped too
      } else {
        ++i;  // ESC and one following byte
      }
      continue;
    }
    if (c == '\r' || c == '\x0c') {
      col = target = 0;
    } else if (c == '\b') {
      if (col > 0) --col;
      target = col;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f') {
      if (target > col) {
        plain.append(static_cast<size_t>(target - col), ' ');
        col = target;
      }
      target = ++col;
    }
    plain += c;
  }
  return plain;
}
