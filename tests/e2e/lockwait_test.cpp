// A visit waiting for another process's lock on users.dat: the wait ends
// after lock-timeout with a text to the caller and a log line naming the
// file and the holder, and at once on a hang-up. Real processes: the
// holder's lock belongs to its own open file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "support/held_by_child.h"

namespace {

// Another process holding a write lock over all of users.dat until it goes.
struct UsersHolder : HeldByChild {
  UsersHolder()
      : HeldByChild([] {
          int fd = ::open(USERS_FILE, O_RDWR);
          struct flock fl {};
          fl.l_type = F_WRLCK;
          fl.l_whence = SEEK_SET;
          return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        }) {}
};

class LockWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
    write_players({make_player("Ann Alpha", "Alpha Board", "Ann")});
    write_file("DOOR32.SYS",
               "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nAnn Alpha\r\nAnn Alpha\r\n100\r\n60\r\n1\r\n1\r\n");
  }
  TempDir dir_;
};

TEST_F(LockWaitTest, AWaitPastLockTimeoutIsToldAndLoggedWithTheHolder) {
  UsersHolder holder;
  Node visit({"-D", "DOOR32.SYS", "--no-delay", "--lock-timeout", "1", "--hold", "0"});
  EXPECT_EQ(visit.finish(20000), 1) << visit.output();
  EXPECT_NE(visit.output().find("held by another node too long"), std::string::npos) << visit.output();
  std::string log = read_file("torval.log");
  EXPECT_NE(log.find("users.dat held by process " + std::to_string(holder.pid())), std::string::npos) << log;
  EXPECT_NE(log.find("gave up after 1 s (lock-timeout)"), std::string::npos) << log;
}

TEST_F(LockWaitTest, AHangUpEndsTheWaitAtOnce) {
  if (!proc_locks_readable()) GTEST_SKIP() << "no /proc/locks to see the waiting visit in";
  UsersHolder holder;
  Node visit({"-D", "DOOR32.SYS", "--no-delay", "--hold", "0"});
  ASSERT_TRUE(seen_waiting(visit.pid(), inode_of(USERS_FILE)));
  ::kill(visit.pid(), SIGHUP);
  EXPECT_EQ(visit.finish(10000), 3) << "carrier lost, long before the 30 s lock-timeout";
  EXPECT_NE(read_file("torval.log").find("the wait ended by a signal"), std::string::npos)
      << read_file("torval.log");
}

}  // namespace
