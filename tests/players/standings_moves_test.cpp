// The league's moves told to this BBS: a board that went up or down is in
// the news with its old place and its new, one that kept its place is not.
#include <string>
#include <vector>

#include "league/league.h"
#include "players/standings.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

// Hands tell_league_moves a league table from before and one from after, then reads back the news
// and what one player is told. Pixel Palace climbs, drops or stays, while Alpha, also on this BBS,
// keeps third place throughout. Each case starts from a new game database and player file, so
// nothing told in one case can be counted in the next.
class StandingsMovesTest : public GameTest {};

TEST_F(StandingsMovesTest, OnlyABoardThatChangedPlaceIsToldWithItsDirection) {
  const FtnAddress hub{21, 1, 100, 0}, us{21, 1, 101, 0};
  LeagueConfig c;
  std::string why;
  ASSERT_TRUE(parse_league_config("league TORVAL01\nleague-address 21:1/101\nleague-hub 21:1/100\n"
                                  "league-netmail netmail\nleague-bbs Member Board\n",
                                  "torval.cfg", c, why))
      << why;
  // The score is taken from the rank, 999 for rank 1 and 998 for rank 2, so a table's order and
  // its scores agree.
  auto row = [&](int rank, const FtnAddress& a, const char* board, const char* handle) {
    return LeagueRow{rank, 1000u - static_cast<uint32_t>(rank), a, board, handle, ""};
  };
  struct Case {
    const char* name;
    std::vector<LeagueRow> before, after;
    int was, now;  // Pixel Palace's move; 0: none told
  } cases[] = {
      {"Up", {row(1, hub, "Hub Castle", "Hubby"), row(2, us, "Pixel Palace", "Zed"), row(3, us, "Alpha", "Al")},
       {row(1, us, "Pixel Palace", "Zed"), row(2, hub, "Hub Castle", "Hubby"), row(3, us, "Alpha", "Al")}, 2, 1},
      {"Down", {row(1, us, "Pixel Palace", "Zed"), row(2, hub, "Hub Castle", "Hubby"), row(3, us, "Alpha", "Al")},
       {row(1, hub, "Hub Castle", "Hubby"), row(2, us, "Pixel Palace", "Zed"), row(3, us, "Alpha", "Al")}, 1, 2},
      {"KeptItsPlace", {row(1, hub, "Hub Castle", "Hubby"), row(2, us, "Pixel Palace", "Zed"), row(3, us, "Alpha", "Al")},
       {row(1, hub, "Hub Castle", "Hubby"), row(2, us, "Pixel Palace", "Zed"), row(3, us, "Alpha", "Al")}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Closed before the file is removed, or later calls could go on with the old open database.
    gamedb_close();
    std::remove(GAMEDB_FILE);
    write_players({make_player("Mo", "Pixel Palace", "Zed"), make_player("Al", "Alpha", "Al")});
    tell_league_moves(c, k.before, k.after);
    std::vector<NewsItem> items = news_between(0, 1 << 30);
    EXPECT_TRUE(take_away("Al").empty()) << "Alpha kept its place";
    // Places count from 1, so 0 is free to mean that no move is expected.
    if (!k.was) {
      EXPECT_TRUE(items.empty());
      EXPECT_TRUE(take_away("Mo").empty());
      continue;
    }
    // Hub Castle changes place too, but at the hub's address and not at this BBS's, so one item is
    // right.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].a, "Pixel Palace");
    EXPECT_EQ(items[0].n, k.was);
    EXPECT_EQ(items[0].n2, k.now);
    // The player is looked up by the record's own name, Mo, not by the board or the handle.
    std::vector<NewsItem> told = take_away("Mo");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].n, k.was);
    EXPECT_EQ(told[0].n2, k.now);
  }
}

}  // namespace
