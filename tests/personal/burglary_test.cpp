// Burglary and the inspection of the board ranked above. Victims live in a
// users.dat of several players; what a burglary does to them is read back
// from the file.
#include "personal/crimes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "world/catalog.h"
#include "world/globals.h"
#include "personal/personal.h"
#include "world/rng.h"
#include "support/harness.h"
#include "records/usersfile.h"
#include "crimes_fixture.h"

namespace {

using namespace crimes_tests;

// One try at Bob's board: edu goes into the thief's education[1], security into Bob's record, and
// in tells whether the thief reaches the menu inside. No draw is part of a case, because these two
// numbers alone decide the outcome.
struct BreakIn {
  const char* name;
  float edu;
  int security;
  bool in;
};

// Joins the three-player fixture to the parameter that TEST_P reads through GetParam().
class CrimesBreakIns : public CrimesTest, public ::testing::WithParamInterface<BreakIn> {};

TEST_P(CrimesBreakIns, EduVsSecurity) {
  const BreakIn& c = GetParam();
  // start() copies alice into plyr and writes the three records, so these fields must be set
  // before it; set later, they would reach neither the caller nor the file.
  alice.education[1] = c.edu;
  alice.funds = 1000;
  bob.security = static_cast<int16_t>(c.security);
  start();
  // A thief who gets in needs Q to leave the menu. One who fails sees no menu, so no key is queued
  // for it.
  keys("Y" + kPickBob + (c.in ? "Q" : ""));
  burgle();
  EXPECT_EQ(showed("0536"), !c.in);
  EXPECT_EQ(contains(kNothing), c.in);
  // Failing takes 75 of the 100 actions and 180 of the 1000 in funds; getting in and leaving with
  // nothing costs neither.
  EXPECT_EQ(plyr.actions, c.in ? 100 : 25);
  EXPECT_FLOAT_EQ(plyr.funds, c.in ? 1000 : 820);
  EXPECT_EQ(rng_calls(), 0);
}

// 4.0 fails even against security 0, so the education must lie above 4 as well as above the
// security. The fraction counts: cut to a whole number, 4.5 would be the same 4 that fails in the
// first case.
INSTANTIATE_TEST_SUITE_P(BreakIn, CrimesBreakIns,
                         ::testing::Values(BreakIn{"ExactlyFourFails", 4.0f, 0, false},
                                           BreakIn{"FourPointFiveAgainstFour", 4.5f, 4, true},
                                           BreakIn{"FourPointFiveAgainstFive", 4.5f, 5, false},
                                           BreakIn{"HighEducationAgainstTen", 12.0f, 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// N ends the visit with 0537, an empty name at the board prompt ends it with 0491. The second list
// holds nothing from the first visit, and neither way out costs an action.
TEST_F(CrimesTest, BurglaryDeclinedOrNoBoardChosen) {
  start();
  keys("N");
  burgle();
  EXPECT_EQ(shown(), (Keys{"0535", "0537"}));
  keys("Y\r");
  burgle();
  EXPECT_EQ(shown(), (Keys{"0535", "0491"}));
  EXPECT_EQ(plyr.actions, 100);
}

// One visit inside Carol's board. setup edits both records before they are written, keys follow
// the choice of the board, and check gets the thief from memory and the victim from the file.
// better_lines counts the refusals: a refused choice returns to the menu and so needs a further
// key, while a successful take ends the visit.
struct BurgleTake {
  const char* name;
  std::function<void(tUserRecord& thief, tUserRecord& victim)> setup;
  std::string keys;
  std::function<void(const tUserRecord& thief, const tUserRecord& victim)> check;
  std::string literal;
  int better_lines;
};

class CrimesBurgleTakes : public CrimesTest, public ::testing::WithParamInterface<BurgleTake> {};

TEST_P(CrimesBurgleTakes, FromTheVictim) {
  const BurgleTake& c = GetParam();
  // 5 is above the 4 that entry demands, so the visit gets as far as the menu.
  alice.education[1] = 5;
  c.setup(alice, carol);
  start();
  keys("Y" + kPickCarol + c.keys);
  burgle();
  // The victim's record on file has changed already; Bob's is untouched.
  c.check(plyr, slot(2));
  // Bob's slot lies between thief and victim, so a write to the wrong slot would show here.
  // Comparing encoded records covers the encoded fields at once; plyrnum is set to 1 because the
  // record on file carries its slot number.
  EXPECT_EQ(encode_record(slot(1)), encode_record([this] {
              tUserRecord b = bob;
              b.plyrnum = 1;
              return b;
            }()));
  EXPECT_TRUE(contains(c.literal)) << output();
  EXPECT_EQ(count_of(kBetter), c.better_lines);
  EXPECT_EQ(plyr.actions, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Burgle, CrimesBurgleTakes,
    ::testing::Values(
        BurgleTake{"Computer",
                   [](tUserRecord& t, tUserRecord& v) {
                     // The thief gets the victim's model itself, from 1 straight to 4, not one
                     // step up as in shoplifting, and the victim drops to 0.
                     t.cpu = 1;
                     v.cpu = 4;
                   },
                   "B",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.cpu, 4);
                     EXPECT_EQ(v.cpu, 0);
                   },
                   "\n\rYou now have a 50MHz 486 with 16meg RAM\n\r", 0},
        BurgleTake{"ComputerNotBetter",
                   [](tUserRecord& t, tUserRecord& v) {
                     // An equal computer is not a better one. B is pressed twice to show that a
                     // refusal leads back to the menu, hence two lines, and Q then leaves.
                     t.cpu = 3;
                     v.cpu = 3;
                   },
                   "BBQ",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.cpu, 3);
                     EXPECT_EQ(v.cpu, 3);
                   },
                   kNothing, 2},
        BurgleTake{"HardDrive", [](tUserRecord&, tUserRecord& v) { v.hd_size = 5; }, "C",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.hd_size, 5);
                     EXPECT_EQ(v.hd_size, 0);
                   },
                   "\n\r\n\rYou now have a 6 Gig 3ms\n\r", 0},
        BurgleTake{"Software", [](tUserRecord&, tUserRecord& v) { v.bbs_sw = 3; }, "D",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.bbs_sw, 3);
                     EXPECT_EQ(v.bbs_sw, 0);
                   },
                   "\n\r\n\rYou now have a WildeKat! software package\n\r", 0},
        // RemoteAccess drives four lines; one low-speed modem leaves three.
        BurgleTake{"HighSpeedModemsUpToTheFreeLines",
                   [](tUserRecord& t, tUserRecord& v) {
                     t.bbs_sw = 2;
                     v.mspeed.high = 5;
                     v.mspeed.low = 2;
                   },
                   "A",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     // Three of the five move, since three lines are free: 0 + 3 for the thief, 5
                     // - 3 = 2 for the victim. The victim's low-speed modems stay, as high-speed
                     // ones were there to take.
                     EXPECT_EQ(t.mspeed.high, 3);
                     EXPECT_EQ(t.mspeed.low, 1);
                     EXPECT_EQ(v.mspeed.high, 2);
                     EXPECT_EQ(v.mspeed.low, 2);
                   },
                   "\n\rYou now have 3 more high-speed modems\n\r", 0},
        BurgleTake{"LowSpeedWhenNoHighSpeed",
                   [](tUserRecord& t, tUserRecord& v) {
                     t.bbs_sw = 2;
                     v.mspeed.low = 2;
                   },
                   "A",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     // Here the victim's stock is the limit, not the lines: three are free but two
                     // modems exist, so 1 + 2 = 3.
                     EXPECT_EQ(t.mspeed.low, 3);
                     EXPECT_EQ(v.mspeed.low, 0);
                   },
                   "You now have 2 more low-speed modems", 0},
        BurgleTake{"OneFreeLine",
                   [](tUserRecord& t, tUserRecord& v) {
                     // This software drives two lines and the thief's own modem holds one, so one
                     // of the four moves and the text says "another" instead of a number.
                     t.bbs_sw = 1;
                     v.mspeed.low = 4;
                   },
                   "A",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.mspeed.low, 2);
                     EXPECT_EQ(v.mspeed.low, 3);
                   },
                   "You now have another low-speed modem", 0},
        BurgleTake{"ModemsUpToTheSumOfAllClasses",
                   [](tUserRecord& t, tUserRecord& v) {
                     // The limit here is the sum of the modem classes, 32767: 32767 - 32760 = 7 of
                     // the victim's 20 move and 13 stay.
                     t.bbs_sw = 10;
                     t.mspeed.low = 32760;
                     v.mspeed.high = 20;
                   },
                   "A",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.mspeed.high, 7);
                     EXPECT_EQ(t.mspeed.low, 32760);
                     EXPECT_EQ(v.mspeed.high, 13);
                   },
                   "You now have 7 more high-speed modems", 0},
        BurgleTake{"ModemSumFull",
                   [](tUserRecord& t, tUserRecord& v) {
                     // With the sum already at 32767 there is no room for even one modem, so the
                     // choice is refused and nothing moves.
                     t.bbs_sw = 10;
                     t.mspeed.low = 32767;
                     v.mspeed.low = 5;
                   },
                   "AQ",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.mspeed.low, 32767);
                     EXPECT_EQ(v.mspeed.low, 5);
                   },
                   kNothing, 1},
        BurgleTake{"ModemsWithoutAFreeLine", [](tUserRecord&, tUserRecord& v) { v.mspeed.high = 4; }, "AQ",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.mspeed.high, 0);
                     EXPECT_EQ(v.mspeed.high, 4);
                   },
                   kNothing, 1},
        BurgleTake{"VictimWithOnlyDigitalModems",
                   [](tUserRecord& t, tUserRecord& v) {
                     // Digital modems cannot be stolen: with no high-speed or low-speed modem to
                     // take, the choice is refused although the victim owns three.
                     t.bbs_sw = 5;
                     v.mspeed.low = 0;
                     v.mspeed.digital = 3;
                   },
                   "AQ",
                   [](const tUserRecord& t, const tUserRecord& v) {
                     EXPECT_EQ(t.mspeed.digital, 0);
                     EXPECT_EQ(v.mspeed.digital, 3);
                   },
                   kNothing, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Slot 0 must work as a victim like the others. start() would make Alice the caller, so the file
// and the globals are set up by hand with Bob as the thief, and plyrnum has to match his slot 1.
TEST_F(CrimesTest, BurglingTheVictimInSlotZero) {
  bob.education[1] = 5;
  bob.cpu = 1;
  alice.cpu = 6;
  write_players({alice, bob, carol});
  plyrcnt = 3;
  plyr = bob;
  plyr.plyrnum = 1;
  keys("YALICE\rYB");
  burgle();
  EXPECT_EQ(plyr.cpu, 6);
  EXPECT_EQ(slot(0).cpu, 0);
  EXPECT_TRUE(contains("You now have a Mini v1"));
}

// ---- inspection ----------------------------------------------------------

TEST_F(CrimesTest, InspectionByTheFirstRankedPlayer) {
  // Alice has the highest score, so no board ranks above hers and 0490 is the only text.
  alice.skore_now = 500;
  bob.skore_now = 100;
  start();
  inspect();
  EXPECT_EQ(shown(), (Keys{"0490"}));
}

// Bob with 100 stands directly above Alice's 50. Carol's 900 is there to tell the next rank from
// the top one.
TEST_F(CrimesTest, InspectionShowsTheBoardRankedAbove) {
  alice.skore_now = 50;
  bob.skore_now = 100;
  carol.skore_now = 900;
  start();
  // Set in memory after the file was written. Finding 77 in slot 0 afterwards proves that the
  // inspection saves the caller, and does so before the report takes its one from plyr.
  plyr.funds = 77;
  inspect();
  EXPECT_EQ(othr.plyrnum, 1);
  EXPECT_TRUE(showed("0701"));  // another player's board
  EXPECT_FLOAT_EQ(slot(0).funds, 77);
  EXPECT_FLOAT_EQ(plyr.funds, 76);  // the report of another board costs one
}

// ---- a visit through the personal menu ------------------------------------

TEST_F(CrimesTest, BurglaryThroughThePersonalMenu) {
  alice.education[1] = 5;
  bob.cpu = 2;
  start();
  // U and B lead from the personal menu to the burglary, Y accepts it, the second B takes the
  // computer and Q leaves the personal menu.
  keys("UBY" + kPickBob + "BQ");
  personal();
  EXPECT_EQ(plyr.cpu, 2);
  EXPECT_EQ(slot(1).cpu, 0);
  EXPECT_TRUE(showed("0412"));
}

}  // namespace
