// The hall of fame in the store: a store of the first schema gains it when
// opened, a new game's emptying keeps it, and the carry into a fresh store
// copies it once.

#include <filesystem>

#include "support/harness.h"
#include "world/gamedb.h"

namespace {

class HallStoreTest : public GameTest {};

HallEntry row(int season, int place, const std::string& board) {
  HallEntry e;
  e.season = season;
  e.first_day = 100;
  e.last_day = 106;
  e.place = place;
  e.board = board;
  e.handle = board + "'s sysop";
  e.score = 1000u - static_cast<uint32_t>(place);
  return e;
}

TEST_F(HallStoreTest, AnOlderStoreGainsTheHallAndANewGameKeepsIt) {
  // The first schema, as an older release left it, with a message in it.
  run_sql("CREATE TABLE mail(id INTEGER PRIMARY KEY, to_name BLOB NOT NULL, from_bbs BLOB NOT NULL,"
          " from_name BLOB NOT NULL, from_board BLOB NOT NULL, from_handle BLOB NOT NULL,"
          " sent INTEGER NOT NULL, subject BLOB NOT NULL, body BLOB NOT NULL, unread INTEGER NOT NULL);"
          "CREATE TABLE news(id INTEGER PRIMARY KEY, day INTEGER NOT NULL, at INTEGER NOT NULL,"
          " kind INTEGER NOT NULL, a BLOB NOT NULL, b BLOB NOT NULL, c BLOB NOT NULL,"
          " n INTEGER NOT NULL, n2 INTEGER NOT NULL);"
          "CREATE TABLE away(id INTEGER PRIMARY KEY, to_name BLOB NOT NULL, day INTEGER NOT NULL,"
          " at INTEGER NOT NULL, kind INTEGER NOT NULL, a BLOB NOT NULL, b BLOB NOT NULL,"
          " c BLOB NOT NULL, n INTEGER NOT NULL, n2 INTEGER NOT NULL);"
          "PRAGMA user_version=1;");
  ASSERT_TRUE(hall_record({row(1, 1, "Ann Board"), row(1, 2, "Bob Board")})) << gamedb_problem();
  EXPECT_TRUE(hall_has("", 1));
  EXPECT_FALSE(hall_has("TORVAL01", 1));
  SeasonState st{true, 90, 1, 107};
  ASSERT_TRUE(set_season_state(st));

  std::string why;
  ASSERT_TRUE(gamedb_keep_and_empty("torval-old.db", why)) << why;
  EXPECT_EQ(hall_of_fame().size(), 2u) << "a new game keeps the hall";
  // A carry into the same store copies nothing twice.
  ASSERT_TRUE(gamedb_carry_hall("torval-old.db", why)) << why;
  EXPECT_EQ(hall_of_fame().size(), 2u);

  // A store started afresh gets the hall and the season's bookkeeping.
  gamedb_close();
  std::filesystem::remove(GAMEDB_FILE);
  EXPECT_TRUE(hall_of_fame().empty());
  ASSERT_TRUE(gamedb_carry_hall("torval-old.db", why)) << why;
  std::vector<HallEntry> rows = hall_of_fame();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].board, "Ann Board");
  SeasonState carried;
  ASSERT_TRUE(season_state(carried));
  EXPECT_TRUE(carried.seen);
  EXPECT_EQ(carried.last_end_day, 107);
  EXPECT_TRUE(gamedb_carry_hall("no-such.db", why)) << "nothing to carry";

  EXPECT_TRUE(hall_delete(rows[1].id));
  EXPECT_FALSE(hall_delete(rows[1].id));
  EXPECT_EQ(hall_of_fame(1).size(), 1u);
}

}  // namespace
