// --new-game switches the players file and torval.db together: a visit
// that starts in between writes its first news into the new game's store,
// never into the kept copy or before the old news is emptied.
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "records/pack.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "sysop/admin.h"
#include "world/gamedb.h"

namespace {

// 2026-03-10 12:34:56 in this machine's time zone (the kept files' names).
const std::time_t kNow = local_time(2026, 3, 10, 12, 34, 56);

int news_in(const char* path) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(path, &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* s = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(h, "SELECT count(*) FROM news WHERE kind=1", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(h);
  return n;
}

pid_t visit = -1;
int visit_done = -1;

// The rename of the new game, and a new player's visit right after it: the
// visit adds its record and posts its news. The new game goes on once the
// visit is done or is seen to wait (half a second: it waits for good when
// the new file is held, as it should).
int rename_then_visit(const char* from, const char* to) {
  int r = ::rename(from, to);
  int done[2];
  if (::pipe(done) != 0) return -1;
  // A visit is a process of its own: no SQLite connection of the new game
  // (the hall of fame's look opens one) may cross the fork.
  gamedb_close();
  visit = ::fork();
  if (visit == 0) {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != done[1]) ::close(fd);
    gamedb_forget_after_fork();
    tUserRecord rec = make_player("Newcomer", "New Board", "Neo");
    bool ok = append_player(rec) >= 0;
    NewsItem it;
    it.kind = NewsKind::new_board;
    it.a = "New Board";
    ok = post_news(it) && ok;
    char c = ok ? 'y' : 'n';
    (void)!::write(done[1], &c, 1);
    ::_exit(ok ? 0 : 1);
  }
  ::close(done[1]);
  visit_done = done[0];
  pollfd p{visit_done, POLLIN, 0};
  ::poll(&p, 1, 500);
  return r;
}

class NewGameStoreTest : public GameTest {
 protected:
  void TearDown() override {
    pack_ops = {::rename, ::fsync};
    GameTest::TearDown();
  }
};

TEST_F(NewGameStoreTest, AVisitInBetweenWritesIntoTheNewStore) {
  write_players({make_player("Ann", "Old Board", "Ann")});
  NewsItem old;
  old.kind = NewsKind::new_board;
  old.a = "Old Board";
  ASSERT_TRUE(post_news(old));
  gamedb_close();
  pack_ops.rename = rename_then_visit;
  std::istringstream in;
  std::ostringstream out, err;
  ASSERT_EQ(run_new_game(true, kNow, in, out, err), 0) << err.str();
  ASSERT_GT(visit, 0);
  EXPECT_EQ(exit_code_of(visit), 0);
  ::close(visit_done);
  gamedb_close();
  EXPECT_EQ(news_in("torval-20260310-123456.db"), 1) << "the kept copy holds the old game's news only";
  EXPECT_EQ(news_in(GAMEDB_FILE), 1) << "the newcomer's news is in the new game";
  EXPECT_EQ(count_records(), 1);
}

}  // namespace
