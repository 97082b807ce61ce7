// The WAL index is truncated under the mapping when another node's SQLite
// finds itself the index's first user: the next look must not read past
// the file's end (a SIGBUS that killed the visit).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/harness.h"
#include "world/walcounter.h"

namespace {

TEST(WalCounterTruncate, AnIndexCutUnderTheMappingIsAChangeNotACrash) {
  TempDir dir;
  write_file("torval.db-shm", std::string(32768, '\1'));
  pid_t pid = fork();
  if (pid == 0) {
    bool ok = wal_counter_attach("torval.db-shm") && wal_counter_changed() && !wal_counter_changed();
    ok = ok && ::truncate("torval.db-shm", 0) == 0;
    ok = ok && wal_counter_changed();  // read past the end here: SIGBUS
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
