// torval --check against files at their edges: a store one schema newer
// than this game, league-netmail naming a plain file, a damaged
// league.dat, and files read up to their first Ctrl-Z.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "league/keys.h"
#include "sysop/check.h"
#include "support/harness.h"
#include "text/text.h"
#include "world/datafile.h"
#include "world/gamedb.h"

namespace {

std::string text_of(const char* key) {
  char buf[161] = "";
  gettext(key, buf);
  return buf;
}

class CheckEdgesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
  }
  std::string check(int want) {
    std::ostringstream out;
    EXPECT_EQ(run_check(out), want) << out.str();
    return out.str();
  }
};

// One step newer is newer: neither the game nor --check takes it, and
// neither changes a byte of it.
TEST_F(CheckEdgesTest, StoreOneSchemaNewerIsRefusedByTheGameAndByCheck) {
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  run_sql("PRAGMA user_version=" + std::to_string(GAMEDB_SCHEMA + 1) + ";");
  const std::string before = read_file(GAMEDB_FILE);
  EXPECT_FALSE(gamedb_open());
  EXPECT_NE(gamedb_problem().find("newer"), std::string::npos) << gamedb_problem();
  gamedb_close();
  EXPECT_NE(check(1).find("torval.db: made by a newer version of the game"), std::string::npos);
  EXPECT_EQ(read_file(GAMEDB_FILE), before);
}

TEST_F(CheckEdgesTest, LeagueNetmailThatIsAFileAndADamagedLeagueDatAreProblems) {
  const std::string league =
      "league TL\nleague-address 21:1/101\nleague-hub 21:1/100\nleague-bbs B\nleague-netmail mail\n";
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + std::string(64, 'f') + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  write_file("mail", "a plain file\n");
  CheckReport r;
  check_torval_cfg(league, r);
  EXPECT_EQ(r.problems, (std::vector<std::string>{"torval.cfg:0: league-netmail 'mail' is no folder"}));

  std::filesystem::remove("mail");
  std::filesystem::create_directory("mail");
  write_file("league.dat", "TORVAL-LEAGUE 1 TL\nQ 21:1/100 MAIL 0\n");
  r.problems.clear();
  check_torval_cfg(league, r);
  ASSERT_EQ(r.problems.size(), 1u) << testing::PrintToString(r.problems);
  EXPECT_EQ(r.problems[0].rfind("league.dat:0: ", 0), 0u) << r.problems[0];
  write_file("torval.cfg", league);
  EXPECT_NE(check(1).find("league.dat:0: "), std::string::npos);
}

// DOS editors end a file with Ctrl-Z; what follows the first one is not
// the file's, even where a second Ctrl-Z follows.
TEST_F(CheckEdgesTest, FilesEndAtTheirFirstCtrlZ) {
  write_file("two.txt", "kept\n\x1a" "dropped\n\x1a" "also dropped\n");
  EXPECT_EQ(load_text_file("two.txt").value_or("?"), "kept\n");
  const std::string shipped = text_of("0050");
  write_file("text.dat", read_file("text.dat") + "\x1a" "0050 after the first\n\x1a" "0050 after the second\n");
  EXPECT_EQ(text_of("0050"), shipped);
  check(0);
}

}  // namespace
