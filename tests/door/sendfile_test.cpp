// Display files: the variant for the caller's terminal, DOS end marks, line
// ends, and the pause after every screenful of a long plain text.
#include "door/od.h"
#include "support/harness.h"

namespace {

// Each test writes small files, sends one by name through od_send_file and compares the bytes the
// caller would get, which pile up in output() until clear_output().
class SendFileTest : public GameTest {};

TEST_F(SendFileTest, PicksTheVariantForTheTerminal) {
  write_file("menu.ans", "\x1b[1mANSI\r\n");
  write_file("menu.asc", "PLAIN\r\n");
  EXPECT_TRUE(od_send_file("menu"));
  EXPECT_EQ(output(), "\x1b[1mANSI\r\n");
  clear_output();
  od_control.user_ansi = false;
  EXPECT_TRUE(od_send_file("menu"));
  EXPECT_EQ(output(), "PLAIN\r\n");
  clear_output();
  // ANSI is back on, so only the ascii charset can be what picks menu.asc here.
  od_control.user_ansi = true;
  od_control.charset = CharsetMode::ascii;
  EXPECT_TRUE(od_send_file("menu"));
  EXPECT_EQ(output(), "PLAIN\r\n");
  clear_output();
  EXPECT_FALSE(od_send_file("nothing"));
  EXPECT_FALSE(od_send_file("nothing.doc"));
  EXPECT_EQ(output(), "");
}

TEST_F(SendFileTest, AnsiCallerFallsBackToPlainAndDosMarksAreHonoured) {
  // A bare \n gains a \r while \r\n is not doubled; 0x1A ends the text, and no line end is added
  // after "three".
  write_file("only.asc", "one\ntwo\r\nthree\x1asauce record");
  EXPECT_TRUE(od_send_file("only"));
  EXPECT_EQ(output(), "one\r\ntwo\r\nthree");
}

TEST_F(SendFileTest, LongPlainTextPausesEveryScreenful) {
  std::string doc;
  for (int i = 1; i <= 50; ++i) doc += "line " + std::to_string(i) + "\n";
  write_file("guide.doc", doc);
  od_control.user_screen_rows = 24;
  keys(" q");
  EXPECT_TRUE(od_send_file("guide.doc"));
  std::string out = output();
  EXPECT_NE(out.find("line 23\r\n[More"), std::string::npos);
  EXPECT_NE(out.find("line 46\r\n[More"), std::string::npos);
  EXPECT_EQ(out.find("line 47"), std::string::npos);  // Q stopped it
}

TEST_F(SendFileTest, AnsiScreensAreNeverPaused) {
  std::string art = "\x1b[2J";
  for (int i = 0; i < 40; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "mrow\r\n";
  write_file("art.ans", art);
  // No keys are queued, and the exact match rules out a prompt among the 40 rows.
  EXPECT_TRUE(od_send_file("art.ans"));
  EXPECT_EQ(output(), art);
}

}  // namespace
