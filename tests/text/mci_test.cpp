// Substitution codes: every code's value, the order of expansion, limits.
#include <cstring>

#include "door/od.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "support/harness.h"
#include "text/text.h"

namespace {

// Two records with different names, so a code that reads the wrong one fails: the names behind "|"
// codes come from othr and those behind "~" codes from plyr. Rows and tests that set nothing
// themselves, such as |BN giving "Other Board", rest on these values.
class MciTest : public GameTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, so that both records are assigned on top of whatever state it
    // leaves.
    GameTest::SetUp();
    othr = make_player("Other One", "Other Board", "Oth");
    plyr = make_player("Me Myself", "My Board", "Me");
  }
};

// One row of the table: the text given to mci, the state it needs and the exact result. The same
// code may have several rows, one for each branch of its value.
struct CodeCase {
  const char* code;
  // A plain function pointer, so a row's lambda can capture nothing and can only change globals.
  // Null means that the state after SetUp is enough.
  void (*setup)();
  // Compared as a whole string, so padding and rounding count: inum2 = 7 must give "  7", and
  // funds of 1234.6 must give "1235".
  const char* shown;
};

// The test framework builds a new fixture for each row, so MciTest::SetUp assigns both records
// again and no row sees another row's changes to them.
class CodeCases : public MciTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(CodeCases, Shows) {
  const CodeCase& c = GetParam();
  // Has to run between SetUp and mci: before SetUp its changes to the records would be
  // overwritten, and after mci they would come too late to be shown.
  if (c.setup) c.setup();
  EXPECT_STREQ(mci(c.code), c.shown) << c.code;
}

// Every code once; values chosen so that signed and unsigned forms differ.
INSTANTIATE_TEST_SUITE_P(
    AllCodes, CodeCases,
    ::testing::Values(
        CodeCase{"|AC", [] { othr.actions = -3; }, "-3"},
        CodeCase{"|AU", [] { othr.funds = 1234.6f; }, "1235"},
        CodeCase{"|BN", nullptr, "Other Board"},
        CodeCase{"|BS", [] { othr.bbs_sw = 3; }, "WildeKat!"},
        CodeCase{"|CI", [] { othr.callid = 0; }, "None"},
        CodeCase{"|CI", [] { othr.callid = 1; }, "Level 1"},
        CodeCase{"|CU", [] { othr.cpu = 2; }, "25MHz 386 with 4meg RAM"},
        CodeCase{"|EA", [] { othr.employee_actions = 7; }, "7"},
        CodeCase{"|EM", [] { othr.employees = -1; }, "65535"},
        CodeCase{"|EX", [] { othr.skill_lev = 8; }, "Fountain Of Modem Knowledge"},
        CodeCase{"|HD", [] { othr.hd_size = 7; }, "Raid"},
        CodeCase{"|IS", [] { othr.insurance = 5; }, "5"},
        CodeCase{"|LI", [] { othr.bbs_sw = 10; }, "99999"},
        CodeCase{"|MA", [] { othr.mspeed.low = 4; }, "4"},
        CodeCase{"|MB", [] { othr.mspeed.high = 5; }, "5"},
        CodeCase{"|MC", [] { othr.mspeed.digital = 6; }, "6"},
        CodeCase{"|MN", [] { inum = 9; }, "28.8kbps v.Fast"},
        CodeCase{"|MO", [] { inum = 3; }, "550"},
        CodeCase{"|MP", [] { inum = 7; }, "25MHz 486 with 8meg RAM"},
        CodeCase{"|MW", [] { othr.msgs_waiting = 12; }, "12"},
        CodeCase{"|P1", [] { othr.education[0] = 0; }, "No"},
        CodeCase{"|P1", [] { othr.education[0] = 2.6f; }, "Level 3"},
        CodeCase{"|P2", [] { othr.education[1] = 4.2f; }, "Level 4"},
        CodeCase{"|PD", [] { othr.pacbell_broke = 2; }, "2"},
        CodeCase{"|PI", [] { othr.pacbell_installed = 3; }, "3"},
        CodeCase{"|PO", [] { othr.pacbell_ordered = 4; }, "4"},
        CodeCase{"|RN", nullptr, "Other One"},
        CodeCase{"|SA", nullptr, "Oth"},
        CodeCase{"|S1", [] { othr.security = 3; }, "3"},
        CodeCase{"|S2", [] { othr.callid = 1; }, "1"},
        CodeCase{"|SN", [] { othr.skore_now = 70000; }, "70000"},
        CodeCase{"|SB", [] { othr.skore_before = 4000000000u; }, "4000000000"},
        CodeCase{"|UF", [] { othr.users_f = 11; }, "11"},
        CodeCase{"|UP", [] { othr.users_p = 22; }, "22"},
        CodeCase{"|UU", [] { othr.bbs_sw = 4; othr.mspeed = {3, 2, 1}; }, "10"},
        CodeCase{"~AC", [] { plyr.actions = -5; }, "-5"},
        CodeCase{"~AU", [] { plyr.funds = 99.4f; }, "99"},
        CodeCase{"~BN", nullptr, "My Board"},
        CodeCase{"~BS", [] { plyr.bbs_sw = 9; }, "Compu$erv"},
        CodeCase{"~CR", nullptr, "\n\r"},
        CodeCase{"~CU", [] { plyr.cpu = 10; }, "Mega'puter"},
        CodeCase{"~EA", [] { plyr.employee_actions = 245; }, "245"},
        CodeCase{"~EC", [] { plyr.employees = 20; }, "40000"},
        CodeCase{"~EM", [] { plyr.employees = -1; }, "-1"},
        CodeCase{"~EP", [] { plyr.mspeed = {150, 60, 40}; }, "6000"},
        CodeCase{"~HD", [] { plyr.hd_size = 1; }, "100meg 29ms"},
        CodeCase{"~HT", [] { plyr.hd_size = 5; }, "300"},
        CodeCase{"~HT", [] { plyr.hd_size = 6; }, "300"},
        CodeCase{"~IN", [] { inum = -1; }, "65535"},
        CodeCase{"~IS", [] { plyr.insurance = 7; }, "7"},
        CodeCase{"~I2", [] { inum2 = 7; }, "  7"},
        CodeCase{"~LG", [] { LG = 'C'; }, "C"},
        CodeCase{"~LG", nullptr, ""},  // nothing has set it yet: the char is 0
        CodeCase{"~MA", [] { plyr.mspeed.low = -2; }, "-2"},
        CodeCase{"~MB", [] { plyr.mspeed.high = 8; }, "8"},
        CodeCase{"~MC", [] { plyr.mspeed.digital = 9; }, "9"},
        CodeCase{"~MW", [] { plyr.msgs_waiting = 40; }, "40"},
        CodeCase{"~PB", [] { plyr.pacbell_installed = 4; plyr.callid = 0; }, "200"},
        CodeCase{"~PB", [] { plyr.pacbell_installed = 3; plyr.pacbell_ordered = 2; plyr.callid = 1; }, "109"},
        CodeCase{"~PC", [] { plyr.pacbell_installed = 0; }, "35"},
        CodeCase{"~PC", [] { plyr.pacbell_installed = 1; }, "70"},
        CodeCase{"~PC", [] { plyr.pacbell_installed = 2; }, "35"},
        CodeCase{"~PD", [] { plyr.pacbell_broke = 1; }, "1"},
        CodeCase{"~PI", [] { plyr.pacbell_installed = 6; }, "6"},
        CodeCase{"~PL", [] { plyr.callid = 0; }, "Not Installed"},
        CodeCase{"~PL", [] { plyr.callid = 1; }, "Installed"},
        CodeCase{"~PM", [] { plyr.pacbell_installed = 3; }, "20"},
        CodeCase{"~PM", [] { plyr.pacbell_installed = 4; }, "50"},
        CodeCase{"~PO", [] { plyr.pacbell_ordered = 2; }, "2"},
        CodeCase{"~PT", [] { plyr.pacbell_installed = 3; }, "Basic"},
        CodeCase{"~PT", [] { plyr.pacbell_installed = 4; }, "Commercial"},
        CodeCase{"~SA", nullptr, "Me"},
        CodeCase{"~SY", nullptr, "Test BBS"},
        CodeCase{"~TF", [] { TFloat = 50200.4f; }, "50200"},
        CodeCase{"~TL", [] { TLong = 0; }, "0"},
        CodeCase{"~TL", [] { TLong = -5; }, "0"},
        CodeCase{"~TL", [] { TLong = 123456; }, "123456"},
        CodeCase{"~TS", [] { set_TS("virus name"); }, "virus name"},
        CodeCase{"~TS", [] { set_TS("The Fifty-Nine Character Virus Name That Nobody Can Type Now"); },
                 "The Fifty-Nine Character Virus Name That Nobody Can Type Now"},
        CodeCase{"~UF", [] { plyr.users_f = 13; }, "13"},
        CodeCase{"~UP", [] { plyr.users_p = 14; }, "14"}),
    // "Bar_AC_0", "Tilde_UP_79": the code and its place in the list.
    [](const ::testing::TestParamInfo<CodeCase>& i) {
      // Test names may hold only letters, digits and underscores, so the lead character is turned
      // into a word and code + 1 skips it. The index keeps repeated codes apart: the two |CI rows
      // become Bar_CI_4 and Bar_CI_5.
      return std::string(i.param.code[0] == '|' ? "Bar_" : "Tilde_") + (i.param.code + 1) + "_" +
             std::to_string(i.index);
    });

// A debt shows "-$130" wherever a text puts "$" before the figure.
TEST_F(MciTest, NegativeMoneyPutsTheSignBeforeTheDollar) {
  plyr.funds = -130.0f;
  // Rounds to -5, so the sign has to move for a rounded figure too.
  othr.funds = -5.4f;
  // The sign moves only where "$" stands directly before the code; "owed ~AU" has none and keeps
  // the plain -130.
  EXPECT_STREQ(mci("Funds: $~AU, theirs $|AU, owed ~AU"), "Funds: -$130, theirs -$5, owed -130");
  plyr.funds = 130.0f;
  EXPECT_STREQ(mci("$~AU"), "$130");
}

TEST_F(MciTest, TextWithoutCodesIsUnchangedButCarets) {
  // Codes are matched by case, so ~cr and |ac stay, as does |ZZ, which is no code. The caret is
  // the one character that changes: it becomes a blank.
  EXPECT_STREQ(mci("plain ~text | here^now ~cr |ac |ZZ"), "plain ~text | here now ~cr |ac |ZZ");
}

TEST_F(MciTest, EveryOccurrenceIsReplaced) {
  othr.actions = 42;
  EXPECT_STREQ(mci("|AC,|AC,|AC"), "42,42,42");
}

TEST_F(MciTest, InsertedValuesSeeOnlyLaterCodes) {
  set_record_string(othr.bbsname, "a~CRb|ACc^d");
  othr.actions = 9;
  // ~CR comes after |BN and is expanded; |AC comes before and stays; a
  // caret from a value stays a caret.
  EXPECT_STREQ(mci("|BN"), "a\n\rb|ACc^d");
  // The same rule seen from a "~" code: the |BN inside the value stays because the "|" codes had
  // their turn before ~BN, while ~CR is still to come.
  set_record_string(plyr.bbsname, "x|BNy~CR");
  EXPECT_STREQ(mci("~BN"), "x|BNy\n\r");
}

// A value may finish a code that the text began: it is expanded like any
// code after the value's own.
TEST_F(MciTest, CodeMadeAtAValuesEdgeIsExpanded) {
  set_record_string(othr.bbsname, "SA");
  set_record_string(plyr.sysopname, "Sam");
  // |BN goes first and leaves "~SA!", which the later ~SA then turns into "Sam!".
  EXPECT_STREQ(mci("~|BN!"), "Sam!");
}

// A text of more tildes and bars than the codes it holds are looked up
// by: its codes are still found, wherever they are.
TEST_F(MciTest, CodesAmongManyLeadsAreFound) {
  othr.actions = 7;
  set_record_string(plyr.sysopname, "Sam");
  const std::string leads(100, '~');
  // The hundredth tilde stands right before |AC and must not hide it; all hundred tildes remain in
  // the result.
  EXPECT_EQ(std::string(mci((leads + "|AC ~SA").c_str())), leads + "7 Sam");
  // The other way round: one code comes before the run, and the last of 101 bars is the lead of
  // |AC, so exactly 100 bars are left.
  EXPECT_EQ(std::string(mci(("~SA " + std::string(100, '|') + "|AC").c_str())), "Sam " + std::string(100, '|') + "7");
}

TEST_F(MciTest, ValueHoldingItsOwnCodeEnds) {
  // The value holds its own code twice, so searching the inserted text again would make it grow
  // with each replacement. The search has to go on behind the value.
  set_record_string(plyr.bbsname, "~BN~BN");
  EXPECT_STREQ(mci("[~BN]"), "[~BN~BN]");
  // Here the value equals the code. Both places are replaced by the same three characters, and the
  // call must still return.
  set_record_string(othr.sysopname, "|SA");
  EXPECT_STREQ(mci("|SA|SA"), "|SA|SA");
}

TEST_F(MciTest, RefusedReplacementStaysAndExpansionGoesOn) {
  // 494 characters; each ~SY adds five ("Test BBS"): the first makes 499
  // and fits, the next ones would pass 499 and stay as typed, while a later
  // code that fits is still replaced.
  std::string text(482, 'x');
  text += "~SY~SY~SY~UF";
  plyr.users_f = 7;
  std::string out = mci(text.c_str());
  // The last code shortens the text: ~UF becomes "7", two characters fewer, so 499 goes down to
  // 497. A refusal therefore must not end the expansion.
  EXPECT_EQ(out, std::string(482, 'x') + "Test BBS~SY~SY7");
  EXPECT_LE(out.size(), 499u);
}

TEST_F(MciTest, CodesPastTheLimitStayAsTyped) {
  // A formatted text may hold 511 characters; a code that starts beyond the
  // 499th can never be replaced, and neither can a caret there.
  std::string text = std::string(508, 'x') + "~SY";
  EXPECT_EQ(std::string(mci(text.c_str())), text);
  // Again 511 characters: carets at offsets 505, 506 and 510 and the code at 507, so each of them
  // lies past the limit.
  text = std::string(505, 'x') + "^^~SY^";
  EXPECT_EQ(std::string(mci(text.c_str())), text);
}

// Indexes below and above the tables must not read outside them. The brackets in the text make an
// empty value visible and show which code gave it.
TEST_F(MciTest, OutOfTableIndexesShowEmptyOrZero) {
  othr.cpu = 300;
  othr.bbs_sw = -4;
  othr.hd_size = 25;
  othr.skill_lev = 12;
  plyr.hd_size = -1;
  // One bad index, three results: |MN is empty, |MO is 0, and |MP falls back to the name of a
  // machine instead of an empty text.
  inum = 55;
  EXPECT_STREQ(mci("[|CU][|BS][|LI][|HD][|EX][|MN][|MO][|MP][~HT]"), "[][][0][][][][0][8MHz XT clone with 512k][0]");
}

TEST_F(MciTest, HugeEducationIsCutToTheValueBuffer) {
  // Close to the largest float: written out it has 39 digits, which with "Level " makes 45
  // characters, more than the 40 allowed below. Only the start and the length are checked, not the
  // digits kept.
  othr.education[0] = 3.0e38f;
  std::string out = mci("|P1");
  EXPECT_EQ(out.substr(0, 6), "Level ");
  EXPECT_LE(out.size(), 40u);
}

// Three results to tell apart: the buffer itself when the search text is absent, a pointer just
// behind the inserted text after a replacement, and null when the result would not fit.
TEST_F(MciTest, StrreplFits) {
  char buf[16] = "abcXdef";
  EXPECT_EQ(strrepl(buf, 16, "Q", "zz"), buf);
  char* after = strrepl(buf, 16, "X", "123");
  EXPECT_STREQ(buf, "abc123def");
  // Three characters of "abc" and three of "123": a caller that goes on from here does not search
  // the inserted text again.
  EXPECT_EQ(after, buf + 6);
  // The result would have 11 characters and needs 12 bytes with its terminator, so a size of 10 is
  // refused and the buffer must stay as it was.
  EXPECT_EQ(strrepl(buf, 10, "123", "12345"), nullptr);
  EXPECT_STREQ(buf, "abc123def");
  // Twelve bytes are exactly enough, which shows that the size counts the terminator.
  EXPECT_NE(strrepl(buf, 12, "123", "12345"), nullptr);
  EXPECT_STREQ(buf, "abc12345def");
}

}  // namespace
