// Ending a season: the hall of fame, the news and the players' places.
#include "sysop/season.h"

#include <algorithm>
#include <vector>

#include "door/cmdline.h"
#include "door/od.h"
#include "social/news.h"
#include "sysop/bulletin.h"
#include "world/gamedb.h"
#include "world/globals.h"
#include "world/season.h"

namespace {

std::string score_text(uint32_t score) { return std::to_string(score); }

// The live players of a players file's bytes, best score first (equal
// scores keep the file's order, as every list of the game does).
std::vector<tUserRecord> ranked_players(const std::string& bytes) {
  std::vector<tUserRecord> players;
  for (size_t at = 0; at + RECORD_SIZE <= bytes.size(); at += RECORD_SIZE) {
    tUserRecord r;
    if (decode_record(std::string_view(bytes).substr(at, RECORD_SIZE), r)) players.push_back(r);
  }
  std::vector<tUserRecord> ranked;
  for (const tUserRecord* p : ranked_boards(players)) ranked.push_back(*p);
  return ranked;
}

// Whether this BBS's season `number` is in the hall already. A game a
// sysop recorded by hand while seasons were off has no first day and is
// numbered apart ("game N"): it never stands for a season.
bool season_recorded(int number) {
  if (!hall_has("", number)) return false;
  for (const HallEntry& e : hall_of_fame())
    if (e.league.empty() && e.season == number && e.first_day > 0) return true;
  return false;
}

}  // namespace

SeasonEnd season_end_due(const dt& day) {
  SeasonEnd end;
  int today = day_of(day);
  Season s = season_on(today);
  if (!s.on || !s.begun || s.days_left > 0) return end;
  int days = od_kit_options().season_days.value_or(0);
  end.record = true;
  end.today = today;
  end.seasons = true;
  end.number = s.due_number;
  end.first_day = s.first_day;
  end.last_day = s.end_day + (s.due_number - s.number) * days - 1;
  end.next_first_day = end.last_day + 1;
  // Recorded already, with its bookkeeping lost (a store that failed just
  // then): the season is over, and its players are not sent into another
  // new game.
  if (season_recorded(end.number)) {
    SeasonState st;
    if (season_state(st)) {
      st.last_ended = end.number;
      st.last_end_day = end.next_first_day;
      set_season_state(st);
    }
    end.record = false;
  }
  return end;
}

SeasonEnd season_end_by_hand(const dt& day) {
  SeasonEnd end;
  int today = day_of(day);
  Season s = season_on(today);
  end.record = true;
  end.today = today;
  end.last_day = today;
  if (s.on && s.begun) {
    end.seasons = true;
    end.number = s.number;
    end.first_day = s.first_day;
    end.next_first_day = today;
    return end;
  }
  int highest = 0;
  for (const HallEntry& e : hall_of_fame())
    if (e.league.empty()) highest = std::max(highest, e.season);
  end.number = highest + 1;
  return end;
}

bool ask_to_record(bool yes, std::time_t now, std::istream& in, std::ostream& out, SeasonEnd& end) {
  bool record = yes;
  if (!yes) {
    out << "Record this game in the hall of fame? [y/N] " << std::flush;
    std::string answer;
    std::getline(in, answer);
    record = !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
  }
  if (!record) return false;
  std::tm tm{};
  localtime_r(&now, &tm);
  end = season_end_by_hand(dt{static_cast<int16_t>(tm.tm_year + 1900), static_cast<int16_t>(tm.tm_mon + 1),
                              static_cast<int16_t>(tm.tm_mday)});
  return true;
}

std::string finish_season(const SeasonEnd& end, const std::string& old_users, std::ostream& err) {
  std::vector<tUserRecord> ranked = ranked_players(old_users);
  std::string line = "season " + std::to_string(end.number) + " ended: ";
  std::vector<HallEntry> rows;
  for (size_t i = 0; i < ranked.size(); ++i) {
    const tUserRecord& r = ranked[i];
    rows.push_back({0, "", end.number, end.first_day, end.last_day, static_cast<int>(i + 1), r.bbsname,
                    r.sysopname, r.realname, "", r.skore_now, static_cast<int>(r.users_f) + r.users_p});
  }
  // A run that failed after recording (the new game refused) comes again:
  // the season is recorded once.
  bool recorded = (end.seasons && season_recorded(end.number)) || rows.empty() || hall_record(rows);
  if (!recorded) {
    err << "torval: " << GAMEDB_FILE << ": the hall of fame could not be written\n";
    line += "NOT recorded in the hall of fame (" + gamedb_problem() + ")";
  } else if (ranked.empty()) {
    line += "nobody played, nothing recorded";
  } else {
    line += "won by '" + std::string(ranked[0].bbsname) + "' (" + ranked[0].sysopname + ") with " +
            score_text(ranked[0].skore_now) + " points; " + std::to_string(rows.size()) +
            " boards recorded in the hall of fame";
  }
  if (end.seasons) {
    SeasonState st;
    season_state(st);
    st.seen = true;
    st.last_ended = end.number;
    st.last_end_day = end.next_first_day;
    if (!set_season_state(st)) line += "; the season's bookkeeping NOT kept";
  }
  if (!ranked.empty()) {
    const tUserRecord& w = ranked[0];
    NewsItem won;
    won.day = end.today;
    won.kind = NewsKind::season_won;
    won.a = clean_mail_text(w.bbsname, 78);
    won.b = clean_mail_text(w.sysopname, 78);
    won.c = score_text(w.skore_now);
    won.n = end.number;
    post_news(won);
    for (size_t i = 0; i < ranked.size(); ++i) {
      NewsItem told = won;
      told.kind = NewsKind::season_place;
      told.c = score_text(ranked[i].skore_now);
      told.n2 = static_cast<int>(i + 1);
      post_away(ranked[i].realname, told);
    }
  }
  od_log(line);
  return line;
}
