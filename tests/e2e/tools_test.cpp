// The sysop's tools as the BBS's event scheduler runs them: the built binary
// in a game folder it laid out itself, its settings from torval.cfg.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e/e2e.h"
#include "records/record.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// Runs the built binary as a command-line tool and judges each run by its exit code, its printed
// text and the files it leaves. Files are named relative to the current folder, so which folder a
// test stands in decides what a run sees. Across the tests, exit code 0 means done, 1 means
// declined or not in a game folder, and 2 means a bad argument or setting.
class ToolsTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// True for a folder as well as a file; any failure of stat() counts as absent.
bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

TEST_F(ToolsTest, InitThenANightlyMaintenanceWithTheFolderSettings) {
  // The binary in its build folder takes the source tree's data/.
  Visit init = run_torval({"--init", "game"}, "", 10000);
  ASSERT_EQ(init.exit_code, 0) << init.errors;
  EXPECT_EQ(read_file("game/text.dat"), read_file(std::string(TORVAL_SOURCE_DIR) + "/data/text.dat"));
  // From here the runs and the relative file names below all work inside the new game folder.
  ASSERT_EQ(::chdir("game"), 0);

  // One record for each fate: Old is idle since 2001 and gets purged, Gone is already marked
  // deleted, and Fresh, dated 2999, cannot count as idle. So 1 is purged, 1 + 1 = 2 are dropped
  // and 1 is kept.
  tUserRecord old = make_player("Old");
  old.laston = dt{2001, 1, 1};
  tUserRecord gone = make_player("Gone");
  gone.status = STATUS_DELETED;
  tUserRecord fresh = make_player("Fresh");
  fresh.laston = dt{2999, 1, 1};
  write_players({old, gone, fresh});
  // Appended, so the settings --init wrote stay in force beside the two new ones.
  write_file("torval.cfg", read_file("torval.cfg") + "purge-days 30\nlog-max-kb 64\n");

  Visit m = run_torval({"--maintenance"}, "", 10000);
  EXPECT_EQ(m.exit_code, 0) << m.errors;
  EXPECT_NE(m.output.find("purged 1 idle 30+ days ('Old'); packed, 2 dropped, 1 kept; bulletins written"),
            std::string::npos)
      << m.output << m.errors;
  // Exactly one record long: the pack shrinks the file rather than leaving blank slots.
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE);
  EXPECT_TRUE(exists("scores.html"));
  EXPECT_NE(read_file("torval.log").find("maintenance: purged 1"), std::string::npos);

  // A bad setting stops the tool before it touches anything.
  write_file("torval.cfg", "purge-days soon\n");
  Visit bad = run_torval({"--maintenance"}, "", 10000);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.errors.find("torval.cfg line 1"), std::string::npos) << bad.errors;
}

TEST_F(ToolsTest, NewGameAsksOnTheTerminalOrTakesYes) {
  write_players({make_player("Ann")});
  // The answer arrives on standard input; anything lost here would show in the file size below.
  Visit no = run_torval({"--new-game"}, "no\n", 10000);
  EXPECT_EQ(no.exit_code, 1);
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE);
  // Empty input: --yes must replace the question altogether.
  Visit yes = run_torval({"--new-game", "--yes"}, "", 10000);
  EXPECT_EQ(yes.exit_code, 0) << yes.errors;
  EXPECT_EQ(read_file(USERS_FILE), "");
  EXPECT_NE(yes.output.find("1 players kept in users-"), std::string::npos) << yes.output;
}

TEST_F(ToolsTest, ToolArgumentsThatMakeNoSenseAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c : {Case{{"--init"}, "--init needs the game folder"},
                        Case{{"--init", "game", "--node", "2"}, "--init takes the game folder and nothing else"},
                        Case{{"--maintenance", "--yes"}, "--yes goes with --new-game only"},
                        Case{{"--maintenance", "--new-game"}, "one at a time"},
                        Case{{"--maintenance", "--colour"}, "unknown option '--colour'"}}) {
    Visit v = run_torval(c.args, "", 10000);
    // The code alone would not tell the cases apart, so the message is checked too.
    EXPECT_EQ(v.exit_code, 2) << c.says;
    EXPECT_NE(v.errors.find(c.says), std::string::npos) << v.errors;
  }
  EXPECT_FALSE(exists(USERS_FILE));
  // Outside a game folder the tools start nothing there.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--maintenance"}, std::vector<std::string>{"--new-game", "--yes"}}) {
    // With --yes given, the refusal of --new-game cannot come from a missing confirmation.
    Visit v = run_torval(args, "", 10000);
    EXPECT_EQ(v.exit_code, 1) << args[0];
    EXPECT_NE(v.errors.find("is no game folder"), std::string::npos) << v.errors;
  }
  EXPECT_FALSE(exists(USERS_FILE));
  EXPECT_FALSE(exists("scores.asc"));
  EXPECT_FALSE(exists("torval.log"));
}

}  // namespace
