// Word wrap over coloured text: where a line breaks, what the rest is
// indented by, and that colours and line breaks survive.
#include "text/wrap.h"

#include <gtest/gtest.h>

namespace {

// Each row is wrapped once for the exact text and again for its width, so a row passes only if no
// line outgrows the limit.
TEST(WrapScreen, BreaksAtAWordIndentsTheRestAndKeepsColours) {
  struct Case {
    const char* name;
    std::string in;
    int width;
    std::string out;
  } cases[] = {
      {"Fits", "  short line", 20, "  short line"},
      {"AtTheLastBlank", "one two three four", 10, "one two\r\n  three\r\n  four"},
      {"IndentFollowsTheLine", "  ab cd ef gh", 8, "  ab cd\r\n    ef\r\n    gh"},
      {"ColoursTakeNoColumn", "\x1b[1;37mabc \x1b[0;32mdef", 7, "\x1b[1;37mabc \x1b[0;32mdef"},
      {"ColourCarriesOver", "\x1b[1;37mabc def", 5, "\x1b[1;37mabc\r\n  def"},
      {"LongWordIsCut", "abcdefghij", 4, "abcd\r\n  ef\r\n  gh\r\n  ij"},
      {"BreaksStay", "ab\r\ncd ef\ngh", 4, "ab\r\ncd\r\n  ef\r\ngh"},
  };
  // A broken line's rest is indented two columns past the line's own indent. In LongWordIsCut,
  // width 4 takes "abcd", then the indent leaves room for two letters a line.
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_screen(c.in, c.width), c.out) << c.name;
    EXPECT_LE(screen_width_of(wrap_screen(c.in, c.width)), c.width) << c.name;
  }
}

TEST(WrapScreen, WidthCountsWhatATerminalShows) {
  EXPECT_EQ(screen_width_of("\x1b[1;37mabc\x1b[0m"), 3);
  // The cursor reaches 4, steps back to 2, and " x" brings it to 4 again.
  EXPECT_EQ(screen_width_of("\n\rabcd\b\b x"), 4) << "a carriage return and backspaces move back";
  // The widest line counts, not the sum: 6, not 8.
  EXPECT_EQ(screen_width_of("ab\r\nabcdef\r\n"), 6);
  EXPECT_EQ(screen_width_of("\xdb\xdb\xb0"), 3) << "a CP437 byte is one column";
}

}  // namespace
