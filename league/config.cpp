// torval.cfg's league keys and league.members.
#include "league/config.h"

#include <cctype>

#include "door/cfgfile.h"
#include "door/cmdline.h"
#include "door/charset.h"
#include "league/listfile.h"

namespace {

// Bytes from 128 up pass, so accented and line-drawing letters are allowed. They are read as
// unsigned char because a signed one would be negative and fall under 32. An empty string passes
// too, so callers test for that first.
bool printable_name(std::string_view s) {
  for (unsigned char c : s)
    if (c < 32 || c == 127 || c == '|') return false;
  return true;
}

}  // namespace

// The value is not checked here: a malformed name still counts as set, and parse_league_config is
// what refuses it.
bool league_key_set(std::string_view cfg_bytes) {
  bool set = false;
  each_cfg_setting(cfg_bytes, [&](int, const std::string& k, std::string_view v) {
    if (k == "league" && !v.empty()) set = true;
    return true;
  });
  return set;
}

// On failure `c` may hold the keys read before the bad line, so use it only when the result is
// true. A key given twice keeps its last value.
bool parse_league_config(std::string_view cfg_bytes, std::string_view file_name, LeagueConfig& c, std::string& why) {
  c = LeagueConfig{};
  // Flags are needed because two unset addresses compare equal, which would make is_hub() true.
  bool have_address = false, have_hub = false;
  int league_line = 0;
  bool ok = each_cfg_setting(cfg_bytes, [&](int line_no, const std::string& k, std::string_view v) {
    // Matches by prefix, so a misspelt key such as "league-hubb" reaches the unknown keyword error
    // instead of being skipped.
    if (k.rfind("league", 0) != 0) return true;
    auto fail = [&](const std::string& what) {
      why = std::string(file_name) + " line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    if (v.empty()) return fail("'" + k + "' needs a value");
    if (k == "league") {
      std::string name;
      for (char ch : v) name += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (!valid_league_name(name)) return fail("league '" + std::string(v) + "' is not 1 to 8 letters and digits");
      c.league = name;
      league_line = line_no;
    } else if (k == "league-address" || k == "league-hub") {
      std::optional<FtnAddress> a = parse_address(v);
      if (!a) return fail("'" + std::string(v) + "' is not an address zone:net/node or zone:net/node.point");
      (k == "league-hub" ? c.hub : c.address) = *a;
      (k == "league-hub" ? have_hub : have_address) = true;
    } else if (k == "league-netmail") {
      c.netmail = std::string(v);
    } else if (k == "league-bbs") {
      if (!printable_name(v)) return fail("the BBS name holds a control byte or '|'");
      c.bbs_name = std::string(v.substr(0, LEAGUE_BBS_NAME_MAX));
    } else if (k == "league-members") {
      c.members_file = std::string(v);
    } else if (k == "league-season-days") {
      // Length and digits are tested before std::stoi, which throws on text without a number or
      // out of range. "99999" converts and is refused as above 36500; "-1" already fails on its
      // sign.
      if (v.size() > 5 || v.find_first_not_of("0123456789") != std::string_view::npos ||
          std::stoi(std::string(v)) > 36500)
        return fail("league-season-days '" + std::string(v) + "' is not a number from 0 to 36500");
      c.season_days = std::stoi(std::string(v));
    } else if (k == "league-season-start") {
      if (day_of_iso(v) < 0)
        return fail("league-season-start '" + std::string(v) + "' is not a date YYYY-MM-DD");
      c.season_start = std::string(v);
    } else {
      return fail("unknown keyword '" + k + "'");
    }
    return true;
  });
  if (!ok) return false;
  // Without `league` the other keys may be incomplete, though their values were still checked
  // above.
  if (c.league.empty()) return true;
  std::string missing;
  // Only the first gap is reported. is_hub() comes last, when both addresses are known to be set.
  if (!have_address) missing = "league-address";
  else if (!have_hub) missing = "league-hub";
  else if (c.netmail.empty()) missing = "league-netmail";
  else if (c.bbs_name.empty()) missing = "league-bbs";
  else if (c.is_hub() && c.members_file.empty()) missing = "league-members";
  if (!missing.empty()) {
    // A missing key has no line of its own, so the message points at the `league` line.
    why = std::string(file_name) + " line " + std::to_string(league_line) + ": the league needs '" + missing + "'";
    return false;
  }
  return true;
}

bool parse_members(std::string_view bytes, std::string_view file_name, std::vector<MemberLine>& members,
                   std::string& why) {
  members.clear();
  // The sysop's file, saved in CP437 or UTF-8 as torval.cfg may be.
  const std::string text = file_to_cp437(bytes);
  return parse_list_lines(text, file_name, [&](std::string_view line) -> std::string {
    size_t blank = line.find_first_of(" \t");
    std::optional<FtnAddress> a = parse_address(line.substr(0, blank));
    if (!a) return "'" + std::string(line.substr(0, blank)) + "' is not an address";
    // A line with no blank has no name; substr(npos) would throw.
    std::string_view name = blank == std::string_view::npos ? std::string_view() : trim_blanks(line.substr(blank));
    if (name.empty()) return "no BBS name after the address";
    if (!printable_name(name)) return "the BBS name holds a control byte or '|'";
    for (const MemberLine& m : members)
      if (m.address == *a) return format_address(*a) + " is listed twice";
    // One place stays free for the hub, which build_standings puts ahead of the listed members.
    if (members.size() >= LEAGUE_MEMBERS_MAX - 1) return "more than " + std::to_string(LEAGUE_MEMBERS_MAX - 1) + " members";
    // The text is CP437 by now, one byte a character, so the cut cannot split one.
    members.push_back({*a, std::string(name.substr(0, LEAGUE_BBS_NAME_MAX))});
    return "";
  }, why);
}
