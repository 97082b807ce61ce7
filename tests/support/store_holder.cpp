#include "support/store_holder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include "support/harness.h"
#include "world/gamedb.h"

StoreHolder::StoreHolder(int hold_ms) {
  int ready[2], go[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(go), 0);
  pid_ = fork();
  if (pid_ == 0) {
    gamedb_forget_after_fork();
    close(go[1]);
    close(ready[0]);
    sqlite3* h = nullptr;
    sqlite3_open(GAMEDB_FILE, &h);
    char c = sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pollfd p{go[0], POLLIN, 0};
    poll(&p, 1, hold_ms);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  release_ = go[1];
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  close(ready[0]);
}

void StoreHolder::release() {
  if (pid_ < 0) return;
  close(release_);
  exit_code_of(pid_);
  pid_ = -1;
}
