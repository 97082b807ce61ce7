// text.dat lookups, the display path and the standard prompts.
#include <cstring>

#include "door/od.h"
#include "world/globals.h"
#include "support/harness.h"
#include "text/text.h"

namespace {

// Follows a text from text.dat to the screen. text() prints every line under a key with its codes
// expanded, gettext() copies the first such line raw into a buffer, and runmci() formats and
// expands a text given in the call. The prompts print a keyed text and then wait for a key. The
// tests write text.dat before the call, and some rewrite it between calls and expect the new
// content, so a lookup must not rest on an earlier read.
class TextDbTest : public GameTest {};

struct TextCase {
  const char* name;
  // The whole content of text.dat for the case, line ends included.
  std::string file;
  const char* key;
  std::string shown;
};

class TextCases : public TextDbTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextCases, Shows) {
  const TextCase& c = GetParam();
  write_file("text.dat", c.file);
  text(c.key);
  // The whole output is compared, so a stray line break or a line under another key fails the case
  // too.
  EXPECT_EQ(output(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TextCases,
    ::testing::Values(
        TextCase{"TwoLinesBackToBack", "0050 one \n0050 two\n", "0050", "one two"},
        TextCase{"BreakComesOnlyFromCR", "0050 one~CR\n0050 two\n", "0050", "one\n\rtwo"},
        TextCase{"KeyAndSeparatorOnly", "0050 \n", "0050", ""},
        TextCase{"FifthCharacterDropped", "0050Hello\n", "0050", "ello"},
        TextCase{"FiveDigitsMatchFourCharacterKey", "00501 word\n", "0050", " word"},
        TextCase{"LastLineWithoutLineEnd", "0001 a\n0050 last", "0050", "last"},
        TextCase{"CrLfIsOneLineEnd", "0050 dos line\r\n0051 x\r\n", "0050", "dos line"},
        TextCase{"PercentPercentIsPercent", "0050 100%% sure\n", "0050", "100% sure"},
        TextCase{"LoneConversionShownAsTyped", "0050 %s %d %n %\n", "0050", "%s %d %n %"},
        TextCase{"KeyMatchIgnoresCase", "abCD text\n", "ABcd", "text"},
        TextCase{"OtherLinesIgnored", "# comment\n\n0051 no\n0050 yes\n", "0050", "yes"},
        TextCase{"MissingKeyShowsNothing", "0051 no\n", "0050", ""},
        TextCase{"ShortKeyedLineShowsNothing", "0050\n", "0050", ""},
        TextCase{"CaretIsBlank", "0050 a^b\n", "0050", "a b"},
        // A text file ends at Ctrl-Z, as DOS editors leave it.
        TextCase{"CtrlZEndsTheFile", "0050 one\n\x1a\n0050 two\n", "0050", "one"},
        TextCase{"CtrlZWithinALine", "0050 one\x1a two\n0050 three\n", "0050", "one"},
        TextCase{"CtrlZAfterCrLf", "0050 one\r\n\x1a\r\n0050 two\r\n", "0050", "one"},
        // A text.dat from before the door added a key: its built-in English.
        TextCase{"DoorKeyMissingShowsBuiltIn", "0001 a\n", "0951",
                 "\n\r\x1b[1;31mYour staff has run out of work for now, so you pitch in yourself (1 action)."},
        TextCase{"DoorKeyOfSeveralLinesShowsAll", "0001 a\n", "0970",
                 "\n\r\n\r\x1b[1;37m  League : the boards of every BBS\n\r\x1b[0;34m" + std::string(78, '\xc4') +
                     "\n\r\x1b[1;30m   #  Board                          BBS                      Score\n\r"},
        TextCase{"SysopsWordingOfDoorKeyWins", "0951 mine\n", "0951", "mine"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextDbTest, OverlongLineSplitsIntoPiecesOf160) {
  // 160 characters make the keyed piece; the rest is a line of its own and
  // shows only because it too begins with the key.
  std::string body(155, 'x');
  // The key and its separator take 5 characters, so the 155 of the body fill the first piece of
  // 160 exactly and this tail starts the next one.
  std::string tail = "0050 tail";
  write_file("text.dat", "0050 " + body + tail + "\n");
  text("0050");
  EXPECT_EQ(output(), body + "tail");

  // Output adds up over calls, so it is emptied before the second file is tried.
  clear_output();
  write_file("text.dat", "0050 " + body + "zzzz tail\n");
  text("0050");
  EXPECT_EQ(output(), body);
}

TEST_F(TextDbTest, LineOf159CharactersIsReadWholeWithEitherLineEnd) {
  // With the key and separator this makes 159 characters. The line after it shows that neither
  // line end is left over to be read as a line of its own.
  std::string body(154, 'y');
  for (const char* end : {"\n", "\r\n"}) {
    write_file("text.dat", "0050 " + body + end + "0050 next" + end);
    clear_output();
    text("0050");
    EXPECT_EQ(output(), body + "next") << "line end " << (end[0] == '\r' ? "CRLF" : "LF");
  }
}

TEST_F(TextDbTest, MissingFileShowsMessageAtEveryCall) {
  text("0050");
  text("0050");
  const std::string msg = "\n\rUnable to open text.dat\n\r\n\r";
  // The message comes once per call, with nothing remembered from the first failure.
  EXPECT_EQ(output(), msg + msg);
}

TEST_F(TextDbTest, GettextTakesFirstLineUnexpanded) {
  write_file("text.dat", "0895 .~CR %% first\n0895 second\n");
  char buf[161] = "";
  gettext("0895", buf);
  // The ~CR and the doubled percent sign arrive as they stand in the file. Expanding them is left
  // to whoever prints the text.
  EXPECT_STREQ(buf, ".~CR %% first");
  EXPECT_EQ(output(), "");
}

TEST_F(TextDbTest, GettextStopsAtCtrlZ) {
  // The literal is split because a hex escape takes in all hex digits that follow, so "\x1a0895"
  // would be read as one character.
  write_file("text.dat", "0001 a\n\x1a" "0895 hidden\n");
  char buf[161] = "untouched";
  gettext("0895", buf);
  EXPECT_STREQ(buf, "untouched");
  write_file("text.dat", "0895 -\x1a\n");
  gettext("0895", buf);
  // Text before the Ctrl-Z on the same line still counts.
  EXPECT_STREQ(buf, "-");
}

TEST_F(TextDbTest, GettextFallsBackOnDoorKeys) {
  write_file("text.dat", "0001 a\n");
  char buf[161] = "untouched";
  gettext("0976", buf);
  // The built-in text comes unexpanded too, just like a line from the file.
  EXPECT_STREQ(buf, "\x1b[0;32m~CR");
}

TEST_F(TextDbTest, GettextWithoutKeyOrFile) {
  write_file("text.dat", "0001 a\n0002 b\n");
  char buf[161] = "untouched";
  gettext("0895", buf);
  EXPECT_STREQ(buf, "untouched");

  std::remove("text.dat");
  // Set again so that the second half shows by itself that a missing file leaves the buffer alone.
  std::strcpy(buf, "untouched");
  gettext("0895", buf);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_NE(output().find("Unable to open text.dat"), std::string::npos);
}

TEST_F(TextDbTest, CodeInsertedByValueIsExpandedButPercentIsNot) {
  write_file("text.dat", "0050 [%s]\n");
  set_record_string(othr.bbsname, "50% ~CR off");
  // The call formats first and expands codes afterwards. The percent sign in the name arrives
  // after formatting and stays as it is, while ~CR still becomes a line break.
  runmci("|BN %s", "100%");
  EXPECT_EQ(output(), "50% \n\r off 100%");
}

struct PromptCase {
  const char* name;
  // Selects yesno() with key 0081 or noyes() with key 0082, and with it what Enter answers.
  bool default_yes;
  std::string keys;
  char answer;
};

class PromptCases : public TextDbTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptCases, Answer) {
  const PromptCase& c = GetParam();
  write_file("text.dat", "0081 [Y/n]\n0082 [y/N]\n");
  keys(c.keys);
  EXPECT_EQ(c.default_yes ? yesno() : noyes(), c.answer);
  // Only the prompt is in the output, so the keys pressed are not echoed, ignored ones included.
  EXPECT_EQ(output(), c.default_yes ? "[Y/n]" : "[y/N]");
}

INSTANTIATE_TEST_SUITE_P(
    YesNo, PromptCases,
    ::testing::Values(PromptCase{"EnterIsYes", true, "\r", 'Y'}, PromptCase{"EnterIsNo", false, "\r", 'N'},
                      PromptCase{"LowerY", true, "y", 'Y'}, PromptCase{"LowerN", true, "n", 'N'},
                      PromptCase{"OtherKeysIgnored", false, "xq7y", 'Y'},
                      PromptCase{"BareLineFeedIsEnter", false, "\n", 'N'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextDbTest, PromptWithoutTextFileStillWaits) {
  // The z is passed over, so the prompt still insists on a valid answer when it has no text to
  // show.
  keys("zY");
  EXPECT_EQ(yesno(), 'Y');
  EXPECT_EQ(output(), "\n\rUnable to open text.dat\n\r\n\r");
}

TEST_F(TextDbTest, PawsShowsPromptAndTakesOneKey) {
  write_file("text.dat", "0080 [more]\n");
  keys("ab");
  paws();
  // The b is still waiting, which shows that the pause took the a and nothing more.
  EXPECT_EQ(od_get_key(true), 'b');
  EXPECT_EQ(output(), "[more]");
}

}  // namespace
