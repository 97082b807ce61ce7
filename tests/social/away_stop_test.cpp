// The caller who stops the away report at a pause is told how many events
// wait for the next visit, so that Q never reads as the end of the list.
#include <string>

#include "door/od.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "social/visitnews.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class AwayStopTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"1119", "[@A]"}, {"1333", "~IN"}});
    write_players({make_player("Bob", "Bobs BBS", "Bob")});
    plyrcnt = livecnt = 1;
    ASSERT_EQ(readplyr(&plyr, 0), 1);
    for (int i = 0; i < 30; ++i) {
      NewsItem it;
      it.kind = NewsKind::announcement;
      it.day = game_day();
      it.a = "event " + std::to_string(i);
      post_away("Bob", it);
    }
    od_control.user_screen_rows = 10;
  }
};

TEST_F(AwayStopTest, StoppingAtAPauseSaysHowManyWait) {
  keys("Q");
  away_report();
  size_t shown = 0;
  while (contains("[event " + std::to_string(shown) + "]")) ++shown;
  ASSERT_GT(shown, 0u);
  ASSERT_LT(shown, 30u);
  EXPECT_TRUE(contains("<1333>" + std::to_string(30 - shown))) << output();
  EXPECT_EQ(take_away(mail_owner(plyr), false).size(), 30 - shown);
}

TEST_F(AwayStopTest, AReportReadToTheEndSaysNothingWaits) {
  keys(std::string(10, ' '));
  away_report();
  EXPECT_FALSE(showed("1333")) << output();
}

}  // namespace
