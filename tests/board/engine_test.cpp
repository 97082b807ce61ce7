// The engine of moves: what a move costs, the clock, status, the table of
// changes, the score and the report.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "world/catalog.h"
#include "board/engine.h"
#include "world/globals.h"
#include "world/rng.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

using Keys = std::vector<std::string>;

// Gives each test a fresh player with a score of 100, which leaves room for small losses to show
// in full before the floor at 0 cuts them off. The marker texts print the figures that the tests
// look up in the output.
class EngineTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0300", " ~IN"}, {"0301", " ~IN"}, {"0720", " ~TL"}, {"0721", " ~TL"}, {"0725", " ~IN"}});
    plyr = make_player("Pat");
    plyr.skore_now = 100;
  }
};

// ---- UseActions ----

struct UseCase {
  int16_t pool, actions;
  int numacts;
  std::vector<int> draws;  // random(9): the work the staff spends is draw + 1
  int16_t want_pool, want_actions;
  bool shows_0951;
};

TEST_F(EngineTest, UseActionsDrawsOnStaffFirstElseOwnActions) {
  // The first case draws 4, which is 5 units of work against a pool of 3: the pool empties, the
  // player pays one move and 0951 shows. In the second, 10 - 5 leaves 5 in the pool and the
  // player's own moves stay untouched, whatever numacts says.
  const UseCase cases[] = {
      {3, 0, 1, {4}, 0, -1, true},     // staff short of the draw: one own move and "0951"
      {10, 5, 4, {4}, 5, 5, false},    // 4 modems cost nothing of the player's while staff works
      {5, 5, 1, {4}, 0, 5, false},     // exactly enough work: no own move
      {9, 5, 1, {8}, 0, 5, false},     // the largest draw, 9 units
      {0, 5, 4, {}, 0, 1, false},      // no staff: the whole cost, no draw
      {0, -3, 2, {}, 0, -5, false},    // debt grows without bound
  };
  for (const UseCase& c : cases) {
    SCOPED_TRACE("pool " + std::to_string(c.pool) + " actions " + std::to_string(c.actions));
    plyr.employee_actions = c.pool;
    plyr.actions = c.actions;
    draws(c.draws);
    // shown_keys reads the gathered output, so the keys of the case before must go first.
    clear_output();
    UseActions(c.numacts);
    EXPECT_EQ(plyr.employee_actions, c.want_pool);
    EXPECT_EQ(plyr.actions, c.want_actions);
    // Also proves that an empty pool takes no draw at all, which would shift the random numbers
    // that follow.
    EXPECT_EQ(rng_calls(), static_cast<int>(c.draws.size()));
    EXPECT_EQ(shown_keys(), c.shows_0951 ? Keys{"0951"} : Keys{});
  }
}

// ---- advance ----

TEST_F(EngineTest, AdvanceRaisesSkillOnlyAboveEachThreshold) {
  // The thresholds follow 1000 x (level + 1) squared: 1000 at level 0, 4000 at 1, 25000 at 4 and
  // 81000 at 8. The score must be above, not at, the threshold, and a high score still raises only
  // one level a call.
  struct {
    int16_t level;
    uint32_t score;
    int16_t want;
  } cases[] = {
      {0, 1000, 0}, {0, 1001, 1}, {1, 4000, 1}, {1, 4001, 2},  {4, 25000, 4},
      {4, 25001, 5}, {8, 81000, 8}, {8, 81001, 9}, {9, 4000000000u, 9}, {0, 200000, 1},
      {-1, 0, -1},  {-1, 1, 0},  // a damaged level: threshold 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " score " + std::to_string(c.score));
    plyr.skill_lev = c.level;
    plyr.skore_now = c.score;
    // advance takes one draw for the mail; a 0 brings none.
    draws({0});
    advance();
    EXPECT_EQ(plyr.skill_lev, c.want);
  }
}

TEST_F(EngineTest, AdvanceClimbsOneLevelPerMoveAndStopsAtNine) {
  // 200000 is above even the last threshold of 81000, so the first nine moves each raise a level
  // and the last three must leave it at 9.
  plyr.skore_now = 200000;
  for (int move = 1; move <= 12; ++move) {
    draws({0});
    advance();
    EXPECT_EQ(plyr.skill_lev, std::min(move, 9));
  }
}

TEST_F(EngineTest, AdvanceTicksMailAndCountdowns) {
  // A draw of 4 brings no mail and 5 brings one message. The box holds at most 40: a winning draw
  // takes 39 to 40 but leaves 40 as it is.
  struct {
    int16_t mail;
    int draw;
    int16_t want;
  } cases[] = {{0, 4, 0}, {0, 5, 1}, {39, 9, 40}, {40, 9, 40}};
  for (const auto& c : cases) {
    plyr.msgs_waiting = c.mail;
    virusscan = 3;
    chatstat = -1;
    // This count runs upwards: advance takes it from -32 to -31, and a positive value means that
    // income is due.
    subscribe_arrive = -32;
    draws({c.draw});
    advance();
    EXPECT_EQ(plyr.msgs_waiting, c.want) << "draw " << c.draw;
    EXPECT_EQ(virusscan, 4);
    EXPECT_EQ(chatstat, 0);
    EXPECT_EQ(subscribe_arrive, -31);
  }
}

// ---- status ----

TEST_F(EngineTest, StatusDoesNothingWithoutOwnActions) {
  // The missing line and chatstat 0 would each show a text in an ordinary call. Empty output
  // therefore proves that status returned before either check, and that the staff's 50 moves do
  // not stand in for the player's own.
  plyr.actions = 0;
  plyr.employee_actions = 50;
  plyr.pacbell_installed = 0;
  chatstat = 0;
  status();
  EXPECT_EQ(shown_keys(), Keys{});
}

TEST_F(EngineTest, StatusWithNoLineShowsOnlyThatNotice) {
  // The negative line counts stand for a damaged record and must come back as 0. The missing
  // modems, the chat page and the due income would each act if status went on, so a lone 0865
  // proves that it stops at the missing line.
  plyr.pacbell_installed = -2;
  plyr.pacbell_ordered = -1;
  plyr.mspeed = {};
  plyr.users_p = 30;
  chatstat = 0;
  subscribe_arrive = 5;
  status();
  EXPECT_EQ(shown_keys(), Keys{"0865"});
  EXPECT_EQ(plyr.pacbell_installed, 0);
  EXPECT_EQ(plyr.pacbell_ordered, 0);
  EXPECT_EQ(plyr.mspeed.low, 0);  // no modem gift either
  EXPECT_EQ(plyr.funds, 100.0f);
  // With lines out of order the notice sends the player to a service call.
  plyr.pacbell_broke = 2;
  clear_output();
  status();
  EXPECT_EQ(shown_keys(), Keys{"0950"});
}

TEST_F(EngineTest, StatusInstallsOrderedLinesForAQuarterOfTheMoves) {
  struct {
    // The cost is a quarter of the moves, rounded down: 30 pays 7, 4 pays 1, and 3 pays nothing.
    int16_t actions, want;
  } cases[] = {{30, 23}, {3, 3}, {4, 3}};
  for (const auto& c : cases) {
    // The call before installed the lines and spent moves, so the starting state is set again for
    // each case.
    plyr.pacbell_installed = 0;
    plyr.pacbell_ordered = 2;
    plyr.actions = c.actions;
    clear_output();
    status();
    EXPECT_EQ(plyr.pacbell_installed, 2);
    EXPECT_EQ(plyr.pacbell_ordered, 0);
    EXPECT_EQ(plyr.actions, c.want);
    EXPECT_EQ(shown_keys(), Keys{});
  }
}

TEST_F(EngineTest, StatusLoadBands) {
  // The load is the users per modem divided by 4, both rounded down: 2039 on 10 modems is 203
  // each, load 50. Loads of 26 to 50 show 0302; up to 25 nothing shows.
  struct {
    int16_t users;
    int16_t modems;
    Keys want;
  } cases[] = {
      {103, 1, {}},          // load 25
      {104, 1, {"0302"}},    // load 26
      {203, 1, {"0302"}},    // load 50
      {2039, 10, {"0302"}},  // 203 a modem: load 50
      {500, 5, {}},          // 100 a modem: load 25
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.users) + " users on " + std::to_string(c.modems));
    plyr.users_f = c.users;
    plyr.users_p = 0;
    plyr.mspeed = {c.modems, 0, 0};
    clear_output();
    status();
    EXPECT_EQ(shown_keys(), c.want);
    // A load up to 50 only warns; no user may leave yet.
    EXPECT_EQ(plyr.users_f, c.users);
  }
}

TEST_F(EngineTest, StatusOverloadDrivesUsersAway) {
  plyr.users_f = 170;  // 210 users on one modem: load 52
  plyr.users_p = 40;
  plyr.mspeed = {0, 1, 0};
  // An eighth of each draw leaves, rounded down: 80 takes 10 of the 170 free users and 39 takes 4
  // of the 40 payers. The draws must keep this order, as a swap would change both losses.
  draws({80, 39});  // random(users_f), then random(users_p)
  status();
  EXPECT_EQ(plyr.users_f, 160);
  EXPECT_EQ(plyr.users_p, 36);
  EXPECT_EQ(shown_keys(), (Keys{"0300", "0301"}));
  EXPECT_NE(output().find("<0300> 10"), std::string::npos);
  EXPECT_NE(output().find("<0301> 4"), std::string::npos);
}

TEST_F(EngineTest, StatusGivesAModemOnlyWhenTheSumIsZero) {
  // Only a sum of exactly 0 earns the gift. A test for "0 or less" would also add a modem to the
  // wrapped sums and to the -3, changing a record that must stay as it is.
  struct {
    int16_t low, high, digital;
    Keys want;
    modemspeed after;
  } cases[] = {
      {0, 0, 0, {"0862"}, {1, 0, 0}},
      {32767, 0, 0, {}, {32767, 0, 0}},
      {32766, 1, 0, {}, {32766, 1, 0}},
      {0, 32766, 1, {}, {0, 32766, 1}},
      // Past 32767 the int sum is negative (a damaged or old record): the
      // modems stay as they are.
      {32767, 1, 0, {}, {32767, 1, 0}},
      {0, 32767, 1, {}, {0, 32767, 1}},
      {1, 0, 32767, {}, {1, 0, 32767}},
      {-3, 0, 0, {}, {-3, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + "/" + std::to_string(c.high) + "/" + std::to_string(c.digital));
    plyr.mspeed = {c.low, c.high, c.digital};
    // On the one modem just given, 500 users would be a load of 125 and drive users away. That
    // 0862 shows alone pins that the load is not judged in the same call.
    plyr.users_f = 500;
    clear_output();
    status();
    EXPECT_EQ(shown_keys(), c.want);
    EXPECT_EQ(plyr.mspeed.low, c.after.low);
    EXPECT_EQ(plyr.mspeed.high, c.after.high);
    EXPECT_EQ(plyr.mspeed.digital, c.after.digital);
  }
}

TEST_F(EngineTest, StatusChatPage) {
  // A negative count is still waiting and shows nothing; 0 shows 0304, and above 0 it is 0303.
  struct {
    int16_t chat;
    Keys want;
  } cases[] = {{-1, {}}, {0, {"0304"}}, {1, {"0303"}}, {20, {"0303"}}};
  for (const auto& c : cases) {
    chatstat = c.chat;
    clear_output();
    status();
    EXPECT_EQ(shown_keys(), c.want) << "chatstat " << c.chat;
  }
}

TEST_F(EngineTest, StatusPaysSubscriptionsAndRestartsTheCountdown) {
  // Income is a third of the payers times the level plus one: 30 / 3 x 3 = 30, on top of the 100
  // in funds.
  plyr.users_p = 30;
  plyr.charge_lev = 2;
  subscribe_arrive = 1;
  status();
  EXPECT_EQ(shown_keys(), (Keys{"0305", "0854"}));
  EXPECT_FLOAT_EQ(plyr.funds, 130.0f);
  EXPECT_EQ(plyr.skore_now, 101u);
  // Whole-number division gives 1 - 33 = -32, so 33 calls of advance bring the count back to 1.
  EXPECT_EQ(subscribe_arrive, 1 - 100 / 3);
}

TEST_F(EngineTest, StatusHoldsIncomeWhileNobodyPays) {
  // A count of 7 means income is due, but with no payers it is neither paid nor restarted, so the
  // count stays positive.
  plyr.users_p = 0;
  subscribe_arrive = 7;
  status();
  EXPECT_EQ(shown_keys(), Keys{});
  EXPECT_EQ(subscribe_arrive, 7);
  EXPECT_FLOAT_EQ(plyr.funds, 100.0f);
}

TEST_F(EngineTest, StatusBoundsTheSkillLevel) {
  plyr.skill_lev = 12;
  status();
  EXPECT_EQ(plyr.skill_lev, 9);
}

TEST_F(EngineTest, StatusSumsTheCountsIn16Bits) {
  // 40000 users wrap to a negative int: no load at all.
  plyr.users_f = 20000;
  plyr.users_p = 20000;
  // Read without the wrap, 40000 users on one modem would be a heavy overload with texts and
  // draws; instead the sum is -25536 and nothing happens.
  plyr.mspeed = {1, 0, 0};
  status();
  EXPECT_EQ(shown_keys(), Keys{});
  EXPECT_EQ(plyr.users_f, 20000);
  EXPECT_EQ(rng_calls(), 0);

  // The income 10000 x 7 is an int too: 70000 keeps its low 16 bits.
  plyr.users_f = 0;
  plyr.users_p = 30000;
  plyr.charge_lev = 6;
  // 30000 users on 300 modems are 100 each, load 25, so no load text mixes with the keys of the
  // income.
  plyr.mspeed = {300, 0, 0};
  subscribe_arrive = 1;
  clear_output();
  status();
  EXPECT_EQ(shown_keys(), (Keys{"0305", "0854"}));
  // A third of 30000 is 10000, times 7 is 70000, and 70000 - 65536 = 4464.
  EXPECT_FLOAT_EQ(plyr.funds, 100.0f + 4464.0f);
}

// ---- act_change ----

struct RowCase {
  const char* name;
  int idx, val, opflag;
  std::function<void(tUserRecord&)> setup;
  std::vector<int> draws;
  std::function<void(const tUserRecord&)> check;
  Keys want_keys;
  int64_t score_change;
  bool blank_line_first = false;
};

TEST_F(EngineTest, ActChangeRowsAtTheirBounds) {
  // A flag of 0 silences the texts of rows 1 and 5 but not those of rows 11 and 12, which tell of
  // a loss either way. In the first case of row 1 the range is 6 x 2 = 12, so the draw of 12 is
  // clamped to 11: users go from 5 to 16 and the score rises by 11.
  const RowCase rows[] = {
      {"0 nothing", 0, 50, 1, [](tUserRecord&) {}, {}, [](const tUserRecord&) {}, {}, 0},
      // A draw one past the range comes back clamped to the range's top:
      // it shows the range the row asked for.
      {"1 new users, range 6x(level+1)", 1, 0, 1, [](tUserRecord& p) { p.skill_lev = 1; p.users_f = 5; }, {12},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_f, 16); }, {"0850"}, 11},
      {"1 nobody came", 1, 0, 1, [](tUserRecord& p) { p.users_f = 5; }, {0},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_f, 5); }, {}, 0},
      {"1 silent", 1, 0, 0, [](tUserRecord&) {}, {3}, [](const tUserRecord& p) { EXPECT_EQ(p.users_f, 3); }, {}, 3},
      {"2 subscribe, range (f+1)/5", 2, 0, 1, [](tUserRecord& p) { p.users_f = 24; }, {5},
       [](const tUserRecord& p) {
         // The range is 25 / 5 = 5, so the draw of 5 is clamped to 4: four users move from free to
         // paying and the score rises by 4.
         EXPECT_EQ(p.users_f, 20);
         EXPECT_EQ(p.users_p, 4);
       },
       {"0851"}, 4, true},
      {"2 too few to subscribe", 2, 0, 1, [](tUserRecord& p) { p.users_f = 3; }, {0},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_p, 0); }, {}, 0, true},
      {"3 free users leave, range (f+1)/10", 3, 0, 1, [](tUserRecord& p) { p.users_f = 29; }, {3},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_f, 27); }, {"0852"}, -2, true},
      {"4 payers leave", 4, 0, 1, [](tUserRecord& p) { p.users_p = 19; }, {2},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_p, 18); }, {"0853"}, -2},
      {"4 nobody left still costs 2", 4, 0, 1, [](tUserRecord& p) { p.users_p = 0; }, {0},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_p, 0); }, {}, -2},
      {"5 income", 5, 30, 1, [](tUserRecord& p) { p.funds = 10; }, {},
       [](const tUserRecord& p) { EXPECT_FLOAT_EQ(p.funds, 40.0f); }, {"0854"}, 1},
      {"5 income silent", 5, 30, 0, [](tUserRecord& p) { p.funds = 10; }, {},
       [](const tUserRecord& p) { EXPECT_FLOAT_EQ(p.funds, 40.0f); }, {}, 1},
      {"6 expense", 6, 4, 1, [](tUserRecord& p) { p.funds = 10; }, {},
       [](const tUserRecord& p) { EXPECT_FLOAT_EQ(p.funds, 6.0f); }, {}, -1},
      {"6 expense floors at 0", 6, 30, 1, [](tUserRecord& p) { p.funds = 10; }, {},
       [](const tUserRecord& p) { EXPECT_FLOAT_EQ(p.funds, 0.0f); }, {}, -1},
      {"7 computer upgrade", 7, 0, 1, [](tUserRecord& p) { p.cpu = 3; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 4); }, {"0855"}, 4},
      {"7 at the last computer", 7, 0, 1, [](tUserRecord& p) { p.cpu = MAX_CPU; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.cpu, MAX_CPU); }, {"0863"}, 0},
      {"8 more moves", 8, 7, 1, [](tUserRecord& p) { p.actions = 5; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.actions, 12); }, {}, 3},
      {"8 fewer moves", 8, -7, 1, [](tUserRecord& p) { p.actions = 5; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.actions, -2); }, {}, -3},
      {"9 subscribe, level-weighted", 9, 0, 1, [](tUserRecord& p) { p.users_f = 24; p.skill_lev = 2; }, {5},
       [](const tUserRecord& p) {
         // The same four subscribers as in row 2, but the score counts each one level + 1 times: 4
         // x 3 = 12.
         EXPECT_EQ(p.users_f, 20);
         EXPECT_EQ(p.users_p, 4);
       },
       {"0856"}, 12},
      {"10 drive upgrade", 10, 0, 1, [](tUserRecord& p) { p.hd_size = 2; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.hd_size, 3); }, {"0857"}, 3},
      {"10 at the last drive", 10, 0, 1, [](tUserRecord& p) { p.hd_size = MAX_HD; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.hd_size, MAX_HD); }, {"0863"}, 0},
      {"11 computer lost", 11, 0, 0, [](tUserRecord& p) { p.cpu = 3; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 2); }, {"0859"}, -3},
      {"11 last computer lost", 11, 0, 0, [](tUserRecord& p) { p.cpu = 1; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 0); }, {"0858"}, -1},
      {"11 no computer", 11, 0, 1, [](tUserRecord& p) { p.cpu = 0; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 0); }, {"0858"}, 0},
      {"12 drive lost", 12, 0, 0, [](tUserRecord& p) { p.hd_size = 4; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.hd_size, 3); }, {"0861"}, -4},
      {"12 no drive", 12, 0, 1, [](tUserRecord& p) { p.hd_size = 0; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.hd_size, 0); }, {"0860"}, 0},
      {"13 low modem first", 13, 0, 1, [](tUserRecord& p) { p.mspeed = {1, 1, 1}; }, {},
       [](const tUserRecord& p) {
         // One modem goes per call, the slowest kind first; the faster kinds are touched only when
         // the slower ones are at 0.
         EXPECT_EQ(p.mspeed.low, 0);
         EXPECT_EQ(p.mspeed.high, 1);
       },
       {}, -2},
      {"13 then high", 13, 0, 1, [](tUserRecord& p) { p.mspeed = {0, 2, 1}; }, {},
       [](const tUserRecord& p) {
         // With no low modem the loss falls on the high ones, and the digital one stays.
         EXPECT_EQ(p.mspeed.high, 1);
         EXPECT_EQ(p.mspeed.digital, 1);
       },
       {}, -2},
      {"13 then digital", 13, 0, 1, [](tUserRecord& p) { p.mspeed = {0, 0, 1}; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.mspeed.digital, 0); }, {}, -2},
      {"13 no modem still costs 2", 13, 0, 1, [](tUserRecord& p) { p.mspeed = {}; }, {},
       [](const tUserRecord& p) { EXPECT_EQ(p.mspeed.low, 0); }, {}, -2},
      {"14 no line to break", 14, 0, 1, [](tUserRecord& p) { p.pacbell_installed = 0; }, {},
       [](const tUserRecord& p) {
         // A line must be installed before it can break, or the broken count would grow out of
         // nothing.
         EXPECT_EQ(p.pacbell_installed, 0);
         EXPECT_EQ(p.pacbell_broke, 0);
       },
       {}, 0},
      {"14 the only line breaks", 14, 0, 1, [](tUserRecord& p) { p.pacbell_installed = 1; }, {},
       [](const tUserRecord& p) {
         // Breaking moves a line from one count to the other, so the sum of the two stays the
         // same.
         EXPECT_EQ(p.pacbell_installed, 0);
         EXPECT_EQ(p.pacbell_broke, 1);
       },
       {}, 0},
      {"14 one of two breaks", 14, 0, 1, [](tUserRecord& p) { p.pacbell_installed = 2; p.pacbell_broke = 1; }, {},
       [](const tUserRecord& p) {
         EXPECT_EQ(p.pacbell_installed, 1);
         EXPECT_EQ(p.pacbell_broke, 2);
       },
       {}, 0},
      {"14 a damaged negative count", 14, 0, 1, [](tUserRecord& p) { p.pacbell_installed = -1; }, {},
       [](const tUserRecord& p) {
         // A negative count is treated like no line at all, not lowered further.
         EXPECT_EQ(p.pacbell_installed, -1);
         EXPECT_EQ(p.pacbell_broke, 0);
       },
       {}, 0},
      // The counts are ints: 32767 + 1 wraps, and so does the weighted gain.
      {"2 at the top of the int range", 2, 0, 1, [](tUserRecord& p) { p.users_f = 32767; }, {-3},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_f, 32767); }, {}, -3, true},
      {"9 weighted gain wraps", 9, 0, 1, [](tUserRecord& p) { p.users_f = 30000; p.skill_lev = 9; p.skore_now = 20100; }, {5000},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_p, 5000); }, {"0856"}, 20000 - 15536},  // 10 x 5000 is -15536 as an int
      // 8 x 4096 is 32768, -32768 as an int: a loss of 32768.
      {"9 a gain of 32768 is a loss", 9, 0, 1,
       [](tUserRecord& p) { p.users_f = 30000; p.skill_lev = 7; p.skore_now = 50000; }, {4096},
       [](const tUserRecord& p) { EXPECT_EQ(p.users_p, 4096); }, {"0856"}, 49900 - 32768},
      {"5 income keeps 16 bits", 5, 70000, 0, [](tUserRecord& p) { p.funds = 0; }, {},
       [](const tUserRecord& p) { EXPECT_FLOAT_EQ(p.funds, 4464.0f); }, {}, 1},
      {"15 out of range", 15, 9, 1, [](tUserRecord&) {}, {}, [](const tUserRecord&) {}, {}, 0},
      {"-1 out of range", -1, 9, 1, [](tUserRecord&) {}, {}, [](const tUserRecord&) {}, {}, 0},
  };
  for (const RowCase& r : rows) {
    SCOPED_TRACE(r.name);
    // A new player for each row, so no row inherits what another did. The score is set before
    // setup runs because some rows replace it with a larger one.
    plyr = make_player("Pat");
    plyr.skore_now = 100;
    r.setup(plyr);
    draws(r.draws);
    clear_output();
    act_change(r.idx, r.val, r.opflag);
    r.check(plyr);
    EXPECT_EQ(shown_keys(), r.want_keys);
    // Counted from 100 even where setup chose another score: the row with 20100 ends at 20100 -
    // 15536 = 4564, a change of 4464, which its entry writes as 20000 - 15536.
    EXPECT_EQ(static_cast<int64_t>(plyr.skore_now) - 100, r.score_change);
    // rfind with position 0 looks only at the very start of the output, so this tells whether the
    // blank line came before any text.
    EXPECT_EQ(output().rfind("\n\r", 0) == 0, r.blank_line_first);
    EXPECT_EQ(rng_calls(), static_cast<int>(r.draws.size()));
  }
}

// ---- score ----

TEST_F(EngineTest, ScoreNeverGoesBelowZero) {
  plyr.skore_now = 3;
  downskore(5);
  EXPECT_EQ(plyr.skore_now, 0u);
  plyr.skore_now = 3;
  // A negative gain has to stop at 0 too: the score is unsigned, and 3 - 5 would otherwise wrap to
  // more than four billion.
  upskore(-5);
  EXPECT_EQ(plyr.skore_now, 0u);
  plyr.skore_now = 3;
  upskore(-3);
  EXPECT_EQ(plyr.skore_now, 0u);
  upskore(7);
  EXPECT_EQ(plyr.skore_now, 7u);
  downskore(7);
  EXPECT_EQ(plyr.skore_now, 0u);
}

TEST_F(EngineTest, UpskoreOfANegativeIntLowersTheScoreToZeroAtMost) {
  // The gain is cut to 16 bits, so 32768 arrives as -32768 and 50000 falls to 17232. From 10 the
  // same loss stops at 0 instead of wrapping.
  struct {
    uint32_t from;
    int sk;
    uint32_t want;
  } cases[] = {
      {50000, -32768, 17232}, {50000, -32767, 17233}, {50000, -1, 49999}, {50000, 0, 50000},
      {50000, 32767, 82767},  {10, -32768, 0},        {10, -32767, 0},    {10, -1, 9},
      {10, 0, 10},            {10, 32767, 32777},
      {50000, 32768, 17232},  // an int argument: 32768 arrives as -32768
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " + " + std::to_string(c.sk));
    plyr.skore_now = c.from;
    upskore(c.sk);
    EXPECT_EQ(plyr.skore_now, c.want);
  }
}

TEST_F(EngineTest, ScoreAboveTheSignedRangeStaysUnsigned) {
  // Starts at the largest signed 32-bit value. Adding 10 sets the top bit, and a signed comparison
  // would take the result for a negative score and floor it to 0.
  plyr.skore_now = 0x7FFFFFFFu;
  upskore(10);
  EXPECT_EQ(plyr.skore_now, 0x80000009u);
  downskore(10);
  EXPECT_EQ(plyr.skore_now, 0x7FFFFFFFu);
}

// ---- report ----

class EngineReportTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Two players are written to the file: Ann in slot 0 with 500 points and Bob in slot 1 with
    // 50. plyrcnt is set by hand and has to match the two records, so a test that adds a player
    // must raise it too.
    tUserRecord a = make_player("Ann");
    a.skore_now = 500;
    tUserRecord b = make_player("Bob");
    b.skore_now = 50;
    write_players({a, b});
    plyrcnt = 2;
  }
  // Slots count from 0. The record replaces plyr, so a test must load before it changes fields.
  void load(int slot) {
    readplyr(&plyr, slot);
  }
};

TEST_F(EngineReportTest, OwnReportShowsEveryOwnLineAndThePlace) {
  load(1);
  plyr.skore_before = 40;
  plyr.skore_now = 50;
  plyr.mspeed = {1, 0, 2};
  plyr.pacbell_ordered = 1;
  plyr.msgs_waiting = 3;
  // Copied only after the fields are set, because the report describes othr; an earlier copy would
  // miss the changes.
  othr = plyr;
  report();
  EXPECT_EQ(shown_keys(), (Keys{"0700", "0702", "0703", "0704", "0705", "0706", "0708", "0709", "0710", "0711",
                                "0712", "0713", "0714", "0715", "0716", "0717", "0718", "0720", "0722", "0725"}));
  // The gain is 50 - 40 = 10, and the 1 beside 0725 counts the one player ahead, Ann.
  EXPECT_NE(output().find("<0720> 10"), std::string::npos);
  EXPECT_NE(output().find("<0725> 1"), std::string::npos);
  EXPECT_FLOAT_EQ(plyr.funds, 100.0f);
}

TEST_F(EngineReportTest, OwnReportAtTheTopWithALossAndNoScore) {
  load(0);
  plyr.skore_before = 30;
  plyr.skore_now = 0;
  plyr.insurance = 2;
  plyr.mspeed = {0, 1, 0};
  othr = plyr;
  // Ann's score is now 0, below Bob's 50.
  report();
  Keys k = shown_keys();
  // Leaves out the first five keys and compares from the modem lines on: with one high modem only
  // 0707 shows, where the test before had 0706 and 0708 for low and digital.
  EXPECT_EQ(Keys(k.begin() + 5, k.end()), (Keys{"0707", "0709", "0710", "0712", "0713", "0714", "0715", "0716",
                                                 "0719", "0721", "0722", "0723", "0725"}));
  EXPECT_NE(output().find("<0721> 30"), std::string::npos);
  // The file still gives Ann 500 points, so the place must come from the score in memory, where
  // Bob's 50 is ahead of her 0.
  EXPECT_NE(output().find("<0725> 1"), std::string::npos);

  // 900 beats Bob, so the report ends with 0724 in place of 0725. An unchanged score shows neither
  // the gain's 0720 nor the loss's 0721.
  plyr.skore_now = 900;
  plyr.skore_before = 900;
  othr = plyr;
  clear_output();
  report();
  k = shown_keys();
  EXPECT_EQ(k.back(), "0724");
  EXPECT_EQ(std::count(k.begin(), k.end(), "0720") + std::count(k.begin(), k.end(), "0721"), 0);
}

TEST_F(EngineReportTest, AnotherBoardsReportCostsOneEvenWithNoMoney) {
  load(0);
  plyr.funds = 0;
  readplyr(&othr, 1);
  // Without modems, keys 0706 to 0708 stay out of the report.
  othr.mspeed = {};
  report();
  EXPECT_EQ(shown_keys(), (Keys{"0700", "0701", "0702", "0703", "0704", "0705", "0709", "0710", "0712", "0726"}));
  // The price is taken without a floor, so 0 becomes -1, unlike the expense row of act_change,
  // which stops at 0.
  EXPECT_FLOAT_EQ(plyr.funds, -1.0f);
}

TEST_F(EngineTest, NotEnoughShowsTheNotice) {
  not_enough();
  EXPECT_EQ(shown_keys(), Keys{"0315"});
}

}  // namespace
