// torval.cfg's line form, shared by the kit's keys and the league's.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Calls `fn(line_no, keyword, value)` for every setting line of torval.cfg:
// a line ends at LF, CR LF or a lone CR, `#` or `;` starts a comment, blank
// lines are skipped, an `=` may stand between keyword and value, and the
// keyword comes in lower case. A file saved as UTF-8 is read in CP437
// (see file_to_cp437). Stops, returning false, when fn returns
// false.
bool each_cfg_setting(std::string_view bytes,
                      const std::function<bool(int line_no, const std::string& keyword, std::string_view value)>& fn);
