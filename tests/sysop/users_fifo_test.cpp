// users.dat replaced by a FIFO after start-up, or met by a tool that never
// runs the start-up's check: every reader and writer refuses it at once
// and none waits on the pipe for a writer that never comes.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "records/usersfile.h"
#include "support/harness.h"
#include "sysop/admin.h"
#include "sysop/check.h"
#include "world/globals.h"

namespace {

class UsersFifoTest : public GameTest {};

TEST_F(UsersFifoTest, EveryPathRefusesAFifoWithoutWaiting) {
  ASSERT_EQ(::mkfifo(USERS_FILE, 0666), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);  // a hang ends the child, and the test fails
    tUserRecord r = make_player("Ann");
    int refused = 0;
    refused += readplyr(&r, 0) != 1;
    refused += saveplyr(&r, 0) != 1;
    refused += scan_players().records.empty();
    std::ostringstream out, err;
    refused += run_maintenance(0, dt{2026, 3, 10}, out, err) != 0;
    std::ostringstream check_out;
    refused += run_check(check_out) != 0;
    ::_exit(refused == 5 ? 0 : 10 + refused);
  }
  EXPECT_EQ(exit_code_of(pid), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(USERS_FILE, &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
}

}  // namespace
