// The personal menu: school, tutors, the hacker, bribes, hard knocks,
// insurance, security and alarms.
#include "personal/personal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "world/globals.h"
#include "game/startup.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// Plays scripted keystrokes and fixed random draws through personal() and the functions behind it,
// then checks the texts shown and the caller's record. The fixture puts three players on file,
// makes the first one the caller and swaps the game's texts for markers, so output such as
// "<0477>20" holds a text's number and the figure it printed. The tests work on the global plyr,
// and a new keys() call starts a new output, so one test can make several visits in a row. Tables
// of cases cover classes, tutors, the hacker's fee, bribes and security.
class PersonalTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // A text needs its value code here before a test can check its figure; the tests look for an
    // unlisted one, such as 0476, by its marker alone.
    use_marker_texts({{"0471", "~IN"},
                      {"0470", "~IN"},
                      {"0474", "~IN"},
                      {"0477", "~IN"},
                      {"0479", "~TF"},
                      {"0481", "~LG"},
                      {"0438", "~TF/~IN"},
                      {"0439", "~TF/~IN"},
                      {"0460", "~TF"},
                      {"0462", "~TL"},
                      {"0541", "~IN"},
                      {"0545", "~IN"},
                      {"0570", "~IN"}});
    std::vector<tUserRecord> all = {make_player("Alice"), make_player("Bob"), make_player("Carol")};
    write_players(all);
    plyrcnt = 3;
    plyr = all[0];
    plyr.plyrnum = 0;
  }
};

using Keys = std::vector<std::string>;

// ---- the menu ----------------------------------------------------------

TEST_F(PersonalTest, MenuShowsAgainForDAndQuestionMarkAndLeavesWithQ) {
  // 0410 comes once, on entry. The pair 0413, 0411 comes on entry and again after D and after ?,
  // which makes three pairs, and Q adds 0412.
  keys("D?Q");
  personal();
  EXPECT_EQ(shown(), (Keys{"0410", "0413", "0411", "0413", "0411", "0413", "0411", "0412"}));
}

// The security menu takes the Q, and personal() then returns without a second 0411 or the closing
// 0412. With no actions left, S shows 0315 and still ends the menu, so the second run needs no Q.
TEST_F(PersonalTest, SecurityEndsTheMenuWithoutTheLeavingText) {
  keys("SQ");
  personal();
  EXPECT_EQ(shown(), (Keys{"0410", "0413", "0411", "0540"}));

  plyr.actions = 0;
  keys("S");
  personal();
  EXPECT_EQ(shown(), (Keys{"0410", "0413", "0411", "0315"}));
}

TEST_F(PersonalTest, CommandsThatNeedActionsRefuseAtZero) {
  plyr.actions = 0;
  keys("LUIQ");
  personal();
  EXPECT_EQ(shown(), (Keys{"0410", "0413", "0411", "0315", "0413", "0411", "0315", "0413", "0411", "0315", "0413",
                           "0411", "0412"}));
}

TEST_F(PersonalTest, ReportWritesTheRecordAndShowsIt) {
  // The new funds are in memory only at this point, so finding 4321 in the file proves that the
  // report saved the record.
  plyr.funds = 4321.0f;
  keys("R Q");
  personal();
  tUserRecord onfile;
  ASSERT_EQ(readplyr(&onfile, 0), 1);
  EXPECT_EQ(onfile.funds, 4321.0f);
  EXPECT_TRUE(showed("0700"));
  EXPECT_FALSE(showed("0701"));  // own board
  EXPECT_TRUE(showed("0080"));
  EXPECT_EQ(plyr.funds, 4321.0f);
}

// The cover is set, not added to: 3 days become 7, not 10.
TEST_F(PersonalTest, InsuranceResetsTheCoverToSevenDays) {
  plyr.insurance = 3;
  keys("Y");
  buy_insurance();
  EXPECT_EQ(plyr.insurance, 7);
  EXPECT_TRUE(showed("0421"));

  plyr.insurance = 3;
  keys("N");
  buy_insurance();
  EXPECT_EQ(plyr.insurance, 3);
  EXPECT_TRUE(showed("0422"));
}

// ---- school --------------------------------------------------------------

struct ClassCase {
  const char* name;
  int row;
  float funds;
  float edu;
  std::string input;  // count, hours, answer, key
  // The second draw picks the grade and is needed only when the class is paid for: 0 gives A, 1
  // gives B, 4 gives F.
  std::vector<int> draws;
  // A paid enrolment costs classes times hours, so 4 classes of 3 hours take 12. Failing, being
  // short of money or declining costs 1, and leaving at the count costs nothing.
  int actions_spent;
  float funds_after;
  // A class adds 0.1 whatever the grade: four classes give 0.4 with an F as well as with an A.
  float edu_after;
  std::vector<std::string> must;
  std::vector<std::string> mustnt;
};

class PersonalClassCases : public PersonalTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(PersonalClassCases, Enrol) {
  const ClassCase& c = GetParam();
  plyr.funds = c.funds;
  plyr.education[0] = c.edu;
  keys(c.input);
  draws(c.draws);
  takeclass(c.row);
  EXPECT_EQ(plyr.actions, 100 - c.actions_spent);
  EXPECT_FLOAT_EQ(plyr.funds, c.funds_after);
  EXPECT_FLOAT_EQ(plyr.education[0], c.edu_after);
  for (const std::string& s : c.must) EXPECT_TRUE(contains(s)) << s;
  for (const std::string& s : c.mustnt) EXPECT_FALSE(contains(s)) << s;
}

// Row 0 asks 960 for four classes, so 960 is enough and leaves 0, while 959 gets 0488 in place of
// the question 0480. 0487 depends on the whole part changing: 0.95 to 1.05 passes 1 and shows it,
// 1.05 to 1.15 does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, PersonalClassCases,
    ::testing::Values(
        // Row 4 (apch 1): any count becomes one class; one hour passes.
        ClassCase{"Row4CutToOne", 4, 100, 0, "9\r1\rY ", {0, 0}, 1, 80, 0.1f, {"<0476>", "<0477>20", "<0482>"}, {}},
        ClassCase{"Row4TenHours", 4, 100, 0, "1\r10\rY ", {0, 1}, 10, 80, 0.1f, {"<0481>B", "<0483>"}, {}},
        ClassCase{"Row4ZeroHoursFail", 4, 100, 0, "1\r\r", {0}, 1, 100, 0, {"<0475>"}, {"<0080>"}},
        // Row 0 (apch 4): nine classes buy four; two hours fail, three pass.
        // Rows 1 to 3: one class at each row's price, with the fewest hours
        // that pass.
        ClassCase{"Row1Price", 1, 1000, 0, "1\r2\rY ", {0, 0}, 2, 960, 0.1f, {"<0477>40"}, {"<0475>"}},
        ClassCase{"Row2Price", 2, 1000, 0, "1\r2\rY ", {0, 0}, 2, 950, 0.1f, {"<0477>50"}, {"<0475>"}},
        ClassCase{"Row3Price", 3, 1000, 0, "1\r3\rY ", {0, 0}, 3, 810, 0.1f, {"<0477>190"}, {"<0475>"}},
        ClassCase{"Row0CutToFour", 0, 1000, 0, "9\r3\rY ", {0, 4}, 12, 40, 0.4f,
                  {"<0470>1", "<0474>16", "<0477>960", "<0481>F", "<0486>"}, {"<0475>"}},
        ClassCase{"Row0TwoHoursFail", 0, 1000, 0, "4\r2\r", {0}, 1, 1000, 0, {"<0475>"}, {"<0476>", "<0080>"}},
        ClassCase{"Row0CannotPay", 0, 959, 0, "4\r3\r ", {0}, 1, 959, 0, {"<0488>", "<0080>"}, {"<0480>"}},
        ClassCase{"Row0ExactFunds", 0, 960, 0, "4\r3\rY ", {0, 0}, 12, 0, 0.4f, {"<0481>A"}, {"<0488>"}},
        ClassCase{"Declined", 0, 1000, 0, "4\r3\rN ", {0}, 1, 1000, 0, {"<0480>", "<0080>"}, {"<0481>"}},
        ClassCase{"ZeroCountLeaves", 0, 1000, 0, "0\r", {0}, 0, 1000, 0, {"<0473>"}, {"<0474>", "<0080>"}},
        ClassCase{"EmptyCountLeaves", 2, 1000, 0, "\r", {3}, 0, 1000, 0, {"<0471>3"}, {"<0474>"}},
        // A new whole point of public education is announced.
        ClassCase{"WholePointReached", 4, 100, 0.95f, "1\r1\rY ", {0, 0}, 1, 80, 1.05f, {"<0487>"}, {}},
        ClassCase{"SameWholePoint", 4, 100, 1.05f, "1\r1\rY ", {0, 0}, 1, 80, 1.15f, {}, {"<0487>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The days are shown before the question, so the N does not hide them.
TEST_F(PersonalTest, StudyDaysUseTheActionsPerDay) {
  CONFIG_ACTIONS_PER_DAY = 4;
  plyr.funds = 1000;
  keys("4\r3\rN ");
  draws({0});
  takeclass(0);
  EXPECT_TRUE(contains("<0479>3"));  // 12 hours of 4 a day
}

// After 5, the empty count leaves the class at once. After 6, N declines the hard knocks offer. 0
// leaves with nothing shown but the school menu, 0450.
TEST_F(PersonalTest, SchoolDispatchesClassesAndHardKnocks) {
  keys("5\r");
  draws({0});
  school();
  EXPECT_TRUE(showed("0470"));

  keys("6N");
  draws({0});
  school();
  EXPECT_TRUE(showed("0570"));

  keys("0");
  school();
  EXPECT_EQ(shown(), (Keys{"0450"}));
}

// ---- tutors, hacker, bribe, hard knocks -------------------------------

struct TutorCase {
  const char* name;
  float funds;
  std::string input;
  float funds_after;
  float edu_after;
  int actions_spent;
  std::vector<std::string> must;
};

class PersonalTutorCases : public PersonalTest, public ::testing::WithParamInterface<TutorCase> {};

TEST_P(PersonalTutorCases, Hire) {
  const TutorCase& c = GetParam();
  plyr.funds = c.funds;
  keys(c.input);
  hire_tutor();
  // Floats near 498000 lie 0.03125 apart, so the expected 498000.03 is one step above the round
  // figure; a margin of 0.1 covers that.
  EXPECT_NEAR(plyr.funds, c.funds_after, 0.1);
  EXPECT_FLOAT_EQ(plyr.education[1], c.edu_after);
  EXPECT_EQ(plyr.actions, 100 - c.actions_spent);
  for (const std::string& s : c.must) EXPECT_TRUE(contains(s)) << s;
}

// The charge is ten times the first figure in the offer: 20200 takes 202000 and leaves 798000 of a
// million. A million is enough for tutors 4 and 5 to be out of reach at 999999, and a refusal or a
// declined offer still costs one action.
INSTANTIATE_TEST_SUITE_P(
    Tutors, PersonalTutorCases,
    ::testing::Values(TutorCase{"Five999999", 999999, "5", 999999, 0, 1, {"<0436>"}},
                      TutorCase{"Four999999", 999999, "4", 999999, 0, 1, {"<0437>"}},
                      TutorCase{"FiveMillion", 1000000, "5Y", 498000.03f, 2, 1, {"<0438>50200/50", "<0440>"}},
                      TutorCase{"TwoMillionDeclined", 1000000, "2N", 1000000, 0, 1, {"<0439>10100/100"}},
                      TutorCase{"OneMillion", 1000000, "1Y", 798000, 1, 1, {"<0438>20200/100"}},
                      TutorCase{"NoneChosen", 5000000, "0", 5000000, 0, 0, {"<0435>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The fee shown, 1900, is what the caller must have, not what is taken: 5000 falls to 500. The
// visit costs 10 actions plus the draw, here 10 + 30 = 40.
TEST_F(PersonalTest, HackerFirstVisitLeavesATenthAndTeaches) {
  plyr.funds = 5000;
  keys("Y");
  draws({30});
  visit_hacker();
  EXPECT_FLOAT_EQ(plyr.funds, 500);
  EXPECT_EQ(plyr.actions, 100 - 40);
  EXPECT_FLOAT_EQ(plyr.education[1], 0.2f);
  EXPECT_EQ(plyr.hacktoday, 1);
  EXPECT_TRUE(contains("<0460>1900"));
  EXPECT_TRUE(showed("0463"));
}

TEST_F(PersonalTest, HackerSecondVisitTakesHalfAndTeachesNothing) {
  plyr.funds = 5001;
  plyr.hacktoday = 1;
  plyr.education[1] = 0.2f;
  keys("Y");
  visit_hacker();
  EXPECT_FLOAT_EQ(plyr.funds, 2501);  // the half is cut to 2500
  EXPECT_EQ(plyr.actions, 50);
  EXPECT_FLOAT_EQ(plyr.education[1], 0.2f);
  EXPECT_TRUE(contains("<0462>2500"));
}

// The fee the hacker asks for is what counts, whatever another display left
// in TLong.
struct HackerFee {
  int skill;
  float funds;
  // Set just before the visit to catch a check that reads TLong instead of the fee: 999999 would
  // turn away a caller who has the 1900, and 0 would let in one with 1899.
  int32_t stale_tlong;
  bool served;
};

class PersonalHackerFees : public PersonalTest, public ::testing::WithParamInterface<HackerFee> {};

TEST_P(PersonalHackerFees, FeeShown) {
  const HackerFee& c = GetParam();
  plyr.skill_lev = static_cast<int16_t>(c.skill);
  plyr.funds = c.funds;
  TLong = c.stale_tlong;
  keys("Y");
  draws({0});
  visit_hacker();
  EXPECT_EQ(showed("0461"), !c.served);
  EXPECT_EQ(plyr.hacktoday, c.served ? 1 : 0);
  EXPECT_EQ(plyr.actions, c.served ? 90 : 99);
}

// The fee is 1900 times the level plus one: 1900 at level 0, 5700 at level 2, 19000 at level 9. A
// caller who is turned away loses one action, and one who is served loses 10 with a draw of 0.
INSTANTIATE_TEST_SUITE_P(Fees, PersonalHackerFees,
                         ::testing::Values(HackerFee{0, 1899, 0, false}, HackerFee{0, 1900, 999999, true},
                                           HackerFee{2, 5699, 0, false}, HackerFee{2, 5700, 0, true},
                                           HackerFee{9, 19000, 100000, true}),
                         [](const ::testing::TestParamInfo<HackerFee>& i) {
                           // GoogleTest needs unique names made of letters, digits and
                           // underscores, so level and funds together name the case, as in
                           // Level0Funds1899.
                           return "Level" + std::to_string(i.param.skill) + "Funds" +
                                  std::to_string(static_cast<long>(i.param.funds));
                         });

TEST_F(PersonalTest, HackerDeclinedCostsNothing) {
  keys("N");
  visit_hacker();
  EXPECT_EQ(plyr.actions, 100);
  EXPECT_TRUE(showed("0464"));
}

struct BribeCase {
  const char* name;
  float edu;
  float funds;
  std::string input;
  float funds_after;
  float edu_after;
  std::vector<std::string> texts;  // after the offer
};

class PersonalBribeCases : public PersonalTest, public ::testing::WithParamInterface<BribeCase> {};

TEST_P(PersonalBribeCases, Pay) {
  const BribeCase& c = GetParam();
  plyr.education[1] = c.edu;
  plyr.funds = c.funds;
  keys(c.input);
  bribe();
  EXPECT_FLOAT_EQ(plyr.funds, c.funds_after);
  EXPECT_FLOAT_EQ(plyr.education[1], c.edu_after);
  EXPECT_EQ(plyr.actions, 99);
  // The first text is the offer itself, which is dropped before comparing; bribe() must have shown
  // at least that one.
  std::vector<std::string> k = shown();
  EXPECT_EQ(std::vector<std::string>(k.begin() + 1, k.end()), c.texts);
}

// The least bribe that works is 1000 times the education, so 2.5 needs 2500, and with no education
// an empty amount passes as 0. A sum above the caller's funds is refused before 0552 and nothing
// is taken, while one that is too small is lost.
INSTANTIATE_TEST_SUITE_P(
    Bribes, PersonalBribeCases,
    ::testing::Values(
        BribeCase{"ZeroIsAValidBribe", 0, 100, "Y\r ", 100, 0.1f, {"0551", "0552", "0554", "0080"}},
        BribeCase{"AllTheMoney", 0, 100, "Y100\r ", 0, 0.1f, {"0551", "0552", "0554", "0080"}},
        BribeCase{"MoreThanFunds", 0, 100, "Y101\r ", 100, 0, {"0551", "0553", "0080"}},
        BribeCase{"TooSmallIsLost", 2.5f, 5000, "Y2499\r ", 2501, 2.5f, {"0551", "0552", "0553", "0080"}},
        BribeCase{"ThousandTimesIsEnough", 2.5f, 5000, "Y2500\r ", 2500, 2.6f, {"0551", "0552", "0554", "0080"}},
        BribeCase{"Declined", 0, 100, "N ", 100, 0, {"0080"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cost is 100 plus the draw: 100 + 50 = 150 takes 20 actions to -130. Declining the second
// offer changes nothing.
TEST_F(PersonalTest, HardKnocksCostsItsActionsEvenIntoDebt) {
  plyr.actions = 20;
  keys("Y");
  draws({50});
  hardknocks();
  EXPECT_TRUE(contains("<0570>150"));
  EXPECT_EQ(plyr.actions, 20 - 150);
  EXPECT_FLOAT_EQ(plyr.education[1], 1.0f);

  keys("N");
  draws({0});
  hardknocks();
  EXPECT_TRUE(contains("<0570>100"));
  EXPECT_EQ(plyr.actions, -130);
  EXPECT_FLOAT_EQ(plyr.education[1], 1.0f);
}

// ---- security ----------------------------------------------------------

struct SecurityCase {
  const char* name;
  bool alarm;
  int callid;
  float funds;
  std::string answer;
  std::string offer;  // the figure the offer shows
  float funds_after;
  int security_after;
  int actions_spent;
  std::string result;
};

class PersonalSecurityCases : public PersonalTest, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(PersonalSecurityCases, Buy) {
  const SecurityCase& c = GetParam();
  // Starting at 3 shows that a purchase adds one level instead of setting a fixed one.
  plyr.security = 3;
  plyr.callid = static_cast<int16_t>(c.callid);
  plyr.funds = c.funds;
  keys(c.answer);
  c.alarm ? buy_alarm() : buy_security();
  EXPECT_TRUE(contains(c.offer)) << c.offer;
  EXPECT_FLOAT_EQ(plyr.funds, c.funds_after);
  EXPECT_EQ(plyr.security, c.security_after);
  EXPECT_EQ(plyr.actions, 100 - c.actions_spent);
  EXPECT_TRUE(showed(c.result)) << c.result;
}

// Security costs 10 actions and an alarm 1; being short or declining costs none. The alarm's offer
// moves with callid, 10 for 0 and 11 for 1.
INSTANTIATE_TEST_SUITE_P(
    Levels, PersonalSecurityCases,
    ::testing::Values(SecurityCase{"Security400", false, 0, 400, "Y", "<0541>400", 0, 4, 10, "0543"},
                      SecurityCase{"SecurityShort", false, 0, 399, "Y", "<0541>400", 399, 3, 0, "0542"},
                      SecurityCase{"SecurityDeclined", false, 0, 1000, "N", "<0541>400", 1000, 3, 0, "0544"},
                      SecurityCase{"AlarmShort", true, 1, 12, "Y", "<0545>11", 12, 3, 0, "0546"},
                      SecurityCase{"AlarmAtThirteen", true, 0, 13, "Y", "<0545>10", -1, 4, 1, "0547"},
                      SecurityCase{"AlarmDeclined", true, 0, 100, "N", "<0545>10", 100, 3, 0, "0548"}),
    [](const auto& info) { return std::string(info.param.name); });

// 0540 comes back after the purchase and after the declined alarm, so it shows three times before
// Q ends the loop.
TEST_F(PersonalTest, SecurityMenuRepeatsUntilQ) {
  plyr.funds = 1000;
  keys("BYCNQ");
  security_menu();
  EXPECT_EQ(shown(), (Keys{"0540", "0541", "0543", "0540", "0545", "0548", "0540"}));
  EXPECT_EQ(plyr.security, 1);
}

// ---- a visit through the main menu ---------------------------------------

TEST_F(PersonalTest, ClassThroughTheMainMenu) {
  plyr.funds = 100;
  // The literals join into one string; the split sets the menu keys apart from the class's own
  // answers. One class of two hours takes 2 actions, and the last Q reaches the personal menu,
  // which closes with 0412.
  keys("LT5" "1\r2\rY " "Q");
  draws({0, 0});
  menu_command('P');
  EXPECT_FLOAT_EQ(plyr.funds, 80);
  EXPECT_FLOAT_EQ(plyr.education[0], 0.1f);
  EXPECT_EQ(plyr.actions, 98);
  EXPECT_TRUE(showed("0412"));
}

}  // namespace
