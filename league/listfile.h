// The league's list files that a sysop writes by hand (league.members,
// league.keys): one entry a line, blanks and a CR around it ignored, blank
// lines and lines starting with '#' skipped. A refused line stops the read
// with its file and line number; what it says is the caller's choice (a key
// file's reason never quotes the line).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// `s` without blanks, tabs and CRs at either end.
std::string_view trim_blanks(std::string_view s);

// Gives each entry of `bytes` to `take`, which answers "" to go on or the
// reason to refuse the line. False at the first refusal, with
// "<file_name> line N: <reason>" in `why`.
bool parse_list_lines(std::string_view bytes, std::string_view file_name,
                      const std::function<std::string(std::string_view line)>& take, std::string& why);
