// Rows put into torval.db by other means (another program, a hand edit):
// D, the away report and the sysop's list show them as clean as the
// netmail reader does: no title set, no query the terminal answers as keys.
#include <sqlite3.h>

#include <string>

#include "records/usersfile.h"
#include "social/news.h"
#include "social/sysopmail.h"
#include "social/visitnews.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

// Each test starts with one player, Bob, and one row of the same hostile text in each of the news,
// away and mail tables. The rows go in through a separate sqlite3 connection, past the game's own
// posting functions, so the cleaning has to happen when a row is shown. expect_clean then reads
// whatever the last screen printed.
class HostileRowsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    write_players({make_player("Bob", "Bob Board", "Bo")});
    plyrcnt = livecnt = 1;
    ASSERT_TRUE(gamedb_open());
    // With the title sequence and the two terminal queries taken out, x, y and z close up to "xyz"
    // followed by 600 w's. expect_clean looks for exactly that, so an empty screen fails as well.
    const std::string hostile = "x\x1b]0;owned\x07y\x1b[6nz\x1b[c" + std::string(600, 'w');
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(GAMEDB_FILE, &h), SQLITE_OK);
    // The mail statement has no ?2. Binding the day there only returns an error code, and the
    // insert still runs.
    for (const char* sql :
         {"INSERT INTO news(day, at, kind, a, b, c, n, n2) VALUES(?2, 0, 3, ?1, ?1, ?1, 5, 0)",
          "INSERT INTO away(to_name, day, at, kind, a, b, c, n, n2) VALUES(CAST('Bob' AS BLOB), ?2, 0, 3, "
          "?1, ?1, ?1,"
          " 5, 0)",
          "INSERT INTO mail(to_name, to_uid, from_bbs, from_name, from_board, from_handle, sent, subject, "
          "body,"
          " unread) VALUES(CAST('Bob' AS BLOB), 0, ?1, ?1, ?1, ?1, 0, ?1, ?1, 1)"}) {
      sqlite3_stmt* s = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(h, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
      sqlite3_bind_blob(s, 1, hostile.data(), static_cast<int>(hostile.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 2, game_day());
      ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
      sqlite3_finalize(s);
    }
    sqlite3_close(h);
  }
  void expect_clean(const char* what) {
    std::string out = output();
    EXPECT_NE(out.find("xyz"), std::string::npos) << what << ": " << out;
    EXPECT_EQ(out.find("\x1b]"), std::string::npos) << what;
    EXPECT_EQ(out.find("owned"), std::string::npos) << what;
    EXPECT_EQ(out.find("\x1b[6n"), std::string::npos) << what;
    EXPECT_EQ(out.find("\x1b[c"), std::string::npos) << what;
    // A hundred w's in a row would mean the 600 were not shortened.
    EXPECT_EQ(out.find(std::string(100, 'w')), std::string::npos) << what << ": uncut";
  }
};

TEST_F(HostileRowsTest, DTheAwayReportAndTheSysopsListShowThemClean) {
  ASSERT_EQ(readplyr(&plyr, 0), 1);
  keys(std::string(10, '\r'));
  show_news();
  expect_clean("D");
  clear_output();
  away_report();
  expect_clean("the away report");
  clear_output();
  keys("Q");
  sysop_netmail();
  expect_clean("the sysop's list");
}

}  // namespace
