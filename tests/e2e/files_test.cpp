// A game folder the door cannot trust: the visit stops before it starts,
// with error level 1, the message, and a log line naming the cause. The
// door runs as a user who owns nothing here, so permissions hold even for
// a test run as root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "e2e/e2e.h"
#include "records/record.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

constexpr const char* kRefused = "Unable to access user file.  File may be locked or full.";
constexpr const char* kDoor32 =
    "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nAnn Able\r\nAnn\r\n100\r\n60\r\n1\r\n1\r\n";

bool root() { return ::geteuid() == 0; }
// Not writable for the door's user: as root the door runs as another user,
// for whom the owner's write bit does not count.
mode_t read_only_file() { return root() ? 0644 : 0444; }
mode_t read_only_folder() { return root() ? 0755 : 0555; }

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
    write_file("DOOR32.SYS", kDoor32);
    write_players({make_player("Ann Able", "Ann Board", "Ann")});
    ::chmod(USERS_FILE, 0666);
    ::chmod(".", 0777);
    run_unprivileged(true);
  }
  void TearDown() override {
    run_unprivileged(false);
    ::chmod(".", 0777);
  }
  static std::vector<std::string> args() { return {"-D", "DOOR32.SYS", "--no-delay"}; }
  static std::string log() { return read_file("torval.log"); }
  TempDir dir_;
};

struct Untrusted {
  const char* name;
  std::function<void()> make;
  const char* cause;  // in the log line, or on stderr when there can be no log
};
void PrintTo(const Untrusted& c, std::ostream* os) { *os << c.name; }

class FilesRefused : public FilesTest, public ::testing::WithParamInterface<Untrusted> {};

TEST_P(FilesRefused, WithErrorLevel1AndTheCause) {
  GetParam().make();
  const std::string before = read_file("other.dat");
  Visit v = run_torval(args(), "  ", 10000);
  EXPECT_EQ(v.exit_code, 1) << v.output << v.errors;
  EXPECT_TRUE(screen_has(render(v.output, 60, 80), kRefused)) << v.output;
  EXPECT_NE((log() + v.errors).find(GetParam().cause), std::string::npos) << log() << v.errors;
  EXPECT_EQ(read_file("other.dat"), before) << "a file users.dat led to was changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesRefused,
    ::testing::Values(
        Untrusted{"ReadOnly", [] { ::chmod(USERS_FILE, read_only_file()); },
                  "users.dat cannot be opened for reading and writing: Permission denied"},
        Untrusted{"Symlink",
                  [] {
                    ::rename(USERS_FILE, "other.dat");
                    ::symlink("other.dat", USERS_FILE);
                  },
                  "users.dat is a symbolic link"},
        Untrusted{"Directory",
                  [] {
                    ::unlink(USERS_FILE);
                    ::mkdir(USERS_FILE, 0777);
                  },
                  "users.dat is not a regular file"},
        Untrusted{"FolderNotWritable", [] { ::chmod(".", read_only_folder()); },
                  "users.lck cannot be created in the game folder"},
        // Special files that would open: a reader never waits on them.
        Untrusted{"Fifo",
                  [] {
                    ::unlink(USERS_FILE);
                    ::mkfifo(USERS_FILE, 0666);
                    ::chmod(USERS_FILE, 0666);
                  },
                  "users.dat is not a regular file"},
        Untrusted{"LockFileFifo",
                  [] {
                    ::mkfifo("users.lck", 0666);
                    ::chmod("users.lck", 0666);
                  },
                  "users.lck in "},
        Untrusted{"LogFolder", [] { ::mkdir("torval.log", 0777); }, "torval.log cannot be created in the game folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, AFinalSaveThatFailsEndsWithErrorLevel1) {
  Node n(args());
  ASSERT_TRUE(n.wait_for("Command (? = menu")) << n.output() << n.errors();
  n.send("W");
  ASSERT_TRUE(n.wait_for("Command (? = menu")) << n.output();
  const std::string before = read_file(USERS_FILE);
  ::chmod(USERS_FILE, read_only_file());
  n.send("QY   ");
  EXPECT_EQ(n.finish(), 1) << n.output();
  EXPECT_TRUE(screen_has(render(n.output(), 400, 80), "Your game could not be saved: Permission denied."))
      << n.output();
  EXPECT_NE(log().find("record 0 not saved to users.dat: Permission denied"), std::string::npos) << log();
  EXPECT_EQ(read_file(USERS_FILE), before);
}

}  // namespace

namespace {

// torval.db that the door's user may not write (another user's file): the
// visit plays without netmail and news, and the log and --check name the
// cause instead of SQLite's "unable to open database file".
TEST_F(FilesTest, AStoreOfAnotherUserIsNamedForWhatItIs) {
  run_unprivileged(false);
  write_file("torval.db", "");
  ::chmod("torval.db", read_only_file());
  run_unprivileged(true);
  Visit check = run_torval({"--check"}, "", 10000);
  EXPECT_NE(check.exit_code, 0) << check.output << check.errors;
  EXPECT_NE((check.output + check.errors).find("torval.db: read-only for this program"), std::string::npos)
      << check.output << check.errors;
  Visit v = run_torval(args(), "DQY   ", 10000);
  EXPECT_EQ(v.exit_code, 0) << v.output << v.errors;
  EXPECT_NE(log().find("torval.db: read-only for this program (owner uid"), std::string::npos) << log();
  EXPECT_EQ(log().find("unable to open database file"), std::string::npos) << log();
  EXPECT_EQ(read_file("torval.db"), "");
}

}  // namespace
