// od_edit_lines: echo, rub-out and word wrap over od_get_key.
#include "door/lineedit.h"

#include <algorithm>
#include <cstdio>

#include "door/od.h"

namespace {

// " 1: " up to "40: ".
constexpr int kPromptColumns = 4;

void prompt(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[0;32m%2d: \x1b[1;37m", n);
  od_disp_str(buf);
}

// Backspace, blank, backspace clears one cell and leaves the cursor on it, so n counts screen
// cells going left.
void rub_out(size_t n) {
  for (size_t i = 0; i < n; ++i) od_disp_str("\b \b");
}

}  // namespace

EditResult od_edit_lines(std::vector<std::string>& lines, int max_lines, int max_cols) {
  // The prompt and the line stay within 79 columns: a terminal that wraps
  // a line itself leaves its start where the rub-out cannot reach.
  max_cols = std::min(max_cols, SCREEN_WIDTH - kPromptColumns);
  lines.clear();
  std::string cur;
  bool full = false;
  prompt(1);
  for (;;) {
    char c = od_get_key(true);
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      od_disp_str("\r\n");
      if (cur == "/a" || (lines.empty() && cur.empty())) {
        lines.clear();
        return EditResult::abort;
      }
      if (cur == "/s") break;
      lines.push_back(cur);
      cur.clear();
      if (static_cast<int>(lines.size()) >= max_lines) {
        full = true;
        break;
      }
      prompt(static_cast<int>(lines.size()) + 1);
      continue;
    }
    if (c == '\b' || u == 0x7f) {
      if (!cur.empty()) {
        cur.pop_back();
        rub_out(1);
      }
      continue;
    }
    if (u < 32) continue;
    if (static_cast<int>(cur.size()) < max_cols) {
      cur += c;
      od_disp_str(std::string(1, c).c_str());
      continue;
    }
    // The last line wraps onto nothing: what passes its end is refused
    // with a beep, not dropped unseen, and Enter sends the letter.
    if (static_cast<int>(lines.size()) + 1 >= max_lines) {
      od_disp_str("\a");
      continue;
    }
    // The line is full: the word being typed goes on to the next line (a
    // blank there just ends the line).
    size_t space = c == ' ' ? std::string::npos : cur.rfind(' ');
    std::string carried = space == std::string::npos ? std::string() : cur.substr(space + 1);
    if (space != std::string::npos) {
      rub_out(cur.size() - space);
      cur.erase(space);
    }
    od_disp_str("\r\n");
    lines.push_back(cur);
    cur = c == ' ' ? carried : carried + c;
    prompt(static_cast<int>(lines.size()) + 1);
    od_disp_str(cur.c_str());
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) return EditResult::abort;
  return full ? EditResult::full : EditResult::send;
}
