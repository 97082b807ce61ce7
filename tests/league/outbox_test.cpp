// league.dat says what is due before a message is written and what was
// written after: when that second write fails, the messages are taken back
// from the folder, so the next run sends each once, under its number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "door/od.h"
#include "exchange_fixture.h"
#include "league/folder.h"
#include "league/league.h"
#include "league/state.h"
#include "support/harness.h"

namespace {

using namespace exchange_tests;

int renames = 0;
// The state's second rename of a run fails, as on a disk that just filled.
int second_rename_fails(const char* from, const char* to) {
  if (++renames == 2) {
    errno = ENOSPC;
    return -1;
  }
  return std::rename(from, to);
}

int msgs_in_netmail() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("netmail"))
    if (e.path().extension() == ".msg") ++n;
  return n;
}

TEST_F(ExchangeTest, AStateWriteFailingAfterTheMessageSendsNoDuplicate) {
  renames = 0;
  league_state_rename = second_rename_fails;
  EXPECT_FALSE(run(member_config()));
  league_state_rename = std::rename;
  EXPECT_NE(why_.find("1 message(s) taken back"), std::string::npos) << why_ << "\n" << log_;
  EXPECT_EQ(msgs_in_netmail(), 0) << "nothing went out";

  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay + 60)) << why_;
  EXPECT_TRUE(logged("wrote 2.msg to 21:1/100: SCORES 1, 1 boards")) << log_;
  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay + 120)) << why_;
  EXPECT_EQ(log_, "") << "sent once";
  EXPECT_EQ(msgs_in_netmail(), 1);
  EXPECT_EQ(written("2.msg").sequence, 1u);
}

}  // namespace

namespace {

using namespace exchange_tests;

// Another run holds the netmail folder's lock and does not let go (a
// stopped process): this run gives up after lock-timeout, naming the
// folder and the holder, and changes nothing.
TEST_F(ExchangeTest, ARunWaitingForAnotherRunsLockGivesUp) {
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    int fd = ::open("netmail", O_RDONLY | O_DIRECTORY);
    char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(go[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const int before = od_control.lock_timeout_seconds;
  od_control.lock_timeout_seconds = 1;
  EXPECT_FALSE(run(member_config()));
  od_control.lock_timeout_seconds = before;
  ::close(go[1]);
  exit_code_of(holder);
  EXPECT_NE(why_.find("netmail: cannot lock"), std::string::npos) << why_;
  EXPECT_FALSE(exists(LEAGUE_FILE));
  EXPECT_NE(read_file("torval.log").find("held by process " + std::to_string(holder)), std::string::npos)
      << read_file("torval.log");
}

}  // namespace
