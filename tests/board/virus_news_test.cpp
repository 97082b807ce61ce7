// A virus outbreak that cost the board users is the board's news; one that
// cost none is not.
#include <string>
#include <vector>

#include "board/events.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class VirusNewsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
    plyr = make_player("Tester", "Testers Board");
    plyr.users_f = 50;
    vtxtcount = 1;
  }
};

TEST_F(VirusNewsTest, AnOutbreakThatCostUsersMakesTheNews) {
  // Row 3 takes up to a tenth of the free users: the draw says how many.
  write_file("msgsv.dat", "!@#\n0\n3\nA virus eats your user base!\n");
  keys("");
  draws({0, 4});
  virus_det();
  EXPECT_EQ(plyr.users_f, 46);
  std::vector<NewsItem> items = news_between(0, 1 << 30);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, NewsKind::virus);
  EXPECT_EQ(items[0].a, "Testers Board");
  EXPECT_EQ(items[0].n, 4);

  draws({0, 0});
  virus_det();
  EXPECT_EQ(news_between(0, 1 << 30).size(), 1u) << "no users lost, no news";
}

}  // namespace
