// torval.cfg's line splitting.
#include "door/cfgfile.h"

#include <cctype>

#include "door/charset.h"

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool each_cfg_setting(std::string_view file,
                      const std::function<bool(int line_no, const std::string& keyword, std::string_view value)>& fn) {
  // bbs-name and the like are shown to callers in CP437.
  const std::string text = file_to_cp437(file);
  std::string_view bytes = text;
  int line_no = 0;
  while (!bytes.empty()) {
    // A line ends at LF, CR LF or a lone CR: an editor of the classic Mac
    // or a DOS tool that lost its LFs writes a file of CR-only lines.
    size_t end = bytes.find_first_of("\r\n");
    std::string_view line = bytes.substr(0, end);
    size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end != std::string_view::npos && bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    bytes.remove_prefix(next);
    ++line_no;
    line = trim(line.substr(0, line.find_first_of("#;")));
    if (line.empty()) continue;
    size_t split = line.find_first_of(" \t=");
    std::string keyword(line.substr(0, split));
    std::string_view value = split == std::string_view::npos ? std::string_view() : trim(line.substr(split));
    if (!value.empty() && value.front() == '=') value = trim(value.substr(1));
    for (char& c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!fn(line_no, keyword, value)) return false;
  }
  return true;
}
