// Word wrap that steps over ANSI escape sequences.
#include "text/wrap.h"

namespace {

// The length of the escape sequence at `s[i]` (an ESC), up to its final
// byte; the rest of `s` when it has none.
size_t escape_length(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (j < s.size() && s[j] == '[') {
    ++j;
    while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
    if (j < s.size()) ++j;
  } else if (j < s.size()) {
    ++j;
  }
  return j - i;
}

}  // namespace

size_t visible_width(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b') {
      i += escape_length(s, i);
    } else {
      ++n;
      ++i;
    }
  }
  return n;
}

std::vector<std::string> wrap_words(std::string_view line, size_t width, std::string_view indent) {
  std::vector<std::string> out;
  if (width <= indent.size()) indent = {};
  std::string cur;
  size_t col = 0;
  size_t brk = std::string::npos;  // the blank to break at in cur
  bool word_seen = false;          // a blank before any word is no place to break
  auto next_line = [&](std::string rest) {
    cur = std::string(indent) + rest;
    col = indent.size() + visible_width(rest);
    brk = std::string::npos;
    word_seen = !rest.empty();
  };
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b') {
      size_t n = escape_length(line, i);
      cur.append(line.substr(i, n));
      i += n;
      continue;
    }
    char ch = line[i++];
    if (col >= width) {
      out.push_back(cur);
      if (ch == ' ') {
        next_line("");
        continue;
      }
      if (brk != std::string::npos) {
        out.back() = cur.substr(0, brk);
        next_line(cur.substr(brk + 1));
      } else {
        next_line("");
      }
    }
    if (ch == ' ' && word_seen) brk = cur.size();
    if (ch != ' ') word_seen = true;
    cur += ch;
    ++col;
  }
  out.push_back(cur);
  return out;
}
