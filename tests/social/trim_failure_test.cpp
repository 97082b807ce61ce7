// The nightly run with a store it cannot trim: the run says why and fails,
// so the BBS's event log shows the night went wrong.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sstream>

#include "records/usersfile.h"
#include "support/harness.h"
#include "sysop/admin.h"
#include "world/gamedb.h"

namespace {

class TrimFailureTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    write_players({make_player("Ann")});
  }
  std::ostringstream out, err;
};

TEST_F(TrimFailureTest, ADamagedStoreFailsTheRun) {
  write_file("torval.db", std::string(8192, 'j'));
  EXPECT_EQ(run_maintenance(0, dt{2026, 3, 10}, out, err), 1);
  EXPECT_NE(out.str().find("netmail and news out of order (torval.db: file is not a database)"), std::string::npos)
      << out.str();
  EXPECT_NE(err.str().find("torval.db could not be trimmed"), std::string::npos) << err.str();
}

TEST_F(TrimFailureTest, ADeletionTheStoreRefusesFailsTheRun) {
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open("torval.db", &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h, "DROP TABLE news", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(h);
  EXPECT_EQ(run_maintenance(0, dt{2026, 3, 10}, out, err), 1);
  EXPECT_NE(out.str().find("old news not removed"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("removed 0"), std::string::npos) << out.str();
}

}  // namespace
