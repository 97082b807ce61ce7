// The line editor at its edges: rub-out with DEL, the echo when a word
// wraps, a blank or a word as long as the line at the wrap, keys it never
// echoes, the last line, and what a UTF-8 caller types into it.
#include "door/lineedit.h"

#include <string>
#include <vector>

#include "door/od.h"
#include "support/harness.h"

namespace {

using Lines = std::vector<std::string>;

// The widest line the editor takes: its prompt and the line fit 79 columns.
constexpr int kWidth = 75;

class LineEditTest : public GameTest {
 protected:
  EditResult edit(const std::string& script, int max_lines = 40) {
    keys(script);
    return od_edit_lines(lines_, max_lines, kWidth);
  }
  Lines lines_;
};

std::string prompt(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[0;32m%2d: \x1b[1;37m", n);
  return buf;
}

std::string rub_outs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\b \b";
  return s;
}

TEST_F(LineEditTest, KeysAtTheEdgesOfALine) {
  const std::string full(kWidth, 'a');
  struct Case {
    const char* name;
    std::string keys;
    Lines want;
  } cases[] = {
      {"DelRubsOutAsBackspaceDoes", "typx\x7fo\rnew\b\bw\r/s\r", {"typo", "nw"}},
      {"RubOutStopsAtTheLinesStart", "\x7f\b\x7fok\r/s\r", {"ok"}},
      {"WordAsLongAsTheLineBreaksWhereItIs", std::string(kWidth + 1, 'w') + "\r/s\r", {std::string(kWidth, 'w'), "w"}},
      {"BlankAtTheWrapEndsTheLine", full + " next\r/s\r", {full, "next"}},
      {"ControlKeysAndEscapeAreNotKept", "a\x1b\x01\x07\tb\r/s\r", {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edit(c.keys), EditResult::send);
    EXPECT_EQ(lines_, c.want);
  }
}

// The word being typed leaves the full line on screen as it leaves it in
// the text: rubbed out there, shown again after the next line's number.
TEST_F(LineEditTest, WrappedWordIsRubbedOutAndShownOnTheNextLine) {
  std::string head(kWidth - 8, 'a');
  EXPECT_EQ(edit(head + " wrappedword\r/s\r"), EditResult::send);
  EXPECT_EQ(lines_, (Lines{head, "wrappedword"}));
  // "wrapped" fills the line; the next key carries it over.
  EXPECT_NE(output().find(head + " wrapped" + rub_outs(1 + 7) + "\r\n" + prompt(2) + "wrappedw"),
            std::string::npos)
      << output();
}

TEST_F(LineEditTest, EscapeIsNeverEchoed) {
  edit("a\x1b[2Jb\r/s\r");
  std::string out = output();
  for (int n = 1; n <= 2; ++n)
    for (size_t at; (at = out.find(prompt(n))) != std::string::npos;) out.erase(at, prompt(n).size());
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << output();
  EXPECT_EQ(lines_, (Lines{"a[2Jb"}));
}

// The last line takes no wrap (the carried word would have nowhere to go):
// what passes its end is refused with a beep, and Enter there sends, told
// as `full` so the caller can be told.
TEST_F(LineEditTest, LastLineRefusesWhatPassesItsEndAndEnterSends) {
  EXPECT_EQ(edit("one\rtwo\r" + std::string(kWidth, 'x') + "yz\r", 3), EditResult::full);
  EXPECT_EQ(lines_, (Lines{"one", "two", std::string(kWidth, 'x')}));
  EXPECT_NE(output().find(std::string(kWidth, 'x') + "\a\a\r\n"), std::string::npos);
  // A wrap into the last line still carries its word.
  EXPECT_EQ(edit("one\r" + std::string(kWidth - 6, 'b') + " carried\r", 3), EditResult::full);
  EXPECT_EQ(lines_, (Lines{"one", std::string(kWidth - 6, 'b'), "carried"}));
  EXPECT_EQ(edit("one\rtwo\r/s\r", 3), EditResult::send);
}

// A UTF-8 caller's characters arrive as the PC's bytes the store keeps; one
// the PC's set has only among its control bytes' glyphs as '?', never as a
// control byte; the bytes of a broken sequence as the PC's bytes they are.
TEST_F(LineEditTest, Utf8CallersCharactersBecomeThePcsBytes) {
  struct Case {
    const char* name;
    std::string typed;
    std::string kept;
  } cases[] = {
      {"Accent", "caf\xc3\xa9", "caf\x82"},
      {"BoxAndBlock", "\xe2\x94\x80\xe2\x96\x88", "\xc4\xdb"},
      {"SmileyOfAControlByte", "a\xe2\x98\xba" "b", "a?b"},
      {"LeadByteBreaksIntoASequence", "\xc3\xc3\xa9", "\xc3\x82"},
      {"SequenceBrokenByAPlainKey", "\xe2\x94z", "\xe2\x94z"},
      {"StrayContinuation", "\xa9x", "\xa9x"},
  };
  od_control.charset = CharsetMode::utf8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edit(c.typed + "\r/s\r"), EditResult::send);
    EXPECT_EQ(lines_, (Lines{c.kept}));
  }
}

}  // namespace
