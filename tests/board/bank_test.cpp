/*
 * Plays typed keys through the bank's deal, the charge for users and the hiring of staff, then
 * compares the player's record, the text keys shown and the random draws taken. The fixture gives
 * a fresh player and short marker texts that print a key with its figure. Most tests run a table
 * of cases on that one player, so a loop must set again whatever its cases depend on.
 */
#include <string>
#include <vector>

#include "board/bank.h"
#include "world/globals.h"
#include "world/rng.h"
#include "support/harness.h"

namespace {

using Keys = std::vector<std::string>;

class BankTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // With these markers a figure can be looked up beside its key, as in "<0273> 10".
    use_marker_texts({{"0273", " ~IN"}, {"0274", " ~IN"}, {"0091", " ~I2"}, {"0096", " ~EC"}});
    plyr = make_player("Tester");
  }
};

struct BankCase {
  float funds;
  std::string answer;
  float funds_after;
  Keys shown;
};

TEST_F(BankTest, DealAtTheThresholdTakesOneFifth) {
  // The deal opens at exactly 100000 and leaves four fifths: 250000 becomes 200000. Below that no
  // prompt comes, so the first case has no keys to type.
  const BankCase cases[] = {
      {99999.99f, "", 99999.99f, {"0262"}},
      {100000.0f, "N", 100000.0f, {"0260", "0082"}},
      {100000.0f, "\r", 100000.0f, {"0260", "0082"}},  // Enter is no
      {100000.0f, "Y", 80000.0f, {"0260", "0082", "0261", "0262"}},
      {250000.0f, "y", 200000.0f, {"0260", "0082", "0261", "0262"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.funds) + " answer " + c.answer);
    keys(c.answer);
    plyr.funds = c.funds;
    bank();
    EXPECT_FLOAT_EQ(plyr.funds, c.funds_after);
    EXPECT_EQ(shown_keys(), c.shown);
  }
}

TEST_F(BankTest, ChargeNeedsFiftyUsersAndAYes) {
  // 30 + 19 is 49 users, one short; the 20th payer below makes it 50.
  plyr.users_f = 30;
  plyr.users_p = 19;
  plyr.charge_lev = 2;
  keys("");
  charge();
  EXPECT_EQ(shown_keys(), Keys({"0270"}));
  EXPECT_EQ(rng_calls(), 0);  // no clock tick

  plyr.users_p = 20;
  keys("N");
  charge();
  EXPECT_EQ(shown_keys(), Keys({"0271", "0081"}));
  EXPECT_EQ(plyr.charge_lev, 2);
  EXPECT_EQ(rng_calls(), 0);
  EXPECT_EQ(virusscan, 0);
}

// The two counts are added in 16 bits: 20000 + 20000 becomes -25536 and fails the test for fifty
// users. Only the first key matters here, as it tells refusal from offer.
TEST_F(BankTest, ChargeCountsTheUsersAsAnInt) {
  struct {
    int16_t users_f, users_p;
    const char* first;
  } cases[] = {
      {32766, 1, "0271"},  // 32767 users
      {32767, 1, "0270"},  // 32768 is -32768 as an int: too few
      {20000, 20000, "0270"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.users_f) + " + " + std::to_string(c.users_p));
    plyr.users_f = c.users_f;
    plyr.users_p = c.users_p;
    keys("N");
    charge();
    EXPECT_EQ(shown_keys().front(), c.first);
  }
}

TEST_F(BankTest, LevelZeroKeepsUsersButTicksTheClock) {
  plyr.users_f = 300;
  plyr.charge_lev = 4;
  // Enter counts as yes at this prompt, unlike the bank's deal; the 0 is then the level.
  keys("\r0");
  charge();
  EXPECT_EQ(plyr.charge_lev, 0);
  EXPECT_EQ(plyr.users_f, 300);
  EXPECT_EQ(plyr.users_p, 0);
  EXPECT_EQ(shown_keys(), Keys({"0271", "0081", "0272"}));
  EXPECT_EQ(virusscan, 1);
}

struct ShuffleCase {
  int16_t users_f, users_p;
  std::vector<int> draws;  // subscribe, then leave
  int16_t f_after, p_after;
  std::string shown;  // inum of 0273 and 0274
};

TEST_F(BankTest, ChargeShufflesFreeUsersInDrawOrder) {
  // In the first case 10 of 300 free users subscribe and 20 leave: 300 - 10 - 20 = 270 free and 50
  // + 10 = 60 paying.
  const ShuffleCase cases[] = {
      {300, 50, {10, 20}, 270, 60, "<0273> 10<0274> 20"},
      // leave is drawn from the users who did not subscribe: random(6) <= 5
      {10, 40, {4, 9}, 1, 44, "<0273> 4<0274> 5"},
      // random(0) and random(1): nobody moves
      {1, 60, {7, 7}, 1, 60, "<0273> 0<0274> 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.users_f);
    plyr.users_f = c.users_f;
    plyr.users_p = c.users_p;
    plyr.charge_lev = 3;  // the same level shuffles again
    keys("Y3");
    draws(c.draws);
    charge();
    EXPECT_EQ(plyr.charge_lev, 3);
    EXPECT_EQ(plyr.users_f, c.f_after);
    EXPECT_EQ(plyr.users_p, c.p_after);
    EXPECT_NE(output().find(c.shown), std::string::npos) << output();
    EXPECT_EQ(rng_calls(), 3);  // subscribe, leave, then advance's mail draw
  }
}

struct HireCase {
  int16_t low, high, digital, employees;
  float funds;
  int16_t employees_after;
  Keys shown;
};

TEST_F(BankTest, HiringByModemCountWithWarningsThatDoNotStopIt) {
  // From 100 modems up, the offer is one employee per full hundred plus one: 100 bring 2, 250
  // bring 3, 32767 bring 328. Key 0093 warns below 800000 in funds and 0094 joins it in the poorer
  // cases.
  const HireCase cases[] = {
      {99, 0, 0, 0, 1e9f, 0, {"0090"}},
      {60, 30, 10, 0, 1e9f, 2, {"0091", "0081", "0092", "0096"}},
      {100, 150, 0, 1, 1e9f, 4, {"0091", "0081", "0092", "0096"}},
      // 0 funds with staff already: both warnings, hired anyway
      {100, 0, 0, 1, 0.0f, 3, {"0091", "0081", "0092", "0093", "0094", "0096"}},
      // the modems warning is strict: exactly 800000 is enough
      {100, 0, 0, 5, 800000.0f, 7, {"0091", "0081", "0092", "0096"}},
      {100, 0, 0, 5, 799999.0f, 7, {"0091", "0081", "0092", "0093", "0096"}},
      {100, 0, 0, 5, 9999.0f, 7, {"0091", "0081", "0092", "0093", "0094", "0096"}},
      // The modems are summed as an int: 32767 bring 328, one more wraps
      // the sum below 100.
      {32767, 0, 0, 0, 1e9f, 328, {"0091", "0081", "0092", "0096"}},
      {32766, 0, 1, 0, 1e9f, 328, {"0091", "0081", "0092", "0096"}},
      {32767, 1, 0, 0, 1e9f, 0, {"0090"}},
      {1, 0, 32767, 0, 1e9f, 0, {"0090"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.low + c.high + c.digital);
    plyr.mspeed = {c.low, c.high, c.digital};
    plyr.employees = c.employees;
    plyr.funds = c.funds;
    plyr.actions = 10;
    keys("Y");
    employ();
    EXPECT_EQ(plyr.employees, c.employees_after);
    EXPECT_EQ(shown_keys(), c.shown);
    EXPECT_EQ(plyr.actions, 10);  // a hire costs no move
    EXPECT_FLOAT_EQ(plyr.funds, c.funds);  // and no money
  }
}

TEST_F(BankTest, HireShowsOldStaffCostAndOfferCount) {
  plyr.mspeed.high = 250;
  plyr.employees = 1;
  plyr.funds = 1e9f;
  keys("\r");  // Enter is yes
  employ();
  EXPECT_EQ(plyr.employees, 4);
  // 250 modems offer 2 + 1 = 3, which makes the one employee four.
  EXPECT_NE(output().find("<0091>   3"), std::string::npos);
  EXPECT_NE(output().find("<0096> 2000"), std::string::npos);  // before the hire
}

TEST_F(BankTest, DecliningStaffCostsAMove) {
  plyr.mspeed.low = 100;
  plyr.actions = 10;
  keys("N");
  employ();
  EXPECT_EQ(plyr.employees, 0);
  EXPECT_EQ(plyr.actions, 9);
  // Key 0095 ends a refusal, and neither warnings nor the hire's 0096 follow.
  EXPECT_EQ(shown_keys(), Keys({"0091", "0081", "0095"}));
}

}  // namespace
