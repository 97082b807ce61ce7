// The welcome report and the away report after it page with the kit's
// pager: no screenful runs past 23 lines, so the heading is read before
// it scrolls, and all the events are shown.
#include <string>
#include <vector>

#include "door/od.h"
#include "game/rollover.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class WelcomeTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    finddate(&today);
    tUserRecord bob = make_player("Bob");
    bob.laston = today;
    bob.hackin[2] = 1;
    bob.insurance = 3;
    bob.msgs_waiting = 2;
    write_players({bob});
    plyrcnt = livecnt = 1;
    for (int i = 0; i < 30; ++i) {
      NewsItem it;
      it.day = day_of(today);
      it.kind = NewsKind::announcement;
      it.a = "event number " + std::to_string(i) + " of thirty";
      post_away("Bob", it);
    }
  }
};

TEST_F(WelcomeTest, WelcomeAndAwayReportPageAtTwentyThreeLines) {
  ASSERT_EQ(od_control.user_screen_rows, 24);
  ASSERT_EQ(readplyr(&plyr, 0), 1);
  keys("    ");
  welcome_report();
  std::string out = output();
  std::vector<std::string> pages;
  for (size_t from = 0;;) {
    size_t more = out.find("[More", from);
    pages.push_back(out.substr(from, more == std::string::npos ? std::string::npos : more - from));
    if (more == std::string::npos) break;
    from = more + 5;
  }
  ASSERT_GE(pages.size(), 2u);
  for (const std::string& p : pages) EXPECT_LE(std::count(p.begin(), p.end(), '\n'), 23) << p;
  EXPECT_NE(pages[0].find("Break-ins"), std::string::npos) << "the heading on the first screen";
  for (int i = 0; i < 30; ++i)
    EXPECT_NE(out.find("event number " + std::to_string(i) + " of thirty"), std::string::npos) << i;
  EXPECT_TRUE(take_away("Bob", false).empty());
}

// Stopped at a pause of the welcome itself: no event was shown, all of
// them wait, and the caller is told so.
TEST_F(WelcomeTest, StoppedInTheWelcomeTheEventsWaitAndTheCallerIsTold) {
  ASSERT_EQ(readplyr(&plyr, 0), 1);
  od_control.user_screen_rows = 8;
  keys("Q");
  welcome_report();
  EXPECT_EQ(output().find("event number"), std::string::npos) << output();
  EXPECT_TRUE(contains("Left for your next visit: \x1b[1;36m30")) << output();
  EXPECT_EQ(take_away(mail_owner(plyr), false).size(), 30u);
}

}  // namespace
