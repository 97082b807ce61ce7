// League table (main menu N) and `torval --league`.
#include "players/standings.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "door/od.h"
#include "world/globals.h"
#include "records/record.h"
#include "league/league.h"
#include "text/text.h"
#include "records/usersfile.h"

namespace {

constexpr const char* kConfigFile = "torval.cfg";

std::string read_config() {
  std::ifstream in(kConfigFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The field as wide as the table's column (TS holds 80 characters).
void set_TS_padded(const std::string& s, size_t width) {
  std::string f = s.substr(0, std::min<size_t>(80, std::max(width, s.size())));
  if (f.size() < width) f.resize(width, ' ');
  set_TS(f.c_str());
}

// The BBS's best boards, best first; equal scores keep the file's order.
std::vector<ScoreLine> best_boards() {
  std::vector<tUserRecord> players;
  for (const tUserRecord& r : scan_players().records)
    if (r.status != STATUS_DELETED && r.bbsname[0]) players.push_back(r);
  std::stable_sort(players.begin(), players.end(),
                   [](const tUserRecord& a, const tUserRecord& b) { return a.skore_now > b.skore_now; });
  std::vector<ScoreLine> best;
  for (size_t i = 0; i < players.size() && i < LEAGUE_SCORES_MAX; ++i)
    best.push_back({players[i].skore_now, players[i].bbsname, players[i].sysopname});
  return best;
}

}  // namespace

bool league_configured() { return league_key_set(read_config()); }

void league_standings() {
  LeagueConfig c;
  std::string why;
  std::vector<LeagueRow> rows;
  bool ok = parse_league_config(read_config(), kConfigFile, c, why) && league_table(c, rows, why);
  if (!ok) od_log("league: " + why);
  set_TS(c.league.c_str());
  text("0970");
  if (rows.empty()) {
    text("0977");
    return;
  }
  for (const LeagueRow& row : rows) {
    inum2 = static_cast<int16_t>(row.rank);
    text("0971");
    set_TS_padded(row.board, 30);
    text("0972");
    set_TS_padded(row.bbs_name, 20);
    text("0973");
    char score[16];
    std::snprintf(score, sizeof score, "%10lu", static_cast<unsigned long>(row.score));
    set_TS(score);
    text("0974");
    text(league_row_is(c, row, plyr.bbsname, plyr.sysopname) ? "0975" : "0976");
  }
  text("0978");
}

int run_league(std::ostream& out) {
  auto log = [&](const std::string& line) {
    od_log("league: " + line);
    out << "torval: league: " << line << "\n";
  };
  LeagueRunInput in;
  std::string why;
  if (!parse_league_config(read_config(), kConfigFile, in.config, why)) {
    log(why);
    return 1;
  }
  if (in.config.league.empty()) {
    log(std::string("no league set in ") + kConfigFile);
    return 1;
  }
  in.local = best_boards();
  in.now = std::time(nullptr);
  in.log = log;
  // Two lines a member at the hub: the log stays open for the run.
  od_log_keep_open(true);
  bool ok = league_exchange(in, why);
  if (!ok) log(why);
  od_log_keep_open(false);
  return ok ? 0 : 1;
}
