// What players send each other, as the recipient's terminal shows it: a
// letter typed on one node and one that arrived from elsewhere, a remark on
// the wall, an away report and a board name, each holding escape sequences,
// the texts' codes, control bytes, CP437 and UTF-8 and over-long lines,
// read on another node and at the sysop's netmail screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "support/harness.h"
#include "text/wrap.h"
#include "world/gamedb.h"

namespace {

// The codes as a player types them; they must show as typed.
const std::string kCodes = "~SA ~CR |BN |AU";
// Every hostile piece at once: a clear, a cursor report, a retitle, a bare
// escape, the IAC byte, line drawing, UTF-8 and the bell.
const std::string kHostile =
    "a\x1b[2Jb\x1b[6nc\x1b]0;owned\x07"
    "d\x1b"
    "e\xff"
    "f\xc4\xcd\xb3g\xc3\xa9h\x07i";

class HostileMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
    tUserRecord ann = make_player("Ann Able", "Ann Board", "Ann");
    ann.laston = today_dt();
    write_players({ann});
  }

  static void at_menu(Node& n) { ASSERT_TRUE(n.wait_for(kMenu)) << n.output() << n.errors(); }

  TempDir dir_;
};

// What no screen of the game ever sends: a sequence other than CSI with
// digits (colours, the cursor, the clear that the kit sends with its home),
// a control byte other than the line's own.
void expect_clean(const std::string& out, const char* who, bool utf8 = false) {
  std::string bad;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b) {
      if (i + 1 >= out.size() || out[i + 1] != '[') {
        bad += "bare or non-CSI escape at " + std::to_string(i) + "\n";
        continue;
      }
      size_t j = i + 2;
      while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) ++j;
      std::string seq = out.substr(i, j + 1 - i);
      if (j >= out.size() || std::string("mHJKABCDsu").find(out[j]) == std::string::npos)
        bad += testing::PrintToString(seq) + " at " + std::to_string(i) + "\n";
      else if (seq == "\x1b[2J" && out.compare(j + 1, 3, "\x1b[H") != 0)
        bad += "a clear without the kit's home at " + std::to_string(i) + "\n";
      i = j;
    } else if (c < 0x20 && c != '\r' && c != '\n' && c != '\b') {
      bad += "control byte " + std::to_string(c) + " at " + std::to_string(i) + "\n";
    }
  }
  EXPECT_EQ(bad, "") << who;
  // The sysop's shell is UTF-8: a character is one lead byte and its
  // continuations.
  std::string columns;
  for (char c : out)
    if (!utf8 || (static_cast<unsigned char>(c) & 0xc0) != 0x80) columns += c;
  EXPECT_LE(screen_width_of(columns), SCREEN_WIDTH) << who;
}

TEST_F(HostileMailTest, EveryHostileBodyShowsAsTypedAndNoEscapeReachesTheScreen) {
  // A letter from another BBS with every hostile byte, NUL among them, and
  // a line of a thousand characters; an away report naming Bob's board.
  ASSERT_TRUE(gamedb_open());
  std::string with_nul = kCodes + " " + kHostile + std::string(1, '\0') + "after the nul";
  ASSERT_EQ(
      deliver_mail({"1:2/3 Far\x1b[2J BBS", "", "Far\x1b]0;owned\x07 Board", kCodes + "\x1b[6n"}, {0, "", ""},
                   "far " + kCodes + "\x1b[2J", {with_nul, std::string(1000, 'w'), std::string(500, '\x1b')}),
      MailResult::delivered);
  NewsItem item;
  item.kind = NewsKind::burgled;
  item.day = game_day();
  item.a = "Bob\x1b[2J|BN~SA\x1b]0;owned\x07 Board";
  item.b = kCodes + "\x1b[6n";
  item.c = "a modem";
  ASSERT_TRUE(post_away(MailOwner("Ann Able"), item));
  gamedb_close();

  // Bob is new: he types a board name with the same pieces in it.
  auto bob = caller_on_node("Bob Baker", 2);
  bob->send("Bob\x1b[2J|BN~SA\x1b]0;x\x07 Board\rBob\r");
  at_menu(*bob);
  bob->send("N");
  ASSERT_TRUE(bob->wait_for("Netmail command:")) << bob->output();
  bob->send("WAnn\r");
  ASSERT_TRUE(bob->wait_for("Subject:")) << bob->output();
  bob->send("typed " + kCodes + "\x1b[2J\r");
  ASSERT_TRUE(bob->wait_for("/a")) << bob->output();
  bob->send("body " + kCodes + " " + kHostile + std::string(1, '\0') + "z\r" + std::string(120, 'q') +
            "\r/s\r");
  ASSERT_TRUE(bob->wait_for("Message sent.")) << bob->output();
  bob->send("Q");
  at_menu(*bob);
  bob->send("D");
  ASSERT_TRUE(bob->wait_for("W)rite on the wall")) << bob->output();
  bob->send("W");
  bob->send("wall " + kCodes + " " + kHostile + "\r");
  ASSERT_TRUE(bob->wait_for(kMenu)) << bob->output();
  leave_game(*bob);

  auto ann = caller_on_node("Ann Able", 1);
  ASSERT_TRUE(ann->wait_for("While you were away:")) << ann->output();
  at_menu(*ann);
  ann->send("NR");
  ASSERT_TRUE(ann->wait_for("(R)eply")) << ann->output();
  ann->send("N");
  ASSERT_TRUE(ann->wait_for("(R)eply")) << ann->output();
  ann->send("L");
  ASSERT_TRUE(ann->wait_for("Read which letter")) << ann->output();
  ann->send("\r");
  ASSERT_TRUE(ann->wait_for("(R)eply")) << ann->output();
  ann->send("Q");
  ASSERT_TRUE(ann->wait_for("Netmail command:")) << ann->output();
  ann->send("Q");
  at_menu(*ann);
  ann->send("D");
  ASSERT_TRUE(ann->wait_for("W)rite on the wall")) << ann->output();
  ann->send("\r");
  at_menu(*ann);
  leave_game(*ann);

  auto sysop = std::make_unique<Node>(std::vector<std::string>{"CONFIG", "--no-delay", "-U", "The Sysop"});
  ASSERT_TRUE(sysop->wait_for("Command: ")) << sysop->output();
  sysop->send("N");
  ASSERT_TRUE(sysop->wait_for("Netmail of all players")) << sysop->output();
  sysop->send("R");
  ASSERT_TRUE(sysop->wait_for("which message")) << sysop->output();
  sysop->send("2\r");
  ASSERT_TRUE(sysop->wait_for("Subj:")) << sysop->output();
  sysop->send(" ");
  ASSERT_TRUE(sysop->wait_for("Q=Quit")) << sysop->output();
  sysop->send("W");
  ASSERT_TRUE(sysop->wait_for("Delete which remark")) << sysop->output();
  sysop->send("\r");
  ASSERT_TRUE(sysop->wait_for("Q=Quit")) << sysop->output();
  sysop->send("QQ");
  ASSERT_TRUE(sysop->wait_for(kAnyKey)) << sysop->output();
  sysop->send(" ");
  EXPECT_EQ(sysop->finish(), 0) << sysop->output() << sysop->errors();

  expect_clean(bob->output(), "Bob");
  expect_clean(ann->output(), "Ann");
  expect_clean(sysop->output(), "the sysop", true);
  auto screen = render(ann->output(), 2000, 80);
  for (const char* shown :
       {"typed ~SA ~CR |BN |AU", "body ~SA ~CR |BN |AU", "wall ~SA ~CR |BN |AU", "far ~SA ~CR |BN |AU"})
    EXPECT_TRUE(screen_has(screen, shown)) << shown << "\n" << ann->output();
  // The sysop sees the letters with their codes as typed too.
  auto sysop_screen = render(sysop->output(), 2000, 80);
  EXPECT_TRUE(screen_has(sysop_screen, "~SA ~CR |BN |AU")) << sysop->output();
}

}  // namespace
