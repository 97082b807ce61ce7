// The sysop's tools run with sudo in a game folder that belongs to the BBS's
// user: every file they replace or make stays that user's, and the next
// visit, as that user, plays. Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/e2e.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDoor32 =
    "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nNew Caller\r\nNew\r\n100\r\n60\r\n1\r\n1\r\n";

// Every file of the folder not owned by the folder's user, with its owner.
std::string foreign_files() {
  std::string found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(".")) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) == 0 && (st.st_uid != kOtherUid || st.st_gid != kOtherUid))
      found += e.path().string() + " (" + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + ") ";
  }
  return found;
}

class OwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the tools as root: skipped for a user";
    ::chmod(".", 0755);
  }
  void TearDown() override { run_unprivileged(false); }
  TempDir dir_;
};

TEST_F(OwnershipTest, RootsToolsLeaveEveryFileTheBbsUsersAndTheNextVisitPlays) {
  Visit init = run_torval({"--init", "game"}, "", 10000);
  ASSERT_EQ(init.exit_code, 0) << init.errors;
  // Told how to give the folder away, with the folder named in full.
  EXPECT_NE(init.output.find("chown -R bbs:bbs " + dir_.path() + "/game\n"), std::string::npos) << init.output;
  ASSERT_EQ(std::system("chown -R 65534:65534 game"), 0);
  ASSERT_EQ(::chdir("game"), 0);

  tUserRecord idle = make_player("Idle Ian");
  idle.laston = dt{2001, 1, 1};
  tUserRecord gone = make_player("Gone Gail");
  gone.status = STATUS_DELETED;
  write_players({idle, gone, make_player("Kept Kim"), make_player("Del Dora")});
  write_file("torval.cfg", read_file("torval.cfg") + "purge-days 30\n");
  write_file("DOOR32.SYS", kDoor32);
  ASSERT_EQ(std::system("chown -R 65534:65534 ."), 0);
  ASSERT_EQ(foreign_files(), "");

  Visit m = run_torval({"--maintenance"}, "", 10000);
  ASSERT_EQ(m.exit_code, 0) << m.output << m.errors;
  EXPECT_NE(m.output.find("packed, 2 dropped, 2 kept"), std::string::npos) << m.output;
  struct passwd* pw = ::getpwuid(kOtherUid);
  ASSERT_NE(pw, nullptr);
  EXPECT_NE(m.output.find(std::string("files kept owned by ") + pw->pw_name + ":"), std::string::npos) << m.output;
  EXPECT_EQ(foreign_files(), "") << "after --maintenance";

  Visit del = run_torval({"CONFIG", "--no-delay", "-U", "The Sysop"}, "AD2\rYQQ ", 10000);
  ASSERT_EQ(del.exit_code, 0) << del.errors;
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE) << "Del Dora deleted and packed";
  EXPECT_NE(del.output.find("Run as root: files kept owned by "), std::string::npos) << del.output;
  EXPECT_EQ(foreign_files(), "") << "after the sysop's delete";

  Visit fresh = run_torval({"--new-game", "--yes"}, "", 10000);
  ASSERT_EQ(fresh.exit_code, 0) << fresh.errors;
  EXPECT_EQ(read_file(USERS_FILE), "");
  EXPECT_EQ(foreign_files(), "") << "after --new-game";

  run_unprivileged(true);
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "5"}, "Board One\rOne\rQY  ");
  EXPECT_EQ(v.exit_code, 0) << v.output << v.errors;
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE);
  EXPECT_EQ(foreign_files(), "") << "after the visit";
}

// The usual way in: the sysop makes the folder, gives it to the BBS's user,
// then runs `sudo torval --init` in it. What --init copies and writes is
// that user's, so the sysop can edit torval.cfg and --check finds nothing.
TEST_F(OwnershipTest, InitAsRootInTheBbsUsersFolderGivesItEveryFile) {
  ASSERT_EQ(::mkdir("game", 0755), 0);
  ASSERT_EQ(::chown("game", kOtherUid, kOtherUid), 0);
  Visit init = run_torval({"--init", "game"}, "", 10000);
  ASSERT_EQ(init.exit_code, 0) << init.errors;
  EXPECT_EQ(init.output.find("chown -R"), std::string::npos)
      << "no advice for a folder that is the user's already";
  ASSERT_EQ(::chdir("game"), 0);
  EXPECT_EQ(foreign_files(), "") << init.output;
  run_unprivileged(true);
  Visit check = run_torval({"--check"}, "", 10000);
  EXPECT_EQ(check.exit_code, 0) << check.output << check.errors;
}

// A name the folder's owner put there that leads to a file of root's
// elsewhere (a symbolic link the log follows, a second hard link) never
// gets that file given away.
TEST_F(OwnershipTest, ALinkInTheFolderGivesNoFileOfRootsAway) {
  ASSERT_EQ(::mkdir("game", 0755), 0);
  write_file("secret-log", "root's\n");
  write_file("secret-lock", "");
  ASSERT_EQ(::symlink("../secret-log", "game/torval.log"), 0);
  ASSERT_EQ(::link("secret-lock", "game/users.lck"), 0);
  ASSERT_EQ(::chdir("game"), 0);
  copy_data_file("text.dat");
  write_players({make_player("Ann")});
  ASSERT_EQ(std::system("chown 65534:65534 . text.dat users.dat"), 0);
  Visit m = run_torval({"--maintenance"}, "", 10000);
  EXPECT_EQ(m.exit_code, 0) << m.output << m.errors;
  struct stat st {};
  ASSERT_EQ(::stat("../secret-log", &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the log's link target was given away";
  ASSERT_EQ(::stat("../secret-lock", &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "users.lck's second link was given away";
}

}  // namespace
