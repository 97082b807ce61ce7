// The standings' news and D's digest of yesterday.
#include "social/daynews.h"

#include <algorithm>
#include <string>
#include <vector>

#include "social/news.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

constexpr size_t kTopTen = 10;

BoardStanding standing_of(const tUserRecord& r) {
  return {r.realname, r.bbsname, static_cast<int64_t>(r.skore_now), r.users_f + r.users_p};
}

NewsItem item(NewsKind kind, const std::string& board, int64_t n, int n2 = 0) {
  return news_item(kind, board, {}, {}, static_cast<int>(std::min<int64_t>(n, INT32_MAX)), n2);
}

int place_in(const std::vector<BoardStanding>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}

// The highest milestone `value` has reached, or 0.
template <typename T, size_t N>
T reached(const T (&steps)[N], int64_t value) {
  T best = 0;
  for (T s : steps)
    if (value >= s) best = s;
  return best;
}

void top_ten_moves(const std::vector<const tUserRecord*>& all, const std::vector<BoardStanding>& top,
                   const StandingsMemory& before, StandingsChange& c) {
  for (size_t i = 0; i < top.size(); ++i) {
    int was = place_in(before.top, top[i].name);
    int now = static_cast<int>(i);
    if (was < 0)
      c.news.push_back(item(NewsKind::top_entered, top[i].board, now + 1));
    else if (was != now)
      c.news.push_back(item(NewsKind::top_moved, top[i].board, was + 1, now + 1));
  }
  for (size_t j = 0; j < before.top.size(); ++j) {
    if (place_in(top, before.top[j].name) >= 0) continue;
    // A board deleted since makes its own news; one still playing fell out.
    auto still = std::find_if(all.begin(), all.end(),
                              [&](const tUserRecord* r) { return before.top[j].name == r->realname; });
    if (still != all.end()) c.news.push_back(item(NewsKind::top_left, (*still)->bbsname, static_cast<int>(j) + 1));
  }
}

// Users and score of the caller's board when the visit began.
struct Start {
  std::string name;
  int users = 0;
  int64_t score = 0;
};
Start start;

// A milestone the caller's board passed during this visit, when none was
// told of it today and it is above every one told before.
void milestones(const PlayerScan& pass, const StandingsMemory& before, StandingsChange& c) {
  if (start.name.empty() || start.name != plyr.realname) return;
  const tUserRecord* now = pass.at(plyr.plyrnum);
  if (!now || now->realname != start.name) return;
  Milestones m = before.milestones.empty() ? Milestones{} : before.milestones.front().second;
  int day = game_day();
  if (m.day == day) return;
  // What the board had at the start is no news, told or not.
  m.users = std::max(m.users, reached(USER_MILESTONES, start.users));
  m.score = std::max<int64_t>(m.score, reached(SCORE_MILESTONES, start.score));
  int users = reached(USER_MILESTONES, now->users_f + now->users_p);
  int64_t score = reached(SCORE_MILESTONES, static_cast<int64_t>(now->skore_now));
  if (users > m.users) {
    c.news.push_back(item(NewsKind::users_milestone, now->bbsname, users));
    m.users = users;
  } else if (score > m.score) {
    c.news.push_back(item(NewsKind::score_milestone, now->bbsname, score));
    m.score = score;
  } else {
    return;
  }
  m.day = day;
  c.milestones.push_back({start.name, m});
}

}  // namespace

void news_of_the_standings(const PlayerScan& pass) {
  // Boards of one score in slot order, so that a tie never reads as a move;
  // only the ten kept become standings with names of their own.
  std::vector<const tUserRecord*> all = ranked_boards(pass.records);
  std::vector<BoardStanding> top;
  for (size_t i = 0; i < all.size() && i < kTopTen; ++i) top.push_back(standing_of(*all[i]));
  remember_standings(plyr.realname, [&](const StandingsMemory& before) {
    StandingsChange c;
    c.top = top;
    if (before.has_top) top_ten_moves(all, top, before, c);
    int64_t high = all.empty() ? 0 : static_cast<int64_t>(all.front()->skore_now);
    c.best = before.has_best ? std::max(before.best, high) : high;
    if (before.has_best && high > before.best && high > 0)
      c.news.push_back(item(NewsKind::best_score, all.front()->bbsname, high));
    milestones(pass, before, c);
    return c;
  });
}

void visit_begins() {
  start = {plyr.realname, plyr.users_f + plyr.users_p, static_cast<int64_t>(plyr.skore_now)};
  count_visit();
}

void count_visit() { record_visit(game_day(), plyr.realname, plyr.bbsname, plyr.skore_now); }

void show_digest() {
  DayDigest d = day_digest(game_day() - 1);
  if (d.callers == 0) {
    show_news_line(fill_text("1215", {}));
    return;
  }
  std::vector<std::pair<char, std::string>> f = {{'N', std::to_string(d.callers)}};
  bool one = d.callers == 1;
  if (d.mover.empty()) {
    show_news_line(fill_text(one ? "1331" : "1214", f));
    return;
  }
  f.push_back({'A', clean_mail_text(d.mover, 78)});
  f.push_back({'M', std::to_string(d.gain)});
  show_news_line(fill_text(one ? "1330" : "1213", f));
}
