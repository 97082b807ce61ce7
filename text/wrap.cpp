// wrap_screen: word wrap over text with ANSI sequences in it.
#include "text/wrap.h"

#include <algorithm>
#include <vector>

#include "door/ansi.h"

namespace {

// The length of the ANSI sequence at `s[i]` (0 when none starts there).
size_t escape_at(std::string_view s, size_t i) {
  if (s[i] != '\x1b') return 0;
  return std::min(ansi_last_byte(s, i) + 1, s.size()) - i;
}

std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t nl = s.find('\n', start);
    std::string_view line = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// The widest the cursor gets on `line` from its first column: a carriage
// return goes back to it, a backspace one back, other controls stay put.
int columns(std::string_view line) {
  int n = 0, widest = 0;
  for (size_t i = 0; i < line.size();) {
    if (size_t e = escape_at(line, i)) {
      i += e;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(line[i++]);
    if (c == '\r') {
      n = 0;
    } else if (c == '\b') {
      n = std::max(0, n - 1);
    } else if (c >= 0x20) {
      widest = std::max(widest, ++n);
    }
  }
  return widest;
}

void drop_trailing_blanks(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

std::string wrap_line(std::string_view line, int width) {
  if (columns(line) <= width) return std::string(line);
  int lead = 0;
  for (size_t i = 0; i < line.size();) {
    size_t e = escape_at(line, i);
    if (e) {
      i += e;
      continue;
    }
    if (line[i] != ' ') break;
    ++lead;
    ++i;
  }
  const std::string indent(static_cast<size_t>(std::min(lead + 2, width / 2)), ' ');
  std::string out, cur;
  int col = 0;
  // Where the last blank that may end a line stands in `cur` (npos: none).
  size_t blank = std::string::npos;
  bool first = true;
  for (size_t i = 0; i < line.size();) {
    if (size_t e = escape_at(line, i)) {
      cur.append(line.substr(i, e));
      i += e;
      continue;
    }
    char c = line[i++];
    if (static_cast<unsigned char>(c) < 0x20) {
      cur += c;
      continue;
    }
    if (col >= width) {
      std::string rest;
      if (c == ' ') {
        rest.clear();
      } else if (blank != std::string::npos) {
        rest = cur.substr(blank + 1);
        cur.erase(blank);
      }
      drop_trailing_blanks(cur);
      out += cur + "\r\n";
      first = false;
      cur = indent + rest;
      col = columns(cur);
      blank = std::string::npos;
      if (c == ' ') continue;
    }
    // A blank inside the first line's indent, or the continuation's, is
    // no place to break.
    if (c == ' ' && col >= (first ? lead : static_cast<int>(indent.size()))) blank = cur.size();
    cur += c;
    ++col;
  }
  return out + cur;
}

}  // namespace

std::string wrap_screen(std::string_view s, int width) {
  std::vector<std::string_view> lines = split_lines(s);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += wrap_line(lines[i], width);
  }
  return out;
}

std::vector<std::string> wrap_lines(std::string_view s, int width) {
  std::vector<std::string> out;
  const std::string wrapped = wrap_screen(s, width);
  for (std::string_view line : split_lines(wrapped)) out.emplace_back(line);
  return out;
}

int screen_width_of(std::string_view s) {
  int widest = 0;
  for (std::string_view line : split_lines(s)) widest = std::max(widest, columns(line));
  return widest;
}
