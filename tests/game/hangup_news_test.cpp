// A visit that ends without Q (a hang-up, the time limit) still counts
// among the day's callers and has its moves in the standings told, once.
#include <vector>

#include "game/startup.h"
#include "records/usersfile.h"
#include "social/daynews.h"
#include "social/news.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class HangUpNewsTest : public GameTest {};

TEST_F(HangUpNewsTest, TheExitHookTellsWhatQWouldHaveTold) {
  finddate(&today);
  tUserRecord a = make_player("Alice"), b = make_player("Bob");
  a.skore_now = 30;
  b.skore_now = 20;
  write_players({a, b});
  plyrcnt = livecnt = 2;
  news_of_the_standings(scan_players());
  ASSERT_EQ(readplyr(&plyr, 1), 1);
  plyr_loaded = true;
  visit_begins();
  plyr.skore_now = 45;  // Bob plays past Alice, then the line drops
  save_on_exit();
  std::vector<NewsItem> items = news_between(game_day(), game_day());
  ASSERT_EQ(items.size(), 3u);  // Bob rose, Alice fell, a new best score
  DayDigest d = day_digest(game_day());
  EXPECT_EQ(d.callers, 1);
  EXPECT_EQ(d.mover, "Bobs BBS");
  EXPECT_EQ(d.gain, 25);

  standings_told = true;  // after Q the hook tells nothing more
  save_on_exit();
  EXPECT_EQ(news_between(game_day(), game_day()).size(), 3u);
}

}  // namespace
