// The sysop's check of torval.cfg and, when it sets a league, the league's
// files. The kit's keys go through the start-up's own parser, so --check
// passes exactly the files a visit accepts.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "door/cmdline.h"
#include "league/league.h"
#include "sysop/check.h"
#include "world/datafile.h"

namespace {

constexpr const char* kConfig = "torval.cfg";

// The league's messages start "<file> line N: "; the report wants the
// line apart.
void add_located(const std::string& file, const std::string& why, CheckReport& report) {
  const std::string head = file + " line ";
  if (why.rfind(head, 0) == 0) {
    size_t colon = why.find(": ", head.size());
    if (colon != std::string::npos) {
      report.add(file, std::atoi(why.c_str() + head.size()), why.substr(colon + 2));
      return;
    }
  }
  if (why.rfind(file + ": ", 0) == 0)
    report.add(file, 0, why.substr(file.size() + 2));
  else
    report.add(file, 0, why);
}

}  // namespace

void check_torval_cfg(std::string_view bytes, CheckReport& report) {
  ConfigResult r = parse_kit_config(bytes, kConfig);
  for (const ConfigResult::Problem& p : r.problems)
    report.add(kConfig, p.line, p.message + " (a visit stops with exit code 2)");
  if (r.options.season_start && r.options.season_days.value_or(0) == 0)
    report.add(kConfig, 0, "season-start without season-days: there are no seasons");
  LeagueConfig c;
  std::string why;
  if (!parse_league_config(bytes, kConfig, c, why)) {
    add_located(kConfig, why, report);
    return;
  }
  if (c.league.empty()) return;
  if (!c.is_hub() && (c.season_days > 0 || !c.season_start.empty()))
    report.add(kConfig, 0,
               "league-season-days and league-season-start count on the hub only: a member follows the hub's "
               "seasons");
  else if (!c.season_start.empty() && c.season_days == 0)
    report.add(kConfig, 0, "league-season-start without league-season-days: the league has no seasons");
  struct stat st {};
  if (::stat(c.netmail.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    report.add(kConfig, 0, "league-netmail '" + c.netmail + "' is no folder");
  std::vector<MemberLine> lines;
  if (c.is_hub()) {
    auto members = load_file(c.members_file.c_str());
    if (!members)
      report.add(c.members_file, 0, "cannot be opened (the hub's list of members, league-members)");
    else if (!parse_members(*members, c.members_file, lines, why))
      add_located(c.members_file, why, report);
  } else {
    lines.push_back({c.hub, ""});
  }
  // Every member's key on the hub, the hub's on a member; a file others
  // may read stops the league.
  std::vector<KeyLine> keys;
  if (!read_keys(LEAGUE_KEYS_FILE, keys, why)) {
    add_located(LEAGUE_KEYS_FILE, why, report);
  } else {
    for (const MemberLine& m : lines)
      if (!key_for(keys, m.address))
        report.add(LEAGUE_KEYS_FILE, 0,
                   "no key for " + format_address(m.address) +
                       (c.is_hub() ? " (torval --league-key " + format_address(m.address) + " makes one)"
                                   : " (torval --league-key " + format_address(c.hub) + " enters the hub's)"));
  }
  std::vector<LeagueRow> rows;
  if (!league_table(c, rows, why)) report.add(LEAGUE_FILE, 0, why);
}
