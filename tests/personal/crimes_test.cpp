// Skills and crimes against other boards: shoplifting, the bank, hacking.
// Victims live in a users.dat of several players; what a crime does to them
// is read back from the file.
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

// ---- shoplifting --------------------------------------------------------

struct ShopliftOdds {
  const char* name;
  // Compared with the draw, fraction included: a draw above it gets the thief caught, one at or
  // below it lets the thief in. So 3.5 passes on a 3 and fails on a 4.
  float edu;
  int rapsheet;
  int draw;
  bool caught;
  // A catch costs 150 actions for each catch on the sheet, this one included, and the visit gives
  // one back: with rapsheet 1 that is 100 - 300 + 1 = -199. The count may go below zero.
  int actions_after;
};

// Adds GetParam() to the shared fixture for the odds table below.
class CrimesShopliftOddsCases : public CrimesTest, public ::testing::WithParamInterface<ShopliftOdds> {};

TEST_P(CrimesShopliftOddsCases, Caught) {
  const ShopliftOdds& c = GetParam();
  start();
  // Set after start(), which overwrites plyr with alice; set before it, these values would be
  // lost.
  plyr.education[1] = c.edu;
  plyr.rapsheet = static_cast<int16_t>(c.rapsheet);
  plyr.funds = 1001;
  // The caught thief answers a pause with the space; the one who got in leaves the menu with Q.
  keys(c.caught ? "Y " : "YQ");
  draws({c.draw});
  shoplift();
  EXPECT_EQ(showed("0515"), c.caught);
  EXPECT_EQ(contains(kNothing), !c.caught);
  EXPECT_EQ(plyr.actions, c.actions_after);
  EXPECT_EQ(plyr.rapsheet, c.rapsheet + (c.caught ? 1 : 0));
  // Half the funds go on a catch. The odd 1001 shows that the half is kept as 500.5 and not cut to
  // a whole number.
  EXPECT_FLOAT_EQ(plyr.funds, c.caught ? 500.5f : 1001);
}

INSTANTIATE_TEST_SUITE_P(
    Odds, CrimesShopliftOddsCases,
    ::testing::Values(ShopliftOdds{"NoEducationRollZero", 0, 0, 0, false, 101},
                      ShopliftOdds{"NoEducationRollOne", 0, 0, 1, true, 100 - 150 + 1},
                      ShopliftOdds{"SecondCatch", 0, 1, 5, true, 100 - 300 + 1},
                      ShopliftOdds{"ThirdCatch", 0, 2, 5, true, 100 - 450 + 1},
                      ShopliftOdds{"ThreePointFiveRollThree", 3.5f, 0, 3, false, 101},
                      ShopliftOdds{"ThreePointFiveRollFour", 3.5f, 0, 4, true, 100 - 150 + 1},
                      ShopliftOdds{"EightPointFiveRollNine", 8.5f, 0, 9, true, 100 - 150 + 1},
                      ShopliftOdds{"NineAlwaysIn", 9.0f, 0, 9, false, 101}),
    [](const auto& info) { return std::string(info.param.name); });

// Saying no earns one action, 100 to 101, and ends the visit before a roll is made.
TEST_F(CrimesTest, DecliningShopliftingGivesAnAction) {
  start();
  keys("N");
  shoplift();
  EXPECT_EQ(shown(), (Keys{"0510", "0516"}));
  EXPECT_EQ(plyr.actions, 101);
  EXPECT_EQ(rng_calls(), 0);
}

// One successful break-in at the shop and what is carried out. setup works on plyr in memory,
// check looks at the same record afterwards, and better_lines is the number of refused choices.
struct TakeCase {
  const char* name;
  std::function<void(tUserRecord&)> setup;
  std::string keys;  // after the yes
  std::function<void(const tUserRecord&)> check;
  std::string literal;
  int better_lines;
};

class CrimesShopliftTakes : public CrimesTest, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(CrimesShopliftTakes, OneStepUp) {
  const TakeCase& c = GetParam();
  start();
  // Education 9 with a draw of 0 lets the thief in, so these cases depend on the menu alone.
  plyr.education[1] = 9;
  c.setup(plyr);
  keys("Y" + c.keys);
  draws({0});
  shoplift();
  c.check(plyr);
  EXPECT_TRUE(contains(c.literal)) << output();
  EXPECT_EQ(count_of(kBetter), c.better_lines);
  EXPECT_EQ(count_of("Better try something else."), c.better_lines);
  // A refusal prints its two lines and asks again, so the prompt appears once more than the
  // refusals.
  EXPECT_EQ(count_of("Which? (A-D, or Q to Quit) : "), c.better_lines + 1);
  EXPECT_EQ(plyr.actions, 101);
}

// Computer, hard drive and software rise by one step a visit until their bounds of 11, 7 and 11,
// where the choice is refused. A high-speed modem needs both a free line and room in the sum of
// the classes.
INSTANTIATE_TEST_SUITE_P(
    Shoplift, CrimesShopliftTakes,
    ::testing::Values(
        TakeCase{"Computer", [](tUserRecord&) {}, "B", [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 1); },
                 "\n\rYou now have a 12MHz 286 with 1meg RAM\n\r", 0},
        // The bound lets the computer reach the row past the catalog.
        TakeCase{"ComputerToTheBound", [](tUserRecord& p) { p.cpu = 10; }, "B",
                 [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 11); }, "You now have a \n\r", 0},
        TakeCase{"ComputerAtTheBound", [](tUserRecord& p) { p.cpu = 11; }, "BQ",
                 [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 11); }, kNothing, 1},
        TakeCase{"HardDrive", [](tUserRecord& p) { p.hd_size = 6; }, "C",
                 [](const tUserRecord& p) { EXPECT_EQ(p.hd_size, 7); }, "\n\r\n\rYou now have a Raid\n\r", 0},
        TakeCase{"HardDriveAtTheBound", [](tUserRecord& p) { p.hd_size = 7; }, "CCQ",
                 [](const tUserRecord& p) { EXPECT_EQ(p.hd_size, 7); }, kNothing, 2},
        TakeCase{"Software", [](tUserRecord&) {}, "D", [](const tUserRecord& p) { EXPECT_EQ(p.bbs_sw, 1); },
                 "\n\r\n\rYou now have a WWIV software package\n\r", 0},
        TakeCase{"SoftwareAtTheBound", [](tUserRecord& p) { p.bbs_sw = 11; }, "DB",
                 [](const tUserRecord& p) {
                   // D is refused at the bound, yet the visit goes on and B still raises the
                   // computer from 0 to 1.
                   EXPECT_EQ(p.bbs_sw, 11);
                   EXPECT_EQ(p.cpu, 1);
                 },
                 "You now have a 12MHz", 1},
        // WWIV drives two lines; one is free, and a high-speed modem fills it.
        TakeCase{"ModemIntoAFreeLine", [](tUserRecord& p) { p.bbs_sw = 1; }, "A",
                 [](const tUserRecord& p) {
                   EXPECT_EQ(p.mspeed.high, 1);
                   EXPECT_EQ(p.mspeed.low, 1);
                 },
                 "\n\rYou now have another high-speed modem\n\r", 0},
        // Renegade's one line is taken by the low-speed modem.
        TakeCase{"ModemWithoutAFreeLine", [](tUserRecord&) {}, "AQ",
                 [](const tUserRecord& p) { EXPECT_EQ(p.mspeed.high, 0); }, kNothing, 1},
        // Digital modems take no line.
        TakeCase{"DigitalModemsTakeNoLine",
                 [](tUserRecord& p) {
                   // If digital modems took lines, five of them would overfill the single line of
                   // the starting software. With the low-speed modem gone, that line is free.
                   p.mspeed.low = 0;
                   p.mspeed.digital = 5;
                 },
                 "A", [](const tUserRecord& p) { EXPECT_EQ(p.mspeed.high, 1); }, "another high-speed modem", 0},
        // The three classes add up to one int, which the store keeps within
        // 32767 (0755): a full count leaves no room in the other classes.
        TakeCase{"HighSpeedCountFull",
                 [](tUserRecord& p) {
                   p.bbs_sw = 10;
                   p.mspeed.low = 0;
                   p.mspeed.high = 32767;
                 },
                 "AQ",
                 [](const tUserRecord& p) {
                   EXPECT_EQ(p.mspeed.high, 32767);
                   EXPECT_EQ(p.mspeed.low, 0);
                 },
                 kNothing, 1},
        TakeCase{"ModemSumFull",
                 [](tUserRecord& p) {
                   // 32000 + 767 = 32767. Digital modems take no line, but they do count towards
                   // the sum, so no room is left.
                   p.bbs_sw = 10;
                   p.mspeed.low = 32000;
                   p.mspeed.digital = 767;
                 },
                 "AQ", [](const tUserRecord& p) { EXPECT_EQ(p.mspeed.high, 0); }, kNothing, 1},
        TakeCase{"ModemFillsTheSum",
                 [](tUserRecord& p) {
                   // One below the limit: 32766 + 1 = 32767 is still allowed.
                   p.bbs_sw = 10;
                   p.mspeed.low = 32766;
                 },
                 "A", [](const tUserRecord& p) { EXPECT_EQ(p.mspeed.high, 1); }, "another high-speed modem", 0},
        TakeCase{"NeverMind", [](tUserRecord&) {}, "Q", [](const tUserRecord& p) { EXPECT_EQ(p.cpu, 0); },
                 "\n\r\n\rCongratulations!  You made it in!\n\rNow, what do you want to do now?:\n\r"
                 "A) Take Modems\n\rB) Take Computer\n\rC) Take Hard Drive\n\rD) Take BBS Software\n\r"
                 "Q) Never mind.\n\r\n\rWhich? (A-D, or Q to Quit) : ",
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bank robbery --------------------------------------------------------

TEST_F(CrimesTest, BankRobberyAlwaysFailsAndCostsTheDay) {
  // The robbery leaves the count at -100, far below the 37 it began with. The space after Y
  // answers the pause that follows the text.
  start();
  plyr.actions = 37;
  keys("Y ");
  robbank();
  EXPECT_EQ(plyr.actions, -100);
  EXPECT_EQ(shown(), (Keys{"0520", "0521", "0080"}));

  // Restored because the first robbery left -100. Declining changes nothing here, unlike
  // shoplifting, where it earns an action.
  plyr.actions = 37;
  keys("N");
  robbank();
  EXPECT_EQ(plyr.actions, 37);
  EXPECT_EQ(shown(), (Keys{"0520", "0522"}));
}

// R opens the bank, where N declines. 0500 appears once in each list: the skills menu returns
// after one choice and does not ask again.
TEST_F(CrimesTest, SkillsMenuDispatches) {
  start();
  keys("RN");
  use_skill();
  EXPECT_EQ(shown(), (Keys{"0500", "0520", "0522"}));
  keys("Q");
  use_skill();
  EXPECT_EQ(shown(), (Keys{"0500"}));
}

// ---- hacking -------------------------------------------------------------

TEST_F(CrimesTest, HackDeclinedOrNoBoardChosenCostsNothing) {
  // Two ways out before the crime begins: N at the question, or an empty name at the board prompt,
  // which adds 0491. Both leave actions and rapsheet alone.
  start();
  keys("N");
  hack();
  EXPECT_EQ(shown(), (Keys{"0530"}));

  keys("Y\r");
  hack();
  EXPECT_EQ(shown(), (Keys{"0530", "0491"}));
  EXPECT_EQ(plyr.actions, 100);
  EXPECT_EQ(plyr.rapsheet, 0);
}

// 0.4 + 0.5 stays below one whole point, so the thief is caught before a roll is made. The test
// after this one has 1.0 in all and is not caught.
TEST_F(CrimesTest, HackWithoutEducationIsCaught) {
  alice.education[0] = 0.4f;
  alice.education[1] = 0.5f;
  alice.funds = 1000;
  start();
  keys("Y" + kPickBob + " ");
  hack();
  EXPECT_EQ(plyr.rapsheet, 1);
  EXPECT_EQ(plyr.actions, 50);
  EXPECT_FLOAT_EQ(plyr.funds, 500);
  EXPECT_TRUE(contains("<0531>250"));
  EXPECT_EQ(rng_calls(), 0);

  // A shoplifting record makes the next catch dearer.
  plyr.actions = 100;
  // The price is 50 actions for each catch, this one included: the first took 100 to 50, this
  // second one takes 100 to 0.
  plyr.rapsheet = 1;
  keys("Y" + kPickBob + " ");
  hack();
  EXPECT_EQ(plyr.rapsheet, 2);
  EXPECT_EQ(plyr.actions, 0);
}

// The two halves add up to 1.0, enough not to be caught. For the roll each half is cut to a whole
// number on its own, giving 0 + 0, and even the lowest draw, 0, is not below 0.
TEST_F(CrimesTest, HalfAndHalfIsNotCaughtButCannotGetIn) {
  alice.education[0] = 0.5f;
  alice.education[1] = 0.5f;
  bob.security = 2;
  start();
  keys("Y" + kPickBob);
  draws({0});
  hack();
  EXPECT_EQ(plyr.rapsheet, 0);
  EXPECT_TRUE(contains(kFailedHack));
  EXPECT_TRUE(contains("Their security is just to good for your\n\rlevel of education.\n\r\n\r"));
  EXPECT_FALSE(showed("0580"));
  EXPECT_EQ(plyr.actions, 100);
  EXPECT_EQ(slot(1).security, 2);
}

// The first roll: random(victim's whole education + security + caller ID)
// must stay below the thief's whole education.
struct FirstRoll {
  const char* name;
  // Each value is cut to a whole number before adding: 2.5 and 1.9 count as 2 + 1 = 3, not as 4.
  float thief0, thief1;
  float victim0, victim1;
  int security, callid;
  int draw;
  bool in;
};

class CrimesFirstRolls : public CrimesTest, public ::testing::WithParamInterface<FirstRoll> {};

TEST_P(CrimesFirstRolls, GetsIn) {
  const FirstRoll& c = GetParam();
  alice.education[0] = c.thief0;
  alice.education[1] = c.thief1;
  bob.education[0] = c.victim0;
  bob.education[1] = c.victim1;
  bob.security = static_cast<int16_t>(c.security);
  bob.callid = static_cast<int16_t>(c.callid);
  start();
  // Inside, the hack ends at once when security is too high, or we pick D
  // and the second roll fails.
  keys("Y" + kPickBob + "D");
  // The 0 is for the second roll, which fails on it since it has to exceed the security. When the
  // first roll fails, the hack ends before this draw is needed.
  draws({c.draw, 0});
  hack();
  EXPECT_EQ(showed("0580"), c.in);
  EXPECT_EQ(contains(kFailedHack), !c.in);
}

// In the two middle cases the victim counts 1 + 0 + 2 + 1 = 4, so the roll runs from 0 to 3;
// against the thief's 3, a 2 gets in and a 3 does not. In the last case rounding would make 2 of
// the thief's 0.9 and 0.9, and the 0 would get in.
INSTANTIATE_TEST_SUITE_P(
    Rolls, CrimesFirstRolls,
    ::testing::Values(FirstRoll{"OpenBoardAnyWholePoint", 1.0f, 0, 0, 0, 0, 0, 0, true},
                      FirstRoll{"RollBelowEducation", 2.5f, 1.9f, 1.9f, 0.9f, 2, 1, 2, true},
                      FirstRoll{"RollEqualsEducation", 2.5f, 1.9f, 1.9f, 0.9f, 2, 1, 3, false},
                      FirstRoll{"TruncatedNotRounded", 0.9f, 0.9f, 0, 0, 1, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Thief education 5.3 + 0.4 (whole 5) against security 3: the second roll
// must be 4 to do damage.
struct DamageCase {
  const char* name;
  char key;
  int security;
  // The third draw is divided by 6 without remainder to give the users lost: 59 gives 9, 35 gives
  // 5. Choices that drive no users away queue two draws.
  std::vector<int> draws;  // first roll, second roll, then the share taken
  bool done;
  std::function<void(const tUserRecord&)> victim;
  std::string shown_after;  // the text after the chosen damage's text
  // Equals twice the second roll in these cases, whether or not the damage is done: 4 gives 8, 3
  // gives 6, 1 gives 2.
  uint32_t score_gain;
};

class CrimesDamageCases : public CrimesTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(CrimesDamageCases, SecondRoll) {
  const DamageCase& c = GetParam();
  alice.education[0] = 5.3f;
  alice.education[1] = 0.4f;
  alice.skore_now = 10;
  bob.security = static_cast<int16_t>(c.security);
  // With 60 and 36 users, the draws of 59 and 35 in the table are the highest that stay below the
  // counts.
  bob.users_f = 60;
  bob.users_p = 36;
  start();
  keys("Y" + kPickBob + std::string(1, c.key));
  draws(c.draws);
  hack();
  std::vector<std::string> k = shown();
  // Builds the number of the chosen damage's text from the key: A gives 0582, B 0583, and so on to
  // E with 0586.
  auto chosen = std::find(k.begin(), k.end(), std::string("058") + static_cast<char>('2' + (c.key - 'A')));
  ASSERT_NE(chosen, k.end());
  ASSERT_NE(chosen + 1, k.end());
  EXPECT_EQ(*(chosen + 1), c.shown_after);
  // Damage done takes 95 of the 100 actions; a failed second roll takes none, though the score
  // still rises.
  EXPECT_EQ(plyr.actions, c.done ? 5 : 100);
  EXPECT_EQ(plyr.skore_now, 10 + c.score_gain);
  // Both records are on file: the thief's, then the victim's.
  EXPECT_EQ(slot(0).skore_now, 10 + c.score_gain);
  EXPECT_EQ(slot(0).actions, plyr.actions);
  tUserRecord v = slot(1);
  c.victim(v);
  // Carol took no part, so her record must read back as it was written.
  EXPECT_EQ(slot(2).users_f, carol.users_f);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CrimesDamageCases,
    ::testing::Values(
        DamageCase{"FreeUsers", 'A', 3, {0, 4, 59}, true,
                   [](const tUserRecord& v) {
                     EXPECT_EQ(v.users_f, 60 - 9);
                     EXPECT_EQ(v.users_p, 36);
                   },
                   "0587", 8},
        DamageCase{"PayingUsers", 'B', 3, {0, 4, 35}, true,
                   [](const tUserRecord& v) {
                     EXPECT_EQ(v.users_p, 36 - 5);
                     EXPECT_EQ(v.users_f, 60);
                   },
                   "0587", 8},
        DamageCase{"Security", 'C', 3, {0, 4}, true, [](const tUserRecord& v) { EXPECT_EQ(v.security, 2); },
                   "0587", 8},
        DamageCase{"SecurityStaysAtZero", 'C', 0, {0, 1}, true,
                   [](const tUserRecord& v) { EXPECT_EQ(v.security, 0); }, "0587", 2},
        DamageCase{"ChoiceD", 'D', 3, {0, 4}, true,
                   [](const tUserRecord& v) {
                     // D changes none of these three numbers, yet it counts as done: same closing
                     // text, same cost in actions, same score.
                     EXPECT_EQ(v.users_f, 60);
                     EXPECT_EQ(v.users_p, 36);
                     EXPECT_EQ(v.security, 3);
                   },
                   "0587", 8},
        DamageCase{"ChoiceE", 'E', 3, {0, 4}, true, [](const tUserRecord& v) { EXPECT_EQ(v.security, 3); }, "0587",
                   8},
        DamageCase{"SecondRollFails", 'A', 3, {0, 3}, false,
                   [](const tUserRecord& v) { EXPECT_EQ(v.users_f, 60); }, "0588", 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The fixture replaces text 0590 with a marker that prints a number, so the loss of 59 / 6 = 9 can
// be read from the output.
TEST_F(CrimesTest, FreeUsersLostAreShown) {
  alice.education[0] = 5.3f;
  bob.users_f = 60;
  start();
  keys("Y" + kPickBob + "A");
  draws({0, 4, 59});
  hack();
  EXPECT_TRUE(contains("<0590>9"));
}

TEST_F(CrimesTest, SecurityAsHighAsTheEducationEndsTheHackUnwritten) {
  // The second roll stays below the whole education, here 0 to 4, and has to exceed the security
  // of 5. It could not succeed, so the hack stops right after the entry text, and one queued draw
  // is enough.
  alice.education[0] = 5.0f;
  bob.security = 5;
  bob.users_f = 60;
  start();
  keys("Y" + kPickBob);
  draws({0});
  hack();
  std::vector<std::string> k = shown();
  EXPECT_EQ(k.back(), "0580");
  EXPECT_EQ(plyr.skore_now, 0u);
  EXPECT_EQ(plyr.actions, 100);
  EXPECT_EQ(slot(1).users_f, 60);
}

// Nothing stops a player from hacking their own board. The damage reaches
// the record, and the caller's next save, which has the last word on the
// record, puts the board back; the caller's own changes stay.
TEST_F(CrimesTest, HackingTheOwnBoardIsUndoneByTheNextSave) {
  alice.education[0] = 5.3f;
  alice.security = 3;
  alice.users_f = 60;
  alice.users_p = 40;
  alice.skore_now = 10;
  // A drives 59/6 free users away, B 39/6 paying ones (the draw is held
  // within the 40), C takes a point of security.
  const struct {
    const char* choice;
    int lost;
  } cases[] = {{"A", 9}, {"B", 6}, {"C", 1}};
  // start() runs in each round and rewrites file and caller, so damage from one choice does not
  // carry over into the next.
  for (const auto& [choice, lost] : cases) {
    SCOPED_TRACE(choice);
    start();
    keys(std::string("YALICE\rY") + choice);
    draws({0, 4, 59});
    hack();
    // 10 + 2 * 4 = 18, twice the second roll added to the starting score.
    EXPECT_EQ(plyr.skore_now, 18u);
    EXPECT_EQ(plyr.actions, 5);
    tUserRecord own = slot(0);
    // Each choice lowers one of the three numbers, so their sum serves all the rounds: after A it
    // is 51 + 40 + 3 = 94, which is 103 - 9.
    EXPECT_EQ(own.users_f + own.users_p + own.security, 60 + 40 + 3 - lost);
    EXPECT_EQ(own.skore_now, 18u);
    plyr.funds = plyr.funds + 1;  // a change of the caller's own meanwhile
    ASSERT_EQ(saveplyr(&plyr, plyr.plyrnum), 1);
    own = slot(0);
    // plyr kept its 60, 40 and 3 through the hack, and the save writes them over the damaged
    // record. Score, actions and funds had changed in plyr itself, so they remain.
    EXPECT_EQ(own.users_f, 60);
    EXPECT_EQ(own.users_p, 40);
    EXPECT_EQ(own.security, 3);
    EXPECT_EQ(own.skore_now, 18u);
    EXPECT_EQ(own.actions, 5);
    EXPECT_EQ(own.funds, alice.funds + 1);
    EXPECT_EQ(plyr.users_f, 60);
  }
}

// ---- burglary ------------------------------------------------------------

}  // namespace
