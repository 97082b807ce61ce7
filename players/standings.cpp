// League table (main menu N), `torval --league` and its key and reset tools,
// and the netmail menu's way to players of other BBSes.
#include "players/standings.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <istream>
#include <ostream>
#include <iterator>
#include <string>
#include <vector>

#include "door/fileio.h"
#include "door/od.h"
#include "door/stdstreams.h"
#include "world/globals.h"
#include "records/record.h"
#include "league/league.h"
#include "social/news.h"
#include "text/text.h"
#include "records/usersfile.h"
#include "world/gamedb.h"

namespace {

constexpr const char* kConfigFile = "torval.cfg";

std::string read_config() {
  std::ifstream in(kConfigFile, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The field as wide as the table's column, a longer name cut to it (a
// row stays within the screen whatever the other BBSes are called), shown
// as it stands: a name from another BBS never starts a code.
void set_TS_padded(const std::string& s, size_t width) {
  std::string f = s.substr(0, std::min<size_t>(80, width));
  if (f.size() < width) f.resize(width, ' ');
  set_TS_plain(f);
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

namespace {

// Under the table: the league season every member counts down to, or
// the one that just ended.
void league_season_line(const LeagueConfig& c) {
  LeagueSeason now;
  LeagueFinal last;
  std::string why;
  if (!league_seasons(c, now, last, why) || now.number == 0) return;
  int left = league_day(now.end) - game_day();
  std::string line = fill_text(
      now.final   ? "1315"
      : left <= 0 ? "1335"
      : left == 1 ? "1334"
                  : "1314",
      {{'N', std::to_string(now.number)}, {'A', now.end}, {'D', std::to_string(std::max(left, 0))}});
  show_made_line(line);
}

}  // namespace

void league_standings() {
  LeagueConfig c;
  std::string why;
  std::vector<LeagueRow> rows;
  std::vector<KeyLine> keys;
  bool ok = parse_league_config(read_config(), kConfigFile, c, why) && read_keys(LEAGUE_KEYS_FILE, keys, why) &&
            league_table(c, rows, why);
  if (!ok) {
    // Whatever league.dat holds, a league that cannot run is not shown as
    // if it were waiting for the hub.
    od_log("league: " + why);
    text("1150");
    return;
  }
  set_TS(c.league.c_str());
  // A hundred rows outrun a 24-line screen: the table, heading and all,
  // pauses at every screenful.
  od_more_start();
  text("0970");
  if (rows.empty()) {
    text("0977");
    return;
  }
  for (const LeagueRow& row : rows) {
    if (!od_more()) break;
    inum2 = static_cast<int16_t>(row.rank);
    text("0971");
    // Names from other BBSes show as they stand: a code in them is text.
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
  league_season_line(c);
}

namespace {

// torval.cfg's league, or false with the reason logged.
bool configured_league(LeagueConfig& c, const std::function<void(const std::string&)>& log) {
  std::string why;
  if (!parse_league_config(read_config(), kConfigFile, c, why)) {
    log(why);
    return false;
  }
  if (c.league.empty()) {
    log(std::string("no league set in ") + kConfigFile);
    return false;
  }
  return true;
}

std::function<void(const std::string&)> league_log(std::ostream& out) {
  return [&out](const std::string& line) {
    od_log("league: " + line);
    out << "torval: league: " << line << "\n";
  };
}

}  // namespace

int run_league_key(const char* address, std::istream& in, std::ostream& out) {
  auto log = league_log(out);
  LeagueConfig c;
  if (!configured_league(c, log)) return 1;
  std::optional<FtnAddress> a = parse_address(address ? address : "");
  if (!a) {
    log(std::string("'") + (address ? address : "") + "' is not an address zone:net/node or zone:net/node.point");
    return 1;
  }
  std::string why;
  if (c.is_hub()) {
    std::string hex;
    if (!league_make_key(c, *a, hex, why)) {
      log(why);
      return 1;
    }
    // The one time the key is shown: on the sysop's terminal, never in the log.
    od_log("league: new key for " + format_address(*a) + " stored in " + LEAGUE_KEYS_FILE);
    out << "torval: league: the key of " << format_address(*a) << " (give it to that member's sysop, then forget it):\n"
        << hex << "\n";
    return 0;
  }
  // Asked for only at a terminal; a key piped in needs no prompt.
  if (&in == &tool_in() && ::isatty(0))
    out << "torval: league: the key of the hub " << format_address(*a) << " (64 hex digits), then Enter: " << std::flush;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  size_t start = line.find_first_not_of(' ');
  if (!league_enter_key(c, *a, start == std::string::npos ? "" : std::string_view(line).substr(start), why)) {
    log(why);
    return 1;
  }
  log("key of the hub " + format_address(*a) + " stored in " + LEAGUE_KEYS_FILE);
  return 0;
}

int run_league_reset(const char* address, std::ostream& out) {
  auto log = league_log(out);
  LeagueConfig c;
  if (!configured_league(c, log)) return 1;
  std::optional<FtnAddress> a = parse_address(address ? address : "");
  if (!a) {
    log(std::string("'") + (address ? address : "") + "' is not an address zone:net/node or zone:net/node.point");
    return 1;
  }
  uint32_t forgotten = 0;
  std::string why;
  if (!league_reset(c, *a, forgotten, why)) {
    log(why);
    return 1;
  }
  log("reset " + format_address(*a) + ": its last sequence taken, " + std::to_string(forgotten) +
      ", forgotten; its next message is taken whatever its number");
  return 0;
}

namespace {
// The place of each board of this BBS in the league table, by slot; 0 for
// a board the table does not hold.
std::vector<int> local_places(const LeagueConfig& c, const std::vector<LeagueRow>& rows, const PlayerScan& pass) {
  std::vector<int> places(pass.records.size(), 0);
  for (size_t k = 0; k < pass.records.size(); ++k) {
    const tUserRecord& r = pass.records[k];
    if (!counts_as_player(r)) continue;
    for (const LeagueRow& row : rows)
      if (league_row_is(c, row, r.bbsname, r.sysopname)) {
        places[k] = row.rank;
        break;
      }
  }
  return places;
}

}  // namespace

void tell_league_moves(const LeagueConfig& c, const std::vector<LeagueRow>& before,
                       const std::vector<LeagueRow>& after) {
  PlayerScan pass = scan_players();
  std::vector<int> was = local_places(c, before, pass), now = local_places(c, after, pass);
  for (size_t k = 0; k < pass.records.size(); ++k) {
    if (was[k] == 0 || now[k] == 0 || was[k] == now[k]) continue;
    const tUserRecord& r = pass.records[k];
    news(NewsKind::league, r.bbsname, "", "", was[k], now[k]);
    tell_player(r, NewsKind::league, r.bbsname, "", "", was[k], now[k]);
  }
}

namespace {

// A league season's final table into the hall of fame, in the run that
// ended it or brought it, once: the hub's and every member's hall then
// hold the same table, and a row the sysop deletes stays deleted.
void record_league_final(const LeagueConfig& c, const LeagueFinal& last,
                         const std::function<void(const std::string&)>& log) {
  if (last.season.number == 0 || hall_has(c.league, last.season.number)) return;
  std::vector<HallEntry> rows;
  for (const BoardLine& b : last.boards) {
    HallEntry e;
    e.league = c.league;
    e.season = last.season.number;
    e.first_day = std::max(league_day(last.season.first), 0);
    e.last_day = league_day(last.season.end) - 1;
    e.place = b.rank;
    e.board = b.board;
    e.handle = b.handle;
    e.score = b.score;
    e.bbs = format_address(b.member);
    for (const MemberLine& m : last.bbses)
      if (m.address == b.member) e.bbs = m.bbs_name;
    rows.push_back(std::move(e));
  }
  if (rows.empty()) return;
  if (hall_record(rows))
    log("league season " + std::to_string(last.season.number) +
        " recorded in the hall of fame: " + std::to_string(rows.size()) + " boards");
  else
    log("league season " + std::to_string(last.season.number) +
        " NOT recorded in the hall of fame: " + gamedb_problem());
}

}  // namespace

int run_league(std::ostream& out) {
  if (std::string note = ownership_note(); !note.empty()) out << "torval: " << note << "\n";
  auto log = league_log(out);
  LeagueRunInput in;
  std::string why;
  if (!configured_league(in.config, log)) return 1;
  in.local = best_boards();
  in.now = std::time(nullptr);
  in.log = log;
  // Letters from players of other BBSes go into the players' mailboxes;
  // the sender's BBS is kept as "<address> <BBS name>" so a reply finds
  // the way back.
  // The table is read for the first letter only: a run without mail (most
  // of them, and every hub's run of 99 SCORES) would read league.dat twice.
  std::vector<LeagueRow> rows;
  bool rows_read = false;
  in.mail.deliver = [&](const LeagueMail& m, std::string& why) {
    if (!rows_read) {
      std::string ignored;
      league_table(in.config, rows, ignored);
      rows_read = true;
    }
    std::string bbs = format_address(m.from_bbs);
    for (const LeagueRow& r : rows)
      if (r.member == m.from_bbs && !r.bbs_name.empty()) {
        bbs += " " + r.bbs_name;
        break;
      }
    MailSender from{bbs, "", m.from_board, m.from_handle};
    MailResult r = deliver_mail(from, MailRecipient{-1, m.to_board}, m.subject, m.text);
    if (r == MailResult::no_such_player && !m.to_handle.empty())
      r = deliver_mail(from, MailRecipient{-1, m.to_handle}, m.subject, m.text);
    switch (r) {
      case MailResult::delivered: return Delivery::delivered;
      case MailResult::no_such_player: return Delivery::no_such_player;
      // A sender over the limit is told the box is full, as a blocked one
      // is: the league's notices know no other reason, and the letter is
      // not kept for a retry that would only be refused again.
      case MailResult::mailbox_full:
      case MailResult::sender_limit: return Delivery::mailbox_full;
      default: break;
    }
    why = r == MailResult::store_busy     ? "the netmail store is busy (another node held it)"
          : gamedb_problem().empty() ? "the netmail store is out of order"
                                     : gamedb_problem();
    return Delivery::failed;
  };
  // The boards that move are told, from the state the run reads anyway.
  in.standings_moved = [&](const std::vector<LeagueRow>& before, const std::vector<LeagueRow>& after) {
    tell_league_moves(in.config, before, after);
  };
  // Two lines a member at the hub: the log stays open for the run.
  od_log_keep_open(true);
  in.season_ended = [&](const LeagueFinal& last) { record_league_final(in.config, last, log); };
  bool ok = league_exchange(in, why);
  if (!ok) log(why);
  od_log_keep_open(false);
  return ok ? 0 : 1;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool league_player(const std::string& typed, LeaguePlayer& who, bool& no_bbs) {
  no_bbs = false;
  LeagueConfig c;
  std::string why;
  if (!parse_league_config(read_config(), kConfigFile, c, why) || c.league.empty()) return false;
  std::vector<LeagueRow> rows;
  if (!league_table(c, rows, why)) return false;
  size_t at = typed.rfind('@');
  if (at != std::string::npos) {
    std::string name = std::string(trimmed(std::string_view(typed).substr(0, at)));
    std::string bbs = lower(trimmed(std::string_view(typed).substr(at + 1)));
    if (name.empty()) return false;
    for (const LeagueRow& r : rows)
      if (!(r.member == c.address) && lower(r.bbs_name) == bbs) {
        // The board is not known from a handle: the handle stands for both,
        // and the other BBS looks up either.
        who = {r.member, name, name};
        for (const LeagueRow& b : rows)
          if (b.member == r.member && (lower(b.handle) == lower(name) || lower(b.board) == lower(name)))
            who = {b.member, b.board, b.handle};
        return true;
      }
    no_bbs = true;
    return false;
  }
  for (const LeagueRow& r : rows)
    if (!(r.member == c.address) && lower(r.board) == lower(trimmed(typed))) {
      who = {r.member, r.board, r.handle.empty() ? r.board : r.handle};
      return true;
    }
  return false;
}

bool league_sender(const MailSender& from, LeaguePlayer& who) {
  if (from.bbs.empty()) return false;
  std::optional<FtnAddress> a = parse_address(std::string_view(from.bbs).substr(0, from.bbs.find(' ')));
  if (!a) return false;
  who = {*a, from.board, from.handle};
  return true;
}

bool league_letter(const LeaguePlayer& to, const std::string& subject, const std::vector<std::string>& body) {
  LeagueConfig c;
  std::string why;
  bool ok = parse_league_config(read_config(), kConfigFile, c, why) && !c.league.empty();
  if (ok) {
    LeagueMail m{c.address, plyr.bbsname, plyr.sysopname, to.bbs, to.board, to.handle, subject, body};
    ok = league_post(c, m, std::time(nullptr), [](const std::string& line) { od_log("league: " + line); }, why);
  }
  if (!ok) od_log("league: a letter to " + to.handle + " of " + format_address(to.bbs) + " did not go: " + why);
  return ok;
}
