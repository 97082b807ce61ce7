// The store's change counter before each prompt: what another node
// commits, also after it has emptied the write-ahead log, is seen at the
// next look, and reading moves nothing.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/usersfile.h"
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

class StoreCounterTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    write_players(
        {make_player("Ann Alpha", "Alpha Board", "Ann"), make_player("Bob Beta", "Beta Board", "Bob")});
  }
  // Runs `fn` in another process with a connection of its own, as another
  // node would.
  template <typename F>
  void elsewhere(F fn) {
    pid_t pid = fork();
    if (pid == 0) {
      gamedb_forget_after_fork();
      _exit(fn() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  bool send(const char* to) {
    return deliver_mail({"", "Ann Alpha", "Alpha Board", "Ann"}, {-1, to, ""}, "hi", {"x"}) ==
           MailResult::delivered;
  }
};

TEST_F(StoreCounterTest, SeesEveryCommitOfAnyProcessAndNoRead) {
  ASSERT_TRUE(gamedb_open());
  EXPECT_TRUE(gamedb_changed_elsewhere());  // the first look
  EXPECT_FALSE(gamedb_changed_elsewhere());

  elsewhere([&] { return send("Bob"); });
  EXPECT_TRUE(gamedb_changed_elsewhere());
  EXPECT_FALSE(gamedb_changed_elsewhere());

  // Reads, here or there, are no change.
  EXPECT_EQ(mailbox("Bob Beta").size(), 1u);
  elsewhere([] { return unread_mail("Bob Beta") == 1; });
  EXPECT_FALSE(gamedb_changed_elsewhere());

  // Another node empties the log into the file and starts it again: the
  // next commit is still seen.
  elsewhere([] {
    sqlite3* h = nullptr;
    bool ok = sqlite3_open(GAMEDB_FILE, &h) == SQLITE_OK &&
              sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
  });
  elsewhere([&] { return send("Bob"); });
  EXPECT_TRUE(gamedb_changed_elsewhere());
  for (int i = 0; i < 3; ++i) elsewhere([&] { return send("Ann"); });
  EXPECT_TRUE(gamedb_changed_elsewhere());
  EXPECT_FALSE(gamedb_changed_elsewhere());
  EXPECT_EQ(unread_mail("Bob Beta"), 2);
}

}  // namespace
