// Screens that grow with what players write stay readable on a 24-line
// terminal: nothing between two pauses (or a clear screen and the next
// question) runs past a screenful, so no heading scrolls away unread.
#include <algorithm>
#include <string>

#include "door/od.h"
#include "game/netmail.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "social/sysopmail.h"
#include "social/visitnews.h"
#include "social/wall.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

const std::string kMore = "[More: any key goes on, Q stops]";

// The most lines one screen of `out` takes: line breaks counted between
// pauses and clear screens, a line past 79 columns counted as the terminal
// wraps it.
int tallest_screen(const std::string& out) {
  int most = 0, lines = 0, col = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, kMore.size(), kMore) == 0 || out.compare(i, 4, "\x1b[2J") == 0) {
      lines = 0;
      col = 0;
      i += 3;
      continue;
    }
    char c = out[i];
    if (c == '\x1b') {
      while (i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) ++i;
      continue;
    }
    if (c == '\n') {
      ++lines;
      col = 0;
    } else if (c == '\r') {
      col = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++col > 80) {
      ++lines;
      col = 1;
    }
    most = std::max(most, lines);
  }
  return most;
}

class ScreenfulTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    od_control.user_screen_rows = 24;
    write_players({make_player("Alice", std::string(30, 'A'), std::string(30, 'a')),
                   make_player("Bob", std::string(30, 'B'), std::string(30, 'b'))});
    plyrcnt = livecnt = 2;
    ASSERT_EQ(readplyr(&plyr, 1), 1);
  }
  MailSender alice{"", "Alice", std::string(30, 'A'), std::string(30, 'a')};
};

TEST_F(ScreenfulTest, LongestLetterPagesWithItsHeadingOnTheFirstScreen) {
  std::vector<std::string> body;
  for (int i = 1; i <= MAIL_LINES_MAX; ++i)
    body.push_back("line " + std::to_string(i) + std::string(60, '.'));
  ASSERT_EQ(deliver_mail(alice, {-1, "", "Bob"}, std::string(MAIL_SUBJECT_MAX, 's'), body),
            MailResult::delivered);
  keys("R    QQ");
  netmail_menu();
  std::string o = output();
  size_t heading = o.find("1\x1b[0;32m of 1");
  ASSERT_NE(heading, std::string::npos) << o;
  EXPECT_LE(tallest_screen(o.substr(heading, o.find("(R)eply", heading) + 7 - heading)), 23) << o;
  ASSERT_NE(o.find(kMore), std::string::npos) << o;
  EXPECT_LT(o.find("1\x1b[0;32m of 1"), o.find(kMore)) << "the heading is read before the first pause";
  EXPECT_NE(o.find("line " + std::to_string(MAIL_LINES_MAX) + "."), std::string::npos) << "every line shown";
  // Q at a pause stops the letter, not the reader.
  keys("RQQQ");
  netmail_menu();
  o = output();
  EXPECT_EQ(o.find("line " + std::to_string(MAIL_LINES_MAX) + "."), std::string::npos);
  EXPECT_NE(o.find("(R)eply"), std::string::npos) << o;

  keys("R1\r  QQ");
  sysop_netmail();
  o = output();
  ASSERT_NE(o.find("From: "), std::string::npos) << o;
  EXPECT_LE(tallest_screen(o.substr(o.find("From: "))), 23) << o;
  EXPECT_NE(o.find("line " + std::to_string(MAIL_LINES_MAX) + "."), std::string::npos) << o;
}

// Every remark D shows, each of them two lines with the longest handle and
// text, is reached and deleted a screenful at a time.
TEST_F(ScreenfulTest, SysopReachesEveryRemarkOfTheWallAScreenAtATime) {
  for (int i = 0; i < WALL_SHOWN; ++i)
    ASSERT_EQ(post_wall("P" + std::to_string(i), std::string(30, 'h'),
                        "remark " + std::to_string(i) + std::string(60, '.'), game_day()),
              WallResult::posted);
  // Enter goes on to the next screen; the last number is the oldest remark.
  keys("W\r\r" + std::to_string(WALL_SHOWN) + "\rYQ");
  sysop_netmail();
  std::string o = output();
  EXPECT_LE(tallest_screen(o), 23) << o;
  std::vector<WallRemark> left = wall_between(0, game_day());
  ASSERT_EQ(left.size(), static_cast<size_t>(WALL_SHOWN - 1)) << o;
  for (const WallRemark& r : left) EXPECT_NE(r.name, "P0") << "the oldest went";
}

// D with two days of news of the longest names and a full wall of the
// longest remarks: every screen, the wall's heading and question too, fits.
TEST_F(ScreenfulTest, NewsAndAFullWallPageWithinTheScreen) {
  for (int day : {game_day() - 1, game_day()})
    for (int i = 0; i < 12; ++i) {
      NewsItem it;
      it.day = day;
      it.kind = NewsKind::new_board;
      it.a = std::string(30, 'A');
      it.b = std::string(30, 'a');
      ASSERT_TRUE(post_news(it));
    }
  for (int i = 0; i < WALL_SHOWN; ++i)
    post_wall("P" + std::to_string(i), std::string(30, 'h'), std::string(WALL_TEXT_MAX, 'w'), game_day());
  keys(std::string(10, ' ') + "x");
  show_news();
  std::string o = output();
  EXPECT_LE(tallest_screen(o), 23) << o;
  EXPECT_NE(o.find("W)rite on the wall"), std::string::npos) << o;
}

// Yesterday's heading that would end a screen goes over to the next one.
TEST_F(ScreenfulTest, DayHeadingStaysWithItsFirstItem) {
  for (int day : {game_day() - 1, game_day()})
    for (int i = 0; i < 19; ++i) {
      NewsItem it;
      it.day = day;
      it.kind = NewsKind::new_board;
      it.a = "A" + std::to_string(i);
      it.b = "a";
      ASSERT_TRUE(post_news(it));
    }
  keys(std::string(4, ' ') + "x");
  show_news();
  std::string o = output();
  // Yesterday's heading, after today's items (D's digest of yesterday opens
  // with the same word).
  size_t heading = o.find("Yesterday:", o.find("Today:"));
  ASSERT_NE(heading, std::string::npos) << o;
  EXPECT_LT(o.find(kMore), heading) << o;
}

}  // namespace
