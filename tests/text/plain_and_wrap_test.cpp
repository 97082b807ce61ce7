// A value put in as it stands (a name from another BBS) and the word wrap
// of long lines: the codes and the bytes the texts hold are left alone.
#include <string>
#include <vector>

#include "support/harness.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/globals.h"

namespace {

class PlainTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    plyr = make_player("Me Myself", "My Board", "Me");
    plyr.users_f = 7;
  }
};

TEST_F(PlainTest, APlainValueStartsNoCodeAndAnOrdinaryOneStillDoes) {
  set_TS_plain("~UF|BN~");
  EXPECT_STREQ(mci("[~TS]~UF"), "[~UF|BN~]7") << "the text's own code still expands";
  EXPECT_STREQ(mci("~~TSUF"), "~~UF|BN~UF") << "no code across the value's edge";
  set_TS("~UF");
  EXPECT_STREQ(mci("[~TS]"), "[7]") << "set_TS makes TS ordinary again";
}

// The bytes that once stood in for a plain value's '~' and '|' are
// ordinary bytes of a text or a name.
TEST_F(PlainTest, ControlBytesOfATextStayWhatTheyAre) {
  EXPECT_STREQ(mci("a\x1c"
                   "b\x1d"
                   "c"),
               "a\x1c"
               "b\x1d"
               "c");
  set_TS_plain("x\x1dy");
  EXPECT_STREQ(mci("~TS"), "x\x1dy");
}

TEST(WrapLines, BreaksAtAWordWithinTheWidthAndIndentsTheRest) {
  const struct {
    std::string line;
    int width;
    std::vector<std::string> want;
  } cases[] = {
      {"short line", 79, {"short line"}},
      {"", 79, {""}},
      {"aaa bbb ccc", 7, {"aaa bbb", "  ccc"}},
      {"aaa bbbb ccc", 7, {"aaa", "  bbbb", "  ccc"}},
      {"  lead aaa bbb", 10, {"  lead aaa", "    bbb"}},
      {"abcdefghijk", 5, {"abcde", "  fgh", "  ijk"}},
      {"\x1b[1;37maaa\x1b[0;32m bbb ccc", 7, {"\x1b[1;37maaa\x1b[0;32m bbb", "  ccc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(wrap_lines(c.line, c.width), c.want);
  }
}

// The sysop's announcement of 70 characters, in its news line, fits the
// screen and loses no word.
TEST_F(PlainTest, ALongestAnnouncementFitsTheScreen) {
  std::string said = "Free T-shirts for every caller who posts in the Torval III forum today";
  ASSERT_EQ(said.size(), 70u);
  std::string line = "\x1b[1;33m  The sysop says: \x1b[1;37m" + said;
  std::vector<std::string> lines = wrap_lines(line);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& l : lines) EXPECT_LE(screen_width_of(l), SCREEN_WIDTH);
  EXPECT_EQ(lines[1].substr(0, 4), "    ") << "indented past the item's own two blanks";
  EXPECT_EQ(lines[0] + " " + lines[1].substr(4), line) << "broken at a blank, nothing lost";
}

}  // namespace
