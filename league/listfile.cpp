// The sysop's list files of the league, line by line.
#include "league/listfile.h"

// Cuts a hand-written list into lines and gives each entry to a callback that may refuse it.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool parse_list_lines(std::string_view bytes, std::string_view file_name,
                      const std::function<std::string(std::string_view line)>& take, std::string& why) {
  int line_no = 0;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = trim_blanks(bytes.substr(0, nl));
    // A last line without LF has nl at npos and takes all that is left, so the loop ends.
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    // Counted before blank and comment lines are skipped, so the number in why is the line's place
    // in the file.
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::string refused = take(line);
    if (!refused.empty()) {
      why = std::string(file_name) + " line " + std::to_string(line_no) + ": " + refused;
      return false;
    }
  }
  return true;
}
