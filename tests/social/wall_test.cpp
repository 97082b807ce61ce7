// The wall under D: a caller answers the news, sees the remarks newest
// first with handle and time, three a day, for no action; the sysop
// deletes one (logged) and the nightly run keeps them as long as the news.
#include "social/wall.h"

#include <sstream>

#include "records/usersfile.h"
#include "social/news.h"
#include "social/sysopmail.h"
#include "social/visitnews.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class WallTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    finddate(&today);
    write_players({make_player("Alice", "Alices Arcade", "Ace"), make_player("Bob")});
    readplyr(&plyr, 0);
  }
  void d(const std::string& k) {
    keys(k);
    show_news();
  }
};

TEST_F(WallTest, CallerAnswersTheNewsThreeTimesADayForNoAction) {
  d("W~CR |01 told you so\r");
  EXPECT_NE(output().find("Your remark is on the wall"), std::string::npos) << output();
  d("Wsecond\r");
  d("Wthird\r");
  d("W");
  EXPECT_NE(output().find("Three remarks a day is the most"), std::string::npos) << output();
  EXPECT_EQ(output().find("Your remark on the news"), std::string::npos) << "not asked for a fourth";
  EXPECT_EQ(plyr.actions, 100);
  // Bob's D: the remarks newest first, with the handle; codes stay text.
  readplyr(&plyr, 1);
  d("\r");
  std::string o = output();
  size_t heading = o.find("The wall, newest first");
  ASSERT_NE(heading, std::string::npos) << o;
  size_t third = o.find("third", heading), first = o.find("~CR |01 told you so", heading);
  ASSERT_NE(first, std::string::npos) << o;
  EXPECT_LT(third, first);
  EXPECT_NE(o.find("Ace\x1b[0;32m, "), std::string::npos) << o;
  EXPECT_EQ(wall_between(0, game_day()).size(), 3u);
  d("W\r");  // Enter gives up
  EXPECT_EQ(wall_between(0, game_day()).size(), 3u);
}

TEST_F(WallTest, SysopDeletesARemarkLoggedAndTheNightKeepsNewsDays) {
  post_wall("Alice", "Ace", "rude words", game_day());
  post_wall("Bob", "Bob", "fine words", game_day());
  keys("W1\r\rW1\rYQ");  // Enter keeps it, Y deletes
  sysop_netmail();
  auto left = wall_between(0, game_day());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].text, "rude words");
  EXPECT_NE(read_file("torval.log").find("sysop delete: wall remark 2 by 'Bob', 10 bytes"), std::string::npos)
      << read_file("torval.log");
  post_wall("Bob", "Bob", "old", game_day() - 20);
  std::string said = trim_news_and_mail(today, 14, 0);
  EXPECT_NE(said.find("1 remark(s) on the wall"), std::string::npos) << said;
  EXPECT_EQ(wall_between(0, game_day()).size(), 1u);
}

// A remark the sysop took down still counts among the writer's three of the
// day: deleting them does not make room for three more.
TEST_F(WallTest, RemarkTheSysopDeletedStillCountsForTheDay) {
  for (const char* t : {"rude 1", "rude 2", "rude 3"})
    ASSERT_EQ(post_wall("Alice", "Ace", t, game_day()), WallResult::posted);
  keys("W1\rYQ");
  sysop_netmail();
  EXPECT_EQ(wall_between(0, game_day()).size(), 2u);
  EXPECT_EQ(post_wall("Alice", "Ace", "rude 4", game_day()), WallResult::day_limit);
  d("W");
  EXPECT_NE(output().find("Three remarks a day is the most"), std::string::npos) << output();
  EXPECT_EQ(output().find("rude 3"), std::string::npos) << "what the sysop took down stays down";
  EXPECT_EQ(post_wall("Bob", "Bob", "fine", game_day()), WallResult::posted);
}

}  // namespace
