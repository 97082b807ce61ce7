// The news the standings make: moves in and out of the top ten and within
// it, the BBS's best score, a board's milestones (one a day), D's digest of
// yesterday, each told once also when two nodes look at the same moment;
// and six scripted days of three callers, each day with a caller in the
// news.
#include "social/daynews.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/leave.h"
#include "game/rollover.h"
#include "personal/crimes.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "social/visitnews.h"
#include "support/harness.h"
#include "support/store_holder.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

dt date_of(int day) {
  using namespace std::chrono;
  year_month_day ymd{sys_days{days{day}}};
  return dt{static_cast<int16_t>(static_cast<int>(ymd.year())),
            static_cast<int16_t>(static_cast<unsigned>(ymd.month())),
            static_cast<int16_t>(static_cast<unsigned>(ymd.day()))};
}

constexpr int kDay1 = 20000;  // a Tuesday in 2024

class DayNewsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    today = date_of(kDay1);
  }
  // Boards "B0", "B1", ... with these scores, 10 users each.
  void boards(const std::vector<uint32_t>& scores) {
    std::vector<tUserRecord> recs;
    for (size_t i = 0; i < scores.size(); ++i) {
      tUserRecord r = make_player("P" + std::to_string(i), "B" + std::to_string(i));
      r.skore_now = scores[i];
      r.users_f = 10;
      recs.push_back(r);
    }
    write_players(recs);
  }
  void set(int slot, uint32_t score, int16_t users = 10) {
    tUserRecord r;
    ASSERT_EQ(readplyr(&r, slot), 1);
    r.skore_now = score;
    r.users_f = users;
    r.users_p = 0;
    ASSERT_EQ(saveplyr(&r, slot), 1);
  }
  // The news posted since the last call, oldest first, as (kind, board, n, n2).
  std::vector<std::tuple<NewsKind, std::string, int, int>> fresh() {
    std::vector<NewsItem> all = news_between(0, 1 << 30);
    std::vector<std::tuple<NewsKind, std::string, int, int>> out;
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->id > seen_) out.emplace_back(it->kind, it->a, it->n, it->n2);
    if (!all.empty()) seen_ = std::max(seen_, all.front().id);
    return out;
  }
  void look() { news_of_the_standings(scan_players()); }
  int64_t seen_ = 0;
};

using K = NewsKind;
using Items = std::vector<std::tuple<NewsKind, std::string, int, int>>;

TEST_F(DayNewsTest, EveryMoveOfTheTopTenIsToldOnce) {
  boards({30, 20, 10});
  look();
  EXPECT_TRUE(fresh().empty()) << "the first look only remembers";
  set(2, 40);
  look();
  EXPECT_EQ(fresh(), (Items{{K::top_moved, "B2", 3, 1},
                            {K::top_moved, "B0", 1, 2},
                            {K::top_moved, "B1", 2, 3},
                            {K::best_score, "B2", 40, 0}}));
  look();
  EXPECT_TRUE(fresh().empty()) << "told once";

  // Twelve boards: the eleventh climbs in, the tenth falls out.
  boards({120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10});
  look();
  fresh();
  set(10, 35);
  look();
  EXPECT_EQ(fresh(), (Items{{K::top_entered, "B10", 10, 0}, {K::top_left, "B9", 10, 0}}));
}

// A milestone is one the board passed during a visit of its own: what it
// had at the start is no news, one a day is told, none twice.
TEST_F(DayNewsTest, AMilestonePassedInAVisitIsToldOnceOneABoardADay) {
  boards({5000, 90});
  set(1, 90, 300);
  look();
  auto visit = [&](int day, uint32_t score, int16_t users) {
    set_game_day_for_tests(kDay1 + day);
    finddate(&today);
    ASSERT_EQ(readplyr(&plyr, 1), 1);
    visit_begins();
    plyr.skore_now = score;
    plyr.users_f = users;
    ASSERT_EQ(saveplyr(&plyr, 1), 1);
    look();
  };
  const struct {
    int day;
    uint32_t score;
    int16_t users;
    Items told;
  } visits[] = {
      {0, 95, 310, {}},                                        // 250 users were passed before
      {0, 260, 520, {{K::users_milestone, "B1", 500, 0}}},     // users first; score 250 not told
      {0, 270, 1200, {}},                                      // one a day
      {1, 1000, 1200, {{K::score_milestone, "B1", 1000, 0}}},  // the next day
      {2, 990, 1200, {}},
      {3, 1000, 1200, {}},  // never twice
  };
  for (const auto& v : visits) {
    SCOPED_TRACE(std::to_string(v.day) + ": " + std::to_string(v.score) + ", " + std::to_string(v.users));
    visit(v.day, v.score, v.users);
    EXPECT_EQ(fresh(), v.told);
  }
}

// A visit counted already with the same board and score begins no write:
// it is answered while another node holds the store; a new score waits.
TEST_F(DayNewsTest, AVisitCountedAlreadyWaitsForNoWriter) {
  ASSERT_TRUE(record_visit(kDay1, "Alice", "Alices Arcade", 10));
  gamedb_set_waits(50, 0);
  {
    StoreHolder busy;
    EXPECT_TRUE(record_visit(kDay1, "Alice", "Alices Arcade", 10));
    EXPECT_FALSE(record_visit(kDay1, "Alice", "Alices Arcade", 30));
    EXPECT_FALSE(record_visit(kDay1, "Alice", "Renamed Arcade", 10));
  }
  gamedb_set_waits(0, -1);
  ASSERT_TRUE(record_visit(kDay1, "Alice", "Alices Arcade", 30));
  DayDigest d = day_digest(kDay1);
  EXPECT_EQ(d.callers, 1);
  EXPECT_EQ(d.mover, "Alices Arcade");
  EXPECT_EQ(d.gain, 20);
}

TEST_F(DayNewsTest, DigestTellsYesterdaysCallersAndTheBiggestMover) {
  copy_data_file("text.dat");
  record_visit(kDay1 - 1, "Alice", "Alices Arcade", 10);
  record_visit(kDay1 - 1, "Bob", "Bobs BBS", 20);
  record_visit(kDay1 - 1, "Alice", "Alices Arcade", 40);
  record_visit(kDay1 - 1, "Bob", "Bobs BBS", 25);
  record_visit(kDay1, "Carol", "Carols", 0);
  keys("    ");
  show_news();
  EXPECT_TRUE(contains("Yesterday: 2 callers, top mover \x1b[1;37mAlices Arcade\x1b[1;36m +30.")) << output();

  today = date_of(kDay1 + 1);
  clear_output();
  show_news();
  EXPECT_TRUE(contains("Yesterday: one caller.")) << output();
  today = date_of(kDay1 + 5);
  clear_output();
  show_news();
  EXPECT_TRUE(contains("Yesterday: nobody called.")) << output();
}

// Two nodes look at the same change at once: each move is told once.
TEST_F(DayNewsTest, TwoNodesSeeingOneMoveTellItOnce) {
  boards({30, 20});
  look();
  set(1, 50);
  gamedb_close();
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> nodes;
  for (int n = 0; n < 2; ++n) {
    pid_t pid = fork();
    if (pid == 0) {
      gamedb_forget_after_fork();
      char c;
      if (read(go[0], &c, 1) != 1) _exit(2);
      news_of_the_standings(scan_players());
      _exit(gamedb_problem().empty() ? 0 : 3);
    }
    nodes.push_back(pid);
  }
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (pid_t pid : nodes) EXPECT_EQ(exit_code_of(pid), 0);
  EXPECT_EQ(fresh(),
            (Items{{K::top_moved, "B1", 2, 1}, {K::top_moved, "B0", 1, 2}, {K::best_score, "B1", 50, 0}}));
}

// Three callers over six days, one of them without a caller: every day
// that had one has news, no item is told twice, and D's digest counts the
// day before.
TEST_F(DayNewsTest, SixScriptedDaysWithThreeCallersHaveNewsOnEveryDayWithACaller) {
  copy_data_file("text.dat");
  tUserRecord a = make_player("Alice", "Alices Arcade"), b = make_player("Bob", "Bobs BBS"),
              c = make_player("Carol", "Carols Corner");
  for (tUserRecord* r : {&a, &b, &c}) {
    r->laston = date_of(kDay1 - 1);
    r->users_f = 40;
  }
  write_players({a, b, c});
  plyrcnt = livecnt = 3;
  // The boards played before these days: the standings are known.
  set_game_day_for_tests(kDay1 - 1);
  finddate(&today);
  look();
  // What each caller's visit does between the welcome and Q: score and
  // users gained, or a crime.
  struct Call {
    int day, slot;
    int score, users;
    const char* crime;
  };
  const Call calls[] = {
      {1, 0, 30, 5, nullptr},   {1, 1, 20, 4, nullptr},
      {1, 2, 10, 2, nullptr},   {2, 1, 40, 3, nullptr},  // Bob passes Alice
      {4, 2, 95, 8, nullptr},                            // Carol to the top: score 105
      {5, 0, 0, 0, "shoplift"},                          // Alice caught
      {6, 0, 300, 20, nullptr}, {6, 1, 5, 1, nullptr},   // Alice's best and 50 users
  };
  std::set<int> days_with_a_caller;
  for (const Call& call : calls) {
    SCOPED_TRACE("day " + std::to_string(call.day) + ", slot " + std::to_string(call.slot));
    days_with_a_caller.insert(call.day);
    set_game_day_for_tests(kDay1 + call.day - 1);
    ASSERT_EQ(readplyr(&plyr, call.slot), 1);
    keys("");
    welcome_report();
    plyr.skore_now += static_cast<uint32_t>(call.score);
    plyr.users_f = static_cast<int16_t>(plyr.users_f + call.users);
    if (call.crime) {
      plyr.education[1] = 0;
      keys("Y ");
      draws({9});
      shoplift();
    }
    keys("Y  ");
    EXPECT_EQ(run_until_exit([] { q2bbs(); }), 0);
  }
  EXPECT_EQ(gamedb_problem(), "");
  std::set<std::tuple<int, NewsKind, std::string, int, int>> told;
  for (int d = 1; d <= 6; ++d) {
    std::vector<NewsItem> items = news_between(kDay1 + d - 1, kDay1 + d - 1);
    EXPECT_EQ(!items.empty(), days_with_a_caller.count(d) == 1) << "day " << d;
    for (const NewsItem& it : items)
      EXPECT_TRUE(told.insert({it.day, it.kind, it.a, it.n, it.n2}).second)
          << "told twice: " << news_plain(it);
  }
  today = date_of(kDay1 + 4);
  keys("    ");
  show_news();
  EXPECT_TRUE(contains("Yesterday: one caller, top mover \x1b[1;37mCarols Corner\x1b[1;36m +95."))
      << output();
  today = date_of(kDay1 + 3);
  clear_output();
  show_news();
  EXPECT_TRUE(contains("Yesterday: nobody called.")) << output();
}

}  // namespace
