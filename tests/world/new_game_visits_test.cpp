// A new game at the night's run (a season's end) comes after a day that had
// its callers: D's digest of that day stays true in the new game, and the
// new game's standings start known and empty, so its first boards enter
// the top ten in the news like every later one.
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

class NewGameVisitsTest : public GameTest {};

TEST_F(NewGameVisitsTest, YesterdaysCallersOutliveTheNewGame) {
  constexpr int kYesterday = 20000;
  ASSERT_TRUE(record_visit(kYesterday, "Ann", "Ann Board", 10));
  ASSERT_TRUE(record_visit(kYesterday, "Ann", "Ann Board", 40));
  ASSERT_TRUE(record_visit(kYesterday, "Bob", "Bob Board", 5));
  NewsItem it;
  it.day = kYesterday;
  it.a = "old news";
  ASSERT_TRUE(post_news(it));
  std::string why;
  ASSERT_TRUE(gamedb_keep_and_empty("torval-old.db", why)) << why;
  EXPECT_TRUE(news_between(0, 1 << 30).empty()) << "the old game's news stays with the old game";
  DayDigest d = day_digest(kYesterday);
  EXPECT_EQ(d.callers, 2);
  EXPECT_EQ(d.mover, "Ann Board");
  EXPECT_EQ(d.gain, 30);
}

TEST_F(NewGameVisitsTest, TheNewGamesTopTenStartsKnownAndEmpty) {
  StandingsChange first;
  first.top = {{"Ann", "Ann Board", 500, 10}};
  first.best = 500;
  ASSERT_TRUE(remember_standings("Ann", [&](const StandingsMemory&) { return first; }));
  std::string why;
  ASSERT_TRUE(gamedb_keep_and_empty("torval-old.db", why)) << why;
  StandingsMemory seen;
  ASSERT_TRUE(remember_standings("Ann", [&](const StandingsMemory& before) {
    seen = before;
    return StandingsChange{};
  }));
  EXPECT_TRUE(seen.has_top);
  EXPECT_TRUE(seen.top.empty());
  EXPECT_FALSE(seen.has_best) << "the old game's best is no record to beat";
}

}  // namespace
