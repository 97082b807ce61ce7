// Actions per day, the day count, the welcome report, the phone bill and the
// daily roll-over.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "world/globals.h"
#include "players/players.h"
#include "world/rng.h"
#include "game/rollover.h"
#include "world/apd.h"
#include "support/harness.h"
#include "world/money.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"

namespace {

using Keys = std::vector<std::string>;

bool same(const dt& a, const dt& b) { return a.yr == b.yr && a.mn == b.mn && a.dy == b.dy; }

// ---- apd.dat ----

TEST(RolloverApdTest, FirstLineReadTheAtolWay) {
  struct {
    std::string bytes;
    int16_t want;
  } cases[] = {
      {"250\n", 250},
      {"250", 250},
      {"  \t+42\r\n", 42},
      {"-7 actions\n", -7},
      {"12abc", 12},
      {"abc\n300\n", 0},              // no digits on the first line
      {"\n300\n", 0},                 // an empty first line is a line
      {"", 100},                      // no first line at all: the usual day
      {"\x1a" "300\n", 100},          // text mode ends the file at Ctrl-Z
      {"70000\n", 4464},              // the int keeps the low 16 bits
      {"-70000\n", -4464},
      {"65535\n", -1},
      {"000000000000000000123\n", 1},  // only 19 characters are read
      {"                   5\n", 0},    // the digit is the 20th character
      {"99999999999999\n", static_cast<int16_t>(99999999999999LL & 0xFFFF)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_apd(c.bytes), c.want) << '"' << c.bytes << '"';
}

class RolloverTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0800", " ~IN"}, {"0802", " ~IN"}, {"0834", " ~IN"}});
    plyr = make_player("Pat");
    plyr.plyrnum = 1;
    write_players({make_player("Ann"), plyr});
    plyrcnt = livecnt = 2;
    finddate(&plyr.laston);
  }

  // Runs the report as a second call of the same day. Should the date turn
  // over midnight meanwhile, the run is repeated with the new date.
  void same_day_report() {
    tUserRecord before = plyr;
    int16_t chat = chatstat;
    for (int attempt = 0; attempt < 2; ++attempt) {
      plyr = before;
      chatstat = chat;
      finddate(&plyr.laston);
      dt asked = plyr.laston;
      clear_output();
      welcome_report();
      if (same(today, asked)) return;
    }
    FAIL() << "the date kept changing";
  }

  void new_day_report() {
    plyr.laston = {1990, 1, 1};
    welcome_report();
  }

  std::vector<std::string> keys_without_day_count() const {
    Keys k = shown_keys();
    k.erase(std::remove(k.begin(), k.end(), "0800"), k.end());
    return k;
  }
  static bool has(const Keys& k, const char* key) { return std::find(k.begin(), k.end(), key) != k.end(); }
  tUserRecord stored() const {
    tUserRecord r;
    EXPECT_TRUE(readplyr(&r, 1));
    return r;
  }
};

TEST_F(RolloverTest, ReadApdFromTheFile) {
  EXPECT_EQ(readapd(), 100);  // no file
  write_file("apd.dat", "250\r\n");
  EXPECT_EQ(readapd(), 250);
  write_file("apd.dat", "");
  EXPECT_EQ(readapd(), 100);
}

// ---- the day count ----

TEST_F(RolloverTest, DayCountIsCalendarDays) {
  struct {
    dt laston, today;
    int16_t days;
  } cases[] = {
      {{2024, 3, 10}, {2024, 3, 12}, 2},
      {{2024, 3, 11}, {2024, 3, 12}, 1},
      {{2024, 1, 31}, {2024, 2, 1}, 1},
      {{2024, 2, 28}, {2024, 3, 1}, 2},  // a leap year
      {{2023, 2, 28}, {2023, 3, 1}, 1},
      {{2100, 2, 28}, {2100, 3, 1}, 1},  // no leap day in 2100
      {{2000, 2, 28}, {2000, 3, 1}, 2},  // but one in 2000
      {{2024, 12, 30}, {2025, 1, 1}, 2},
      {{2024, 12, 31}, {2025, 1, 1}, 1},
      {{2024, 1, 1}, {2025, 1, 1}, 366},
      {{2024, 3, 12}, {2024, 3, 12}, 0},
      {{2024, 3, 13}, {2024, 3, 12}, -1},  // the clock went back
      {{2024, 13, 1}, {2025, 1, 3}, 2},    // a month past December is next year's January
      {{0, 0, 0}, {2026, 12, 25}, 32767},  // a zeroed date: the most an int holds
  };
  for (const auto& c : cases) {
    plyr.laston = c.laston;
    today = c.today;
    clear_output();
    get_time_diff();
    EXPECT_EQ(inum, c.days);
    EXPECT_EQ(shown_keys(), c.days > 1 ? Keys{"0800"} : Keys{}) << c.days;
    if (c.days > 1) {
      EXPECT_NE(output().find("<0800> " + std::to_string(c.days)), std::string::npos);
    }
  }
}

// ---- the report ----

TEST_F(RolloverTest, QuietBoardReportInOrder) {
  plyr.lastbill = 0;
  same_day_report();
  EXPECT_EQ(shown_keys(), (Keys{"0802", "0810", "0811", "0817", "0818", "0820", "0821", "0824", "0826", "0829",
                                "0831", "0841", "0842"}));
  EXPECT_NE(output().find("<0802> 2"), std::string::npos);
}

// The count of sysops playing is of the players the game knows: a deleted
// record whose pack still waits is gone already, for a known caller and a
// new one alike.
TEST_F(RolloverTest, SysopsPlayingLeaveDeletedRecordsOut) {
  tUserRecord gone = make_player("Dan");
  gone.status = STATUS_DELETED;
  struct {
    const char* name;
    std::vector<tUserRecord> file;
    int16_t players;
  } cases[] = {
      {"known caller", {make_player("Ann"), gone, make_player("Test Caller"), gone}, 2},
      {"new caller", {make_player("Ann"), gone}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_players(c.file);
    keys("\r\r");  // a new caller's names: the defaults
    ASSERT_EQ(ReadOrAddCurrentUser(), 1);
    welcome_report();
    std::smatch shown;
    const std::string out = output();
    ASSERT_TRUE(std::regex_search(out, shown, std::regex("<0802> ([0-9]+)"))) << out;
    EXPECT_EQ(shown[1], std::to_string(c.players));
    unmark_slot();
  }
}

TEST_F(RolloverTest, EventfulBoardReportInOrder) {
  plyr.pacbell_ordered = 2;
  plyr.pacbell_installed = 0;  // the ordered lines arrive before the line check
  plyr.hackin[1] = -1;
  plyr.insurance = 2;
  plyr.funds = 10;
  plyr.cpu = 11;
  plyr.security = 1;
  plyr.callid = 1;
  plyr.pacbell_broke = 1;
  plyr.lastbill = 6;
  plyr.msgs_waiting = 3;
  plyr.skore_now = 77;
  same_day_report();
  EXPECT_EQ(shown_keys(), (Keys{"0801", "0802", "0810", "0812", "0813", "0814", "0815", "0816", "0817", "0819",
                                "0820", "0823", "0824", "0828", "0829", "0830", "0834", "0840", "0841", "0842"}));
  EXPECT_EQ(plyr.pacbell_installed, 2);
  EXPECT_EQ(plyr.pacbell_ordered, 0);
  EXPECT_EQ(plyr.insurance, 0);                  // the cover paid out and ended
  EXPECT_FLOAT_EQ(plyr.funds, 10 + 200 - 53.0f);  // 2 lines x 20 + 9 + 4
  EXPECT_EQ(plyr.skore_before, 77u);
}

TEST_F(RolloverTest, BreakInShownWithoutInsurance) {
  plyr.hackin[2] = 4;
  plyr.cpu = -1;
  plyr.pacbell_installed = 0;
  same_day_report();
  Keys k = shown_keys();
  EXPECT_TRUE(has(k, "0812") && has(k, "0815") && has(k, "0819") && has(k, "0833"));
  EXPECT_FALSE(has(k, "0813") || has(k, "0816") || has(k, "0811"));
}

TEST_F(RolloverTest, PhoneBillEverySeventhStart) {
  struct {
    int16_t lastbill, lines, callid;
    int bill;  // -1: no bill
    int16_t want_lastbill;
  } cases[] = {
      {6, 4, 1, 213, 0}, {6, 2, 0, 44, 0}, {6, 3, 0, 64, 0}, {9, 0, 0, 4, 0}, {5, 4, 1, -1, 6}, {0, 4, 1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("lastbill " + std::to_string(c.lastbill) + " lines " + std::to_string(c.lines));
    plyr.lastbill = c.lastbill;
    plyr.pacbell_installed = c.lines;
    plyr.callid = c.callid;
    plyr.funds = 50;
    same_day_report();
    EXPECT_EQ(plyr.lastbill, c.want_lastbill);
    if (c.bill < 0) {
      EXPECT_FALSE(has(shown_keys(), "0834"));
      EXPECT_FLOAT_EQ(plyr.funds, 50.0f);
    } else {
      EXPECT_NE(output().find("<0834> " + std::to_string(c.bill)), std::string::npos);
      EXPECT_FLOAT_EQ(plyr.funds, 50.0f - static_cast<float>(c.bill));  // may go below 0
      // The log says where the money went, a debt as "-$".
      char line[96];
      std::snprintf(line, sizeof line, "phone bill for %d line(s) by '", c.lines);
      EXPECT_NE(read_file("torval.log").find(line), std::string::npos);
      EXPECT_NE(read_file("torval.log").find("money $50 -> " + money_text(50.0f - static_cast<float>(c.bill))),
                std::string::npos);
    }
  }
}

TEST_F(RolloverTest, SecondCallOfTheDayKeepsTheDay) {
  plyr.actions = 40;
  plyr.employees = 3;
  plyr.employee_actions = 5;
  plyr.insurance = 3;
  plyr.education[0] = 1.0f;
  plyr.hacktoday = 2;
  plyr.lastbill = 2;
  plyr.pacbell_ordered = 1;
  draws({10});
  same_day_report();
  EXPECT_EQ(plyr.actions, 40);
  EXPECT_EQ(plyr.employee_actions, 5);
  EXPECT_EQ(plyr.insurance, 3);
  EXPECT_FLOAT_EQ(plyr.education[0], 1.0f);
  EXPECT_EQ(plyr.hacktoday, 2);
  EXPECT_EQ(plyr.lastbill, 3);
  EXPECT_EQ(plyr.pacbell_installed, 2);
  EXPECT_EQ(chatstat, -(10 + 16));
  Keys k = shown_keys();
  EXPECT_FALSE(has(k, "0800") || has(k, "0836") || has(k, "0839"));
  EXPECT_EQ(stored().actions, 100);  // nothing written
}

// ---- the roll-over ----

TEST_F(RolloverTest, NewDayRefillsActionsAndKeepsDebt) {
  struct {
    int16_t apd, actions, want;
  } cases[] = {{100, 40, 100}, {100, -10, 90}, {100, 0, 100}, {250, 7, 250}, {0, 7, 0}, {-5, -10, -15}};
  for (const auto& c : cases) {
    CONFIG_ACTIONS_PER_DAY = c.apd;
    plyr.actions = c.actions;
    new_day_report();
    EXPECT_EQ(plyr.actions, c.want) << "apd " << c.apd << " actions " << c.actions;
    EXPECT_TRUE(same(plyr.laston, today));
  }
}

TEST_F(RolloverTest, StaffRefillCarriesOverAndSaturates) {
  struct {
    int16_t apd, employees, pool, want;
  } cases[] = {
      {100, 3, 5, 245},
      {100, 0, 7, 7},         // no staff: the pool is left alone
      {100, 1, 0, 80},
      {30, 7, 0, 168},
      {100, 409, 100, 32767},  // 32720 + 100 would pass the int range
      {100, 32767, 0, 32767},
      {100, 409, 47, 32767},  // exactly 32767
      {100, 1, -10, 70},
      {-100, 500, 0, -32768},
  };
  for (const auto& c : cases) {
    CONFIG_ACTIONS_PER_DAY = c.apd;
    plyr.employees = c.employees;
    plyr.employee_actions = c.pool;
    new_day_report();
    EXPECT_EQ(plyr.employee_actions, c.want) << c.apd << " x 0.8 x " << c.employees << " + " << c.pool;
  }
}

TEST_F(RolloverTest, NewDayPremiumOfInsurance) {
  struct {
    int16_t cover;
    float funds;
    int16_t want_cover;
    float want_funds;
    Keys want_keys;
  } cases[] = {
      {3, 10.0f, 2, 9.0f, {"0836", "0837"}},
      {5, 10.0f, 4, 9.0f, {"0836"}},
      {4, 10.0f, 3, 9.0f, {"0836"}},  // three days left is not yet "soon"
      {1, 1.0f, 0, 0.0f, {"0836", "0837"}},
      {3, 0.5f, 0, 0.5f, {"0838"}},
      {0, 0.5f, 0, 0.5f, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cover " + std::to_string(c.cover) + " funds " + std::to_string(c.funds));
    plyr.insurance = c.cover;
    plyr.funds = c.funds;
    plyr.lastbill = 0;
    clear_output();
    new_day_report();
    EXPECT_EQ(plyr.insurance, c.want_cover);
    EXPECT_FLOAT_EQ(plyr.funds, c.want_funds);
    Keys k = shown_keys();
    Keys premium;
    for (const std::string& key : k)
      if (key == "0836" || key == "0837" || key == "0838") premium.push_back(key);
    EXPECT_EQ(premium, c.want_keys);
  }
}

TEST_F(RolloverTest, EducationFadesAndTheDayIsWritten) {
  plyr.education[0] = 0.1f;
  plyr.education[1] = 0.0f;
  plyr.actions = 3;
  plyr.hacktoday = 4;
  plyr.laston = {1990, 1, 1};
  saveplyr(&plyr, 1);
  welcome_report();
  EXPECT_TRUE(has(shown_keys(), "0839"));
  EXPECT_EQ(plyr.education[0], 0.0f);
  EXPECT_EQ(plyr.education[1], 0.0f);
  EXPECT_EQ(plyr.hacktoday, 0);
  tUserRecord r = stored();
  EXPECT_EQ(r.actions, 100);
  EXPECT_EQ(r.hacktoday, 0);
  EXPECT_EQ(r.education[0], 0.0f);
  EXPECT_TRUE(same(r.laston, today));
}

TEST_F(RolloverTest, EducationFadesByAFifthOfALevel) {
  plyr.education[0] = 1.5f;
  plyr.education[1] = 0.3f;
  new_day_report();
  EXPECT_FLOAT_EQ(plyr.education[0], static_cast<float>(1.5f - 0.2));
  EXPECT_FLOAT_EQ(plyr.education[1], static_cast<float>(0.3f - 0.2));
}

TEST_F(RolloverTest, WithoutEducationTheDayStaysUnwritten) {
  CONFIG_ACTIONS_PER_DAY = 50;
  plyr.actions = 3;
  new_day_report();
  EXPECT_FALSE(has(shown_keys(), "0839"));
  EXPECT_EQ(plyr.actions, 50);
  EXPECT_EQ(stored().actions, 100);  // the file still holds the old day
  EXPECT_TRUE(same(stored().laston, dt{}));
}

TEST_F(RolloverTest, NewDayReportOrder) {
  plyr.laston = {1990, 1, 1};
  plyr.insurance = 2;
  plyr.education[1] = 2.0f;
  plyr.lastbill = 6;
  plyr.msgs_waiting = 1;
  welcome_report();
  Keys k = keys_without_day_count();
  // The bill, then the roll-over's texts, then the mail and the end.
  Keys tail(k.end() - 7, k.end());
  EXPECT_EQ(tail, (Keys{"0834", "0836", "0837", "0839", "0840", "0841", "0842"}));
}

TEST_F(RolloverTest, ChatCountdownFollowsTheActionsPerDay) {
  struct {
    int16_t apd;
    int draw;
    int16_t want;
  } cases[] = {
      {100, 0, -16}, {100, 32, -48}, {100, 33, -48},  // random(33): the draw is capped at 32
      {250, 0, -41}, {250, 82, -123}, {250, 999, -123},
      {0, 5, 0},
  };
  for (const auto& c : cases) {
    CONFIG_ACTIONS_PER_DAY = c.apd;
    draws({c.draw});
    same_day_report();
    EXPECT_EQ(chatstat, c.want) << "apd " << c.apd << " draw " << c.draw;
  }
}

TEST_F(RolloverTest, NewPlayersFirstVisitHasNoRollOver) {
  // A new record carries today's date.
  plyr.actions = 100;
  plyr.lastbill = 0;
  same_day_report();
  Keys k = shown_keys();
  EXPECT_FALSE(has(k, "0800"));
  EXPECT_EQ(plyr.actions, 100);
  EXPECT_EQ(plyr.lastbill, 1);
}

}  // namespace
