// The store keeps what it is given: ids never given twice, letters that
// follow the player's record, nodes that create the file together, a busy
// store that holds nobody long, rows cleaned however they were written, and
// files that are not ours left alone.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "door/kit_internal.h"
#include "records/usersfile.h"
#include "social/sysopmail.h"
#include "support/harness.h"
#include "support/store_holder.h"
#include "world/gamedb.h"

namespace {

int64_t ask_sql(const char* sql) {
  sqlite3* h = nullptr;
  sqlite3_open(GAMEDB_FILE, &h);
  sqlite3_stmt* s = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    v = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(h);
  return v;
}

tUserRecord player_with_id(const std::string& name, const std::string& board, const std::string& handle,
                           uint32_t id) {
  tUserRecord r = make_player(name, board, handle);
  set_player_id(r, id);
  return r;
}

class StoreKeepingTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    write_players({player_with_id("Ann Alpha", "Alpha Board", "Ann", 101),
                   player_with_id("Bob Beta", "Beta Board", "Bob", 202)});
  }
  MailSender ann{"", "Ann Alpha", "Alpha Board", "Ann"};
  MailOwner bob{202, "Bob Beta"};
};

// The arrival check tells ids above the newest one it told: an id given
// again after the newest letter was deleted would never be told.
TEST_F(StoreKeepingTest, AnIdIsNeverGivenTwice) {
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "one", {"x"}), MailResult::delivered);
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "two", {"x"}), MailResult::delivered);
  int64_t newest = newest_unread_id(bob);
  ASSERT_TRUE(delete_mail(newest, bob));
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "three", {"x"}), MailResult::delivered);
  EXPECT_GT(newest_unread_id(bob), newest);
  // Emptied box, closed and opened again: still no id comes back.
  for (const MailMessage& m : mailbox(bob)) delete_mail(m.id, bob);
  gamedb_close();
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "four", {"x"}), MailResult::delivered);
  EXPECT_GT(newest_unread_id(bob), newest + 1);
}

// A store of the first schema: its letters and their ids are kept, they go
// to their players by name until the record has an id and takes them.
TEST_F(StoreKeepingTest, AnOldStoreIsBroughtUpWithItsLettersAndIds) {
  run_sql(
      "CREATE TABLE mail(id INTEGER PRIMARY KEY, to_name BLOB NOT NULL, from_bbs BLOB NOT NULL,"
      " from_name BLOB NOT NULL, from_board BLOB NOT NULL, from_handle BLOB NOT NULL, sent INTEGER NOT NULL,"
      " subject BLOB NOT NULL, body BLOB NOT NULL, unread INTEGER NOT NULL);"
      "CREATE INDEX mail_to ON mail(to_name, unread, id); CREATE INDEX mail_sent ON mail(sent);"
      "CREATE TABLE news(id INTEGER PRIMARY KEY, day INTEGER NOT NULL, at INTEGER NOT NULL, kind INTEGER NOT "
      "NULL,"
      " a BLOB NOT NULL, b BLOB NOT NULL, c BLOB NOT NULL, n INTEGER NOT NULL, n2 INTEGER NOT NULL);"
      "CREATE TABLE away(id INTEGER PRIMARY KEY, to_name BLOB NOT NULL, day INTEGER NOT NULL, at INTEGER NOT "
      "NULL,"
      " kind INTEGER NOT NULL, a BLOB NOT NULL, b BLOB NOT NULL, c BLOB NOT NULL, n INTEGER NOT NULL,"
      " n2 INTEGER NOT NULL);"
      // The game bound every name as a blob.
      "INSERT INTO mail VALUES(7, CAST('Bob Beta' AS BLOB), '', 'Ann Alpha', 'Alpha Board', 'Ann', 5, 'old',"
      " 'kept', 1);"
      "INSERT INTO mail VALUES(9, CAST('Cy Gone' AS BLOB), '', 'Ann Alpha', 'Alpha Board', 'Ann', 5, "
      "'orphan',"
      " 'x', 1);"
      "PRAGMA user_version=1;");
  ASSERT_TRUE(gamedb_open()) << gamedb_problem();
  EXPECT_EQ(ask_sql("PRAGMA user_version"), GAMEDB_SCHEMA);
  EXPECT_EQ(ask_sql("PRAGMA application_id"), GAMEDB_APPLICATION_ID);
  // Bob's record has an id now; the letter from before is his once claimed.
  EXPECT_TRUE(mailbox(bob).empty());
  EXPECT_EQ(claim_old_mail(bob), 1);
  auto box = mailbox(bob);
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].id, 7);
  EXPECT_EQ(box[0].body, std::vector<std::string>{"kept"});
  ASSERT_TRUE(delete_mail(9, ""));
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "new", {"x"}), MailResult::delivered);
  EXPECT_GT(newest_unread_id(bob), 9);
}

// A pack that could not reach a busy store left a dropped player's letters
// and events behind; a new player of the same name never sees them, and
// the next maintenance deletes them.
TEST_F(StoreKeepingTest, MailFollowsTheRecordNotTheName) {
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "for the first Bob", {"x"}), MailResult::delivered);
  post_away(bob, NewsItem{});
  gamedb_close();
  {
    gamedb_set_waits(50, 0);
    StoreHolder busy;
    tUserRecord gone;
    ASSERT_EQ(readplyr(&gone, 1), 1);
    gone.status = STATUS_DELETED;
    ASSERT_EQ(saveplyr(&gone, 1), 1);
    forget_players({gone});  // the store is busy: nothing deleted now
  }
  gamedb_set_waits(0, -1);
  // The slot is taken again by a new player of the same names.
  write_players({player_with_id("Ann Alpha", "Alpha Board", "Ann", 101),
                 player_with_id("Bob Beta", "Beta Board", "Bob", 303)});
  MailOwner new_bob{303, "Bob Beta"};
  EXPECT_EQ(unread_mail(new_bob), 0);
  EXPECT_TRUE(mailbox(new_bob).empty());
  EXPECT_TRUE(take_away(new_bob, false).empty()) << "nor the old player's events";
  EXPECT_EQ(mailbox("").size(), 1u) << "still in the store until maintenance";
  EXPECT_NE(trim_news_and_mail(dt{2026, 3, 10}, 3, 0), "");
  EXPECT_TRUE(mailbox("").empty());
  EXPECT_TRUE(take_away(bob, false).empty());
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "for the new Bob", {"x"}), MailResult::delivered);
  ASSERT_EQ(mailbox(new_bob).size(), 1u);
  EXPECT_EQ(mailbox(new_bob)[0].subject, "for the new Bob");
}

// Nodes that find no torval.db start together: one creates it, the others
// wait and open what it made; every one of them can send.
TEST_F(StoreKeepingTest, NodesCreatingTheStoreTogetherAllGetIt) {
  for (int round = 0; round < 5; ++round) {
    gamedb_close();
    std::remove(GAMEDB_FILE);
    std::remove("torval.db-wal");
    std::remove("torval.db-shm");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> nodes;
    for (int i = 0; i < 8; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        close(go[1]);
        char c;
        (void)!read(go[0], &c, 1);  // all start at once
        gamedb_forget_after_fork();
        _exit(deliver_mail(ann, {-1, "Bob", ""}, "hello", {"x"}) == MailResult::delivered ? 0 : 1);
      }
      nodes.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    int failed = 0;
    for (pid_t p : nodes) failed += exit_code_of(p) != 0;
    EXPECT_EQ(failed, 0) << "round " << round << ": " << read_file("torval.log");
    EXPECT_EQ(mailbox(bob).size(), 8u);
  }
}

// Another node holds the store: a letter is refused as busy (kept by the
// caller), a crime's news does not hold the caller and is written later, a
// letter read is marked read once the store frees.
TEST_F(StoreKeepingTest, ABusyStoreHoldsNobodyAndLosesNothing) {
  ASSERT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "one", {"x"}), MailResult::delivered);
  int64_t letter = newest_unread_id(bob);
  gamedb_set_waits(100, 20);
  {
    StoreHolder busy;
    EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "two", {"x"}), MailResult::store_busy);
    NewsItem it;
    it.kind = NewsKind::burgled;
    it.a = "Beta Board";
    post_news_soon(it);
    post_away_soon("Bob Beta", it);
    EXPECT_TRUE(mark_mail_read(letter));
    EXPECT_EQ(unread_mail(bob), 0) << "read for this visit already";
    EXPECT_NE(read_file("torval.log").find("kept for the next change"), std::string::npos);
  }
  EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "two", {"x"}), MailResult::delivered);
  gamedb_close();
  EXPECT_EQ(unread_mail(bob), 1);
  EXPECT_EQ(news_between(0, 1 << 30).size(), 1u);
  EXPECT_EQ(take_away("Bob Beta").size(), 1u);
  for (const MailMessage& m : mailbox(bob)) EXPECT_TRUE(m.id != letter || !m.unread);
}

// A visit whose caller hangs up while it waits for another node's write
// stops waiting at once (the store's wait is set far longer here).
TEST_F(StoreKeepingTest, AHangUpEndsAWaitForTheStore) {
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  StoreHolder busy;
  pid_t visit = fork();
  if (visit == 0) {
    gamedb_forget_after_fork();
    od_kit_install_signals();
    gamedb_set_waits(60000, 60000);
    _exit(deliver_mail(ann, {-1, "Bob", ""}, "x", {"y"}) == MailResult::store_busy ? 0 : 1);
  }
  ::usleep(100000);  // either way: a signal before the wait ends it as well
  ::kill(visit, SIGHUP);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1000 && (done = waitpid(visit, &status, WNOHANG)) == 0; ++i) ::usleep(10000);
  if (done == 0) {
    ::kill(visit, SIGKILL);
    waitpid(visit, &status, 0);
    FAIL() << "the wait went on after the hang-up";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What a visit could not write before it ended is written at its end, or
// named in the log when the store stays busy.
TEST_F(StoreKeepingTest, WhatCouldNotWaitIsFlushedOrLoggedByName) {
  ASSERT_TRUE(gamedb_open());
  gamedb_set_waits(50, 0);
  StoreHolder busy;
  NewsItem it;
  it.kind = NewsKind::hacked;
  it.a = "Victim Board";
  post_news_soon(it);
  EXPECT_FALSE(gamedb_flush(0));
  EXPECT_NE(read_file("torval.log").find("dropped news item of kind 3 (Victim Board)"), std::string::npos);
}

// Rows written into the file by other means are shown as clean as the
// netmail reader's: no escape reaches the caller's terminal (a window
// title, a query the terminal would answer as keys), nothing past the
// widths.
TEST_F(StoreKeepingTest, RowsAreCleanedAndCutAsTheyAreRead) {
  ASSERT_TRUE(gamedb_open());
  const std::string hostile =
      "a\x1b]0;owned\x07"
      "b\x1b[6n"
      "c\x1b[c"
      "d\x1b"
      "P+q\x1b\\"
      "e\x9b" +
      std::string(700, 'w');
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(GAMEDB_FILE, &h), SQLITE_OK);
  for (const char* sql :
       {"INSERT INTO mail(to_name, to_uid, from_bbs, from_name, from_board, from_handle, sent, subject, body,"
        " unread) VALUES('Bob Beta', 202, ?1, ?1, ?1, ?1, 0, ?1, ?1 || X'0A' || ?1, 1)",
        "INSERT INTO news(day, at, kind, a, b, c, n, n2) VALUES(5, 0, 1, ?1, ?1, ?1, 0, 0)",
        "INSERT INTO away(to_name, day, at, kind, a, b, c, n, n2) VALUES(CAST('Bob Beta' AS BLOB), 5, 0, 1, "
        "?1, ?1, ?1, 0, 0)"}) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_bind_blob(s, 1, hostile.data(), static_cast<int>(hostile.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  auto clean = [](const std::string& s, size_t max) {
    EXPECT_LE(s.size(), max);
    EXPECT_EQ(s.find('\x1b'), std::string::npos) << s;
    EXPECT_EQ(s.find("owned"), std::string::npos) << s;
    EXPECT_EQ(s.find("6n"), std::string::npos) << s;
    EXPECT_EQ(s.rfind("abcde", 0), 0u) << s;
  };
  auto box = mailbox(bob);
  ASSERT_EQ(box.size(), 1u);
  for (const std::string* f : {&box[0].from.bbs, &box[0].from.name, &box[0].from.board, &box[0].from.handle})
    clean(*f, 40);
  clean(box[0].subject, MAIL_SUBJECT_MAX);
  ASSERT_EQ(box[0].body.size(), 2u);
  for (const std::string& line : box[0].body) clean(line, MAIL_LINE_MAX);
  std::vector<NewsItem> items = news_between(0, 10);
  std::vector<NewsItem> away = take_away("Bob Beta");
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(away.size(), 1u);
  for (const NewsItem& it : {items[0], away[0]})
    for (const std::string* f : {&it.a, &it.b, &it.c}) clean(*f, 78);
}

// Files that are not a store of this game, or that it could not write, are
// never written (not even their journal mode) and are named for what they
// are, by the game and by --check.
TEST_F(StoreKeepingTest, FilesThatAreNotOursAreNamedAndLeftAlone) {
  // Another program's database that happens to use user_version 1.
  run_sql("CREATE TABLE accounts(id, owner); PRAGMA user_version=1;");
  std::string before = read_file(GAMEDB_FILE);
  EXPECT_FALSE(gamedb_open());
  EXPECT_NE(gamedb_problem().find("another program"), std::string::npos) << gamedb_problem();
  EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "x", {}), MailResult::store_out_of_order);
  EXPECT_EQ(read_file(GAMEDB_FILE), before) << "not even switched to WAL";
  EXPECT_NE(gamedb_quick_check(GAMEDB_FILE).find("another program"), std::string::npos);
  EXPECT_NE(read_file("torval.log").find("a letter refused"), std::string::npos);
  // One whose application id is a negative number is named the same way.
  gamedb_close();
  run_sql("PRAGMA application_id=-5;");
  EXPECT_FALSE(gamedb_open());
  EXPECT_NE(gamedb_problem().find("application id -5"), std::string::npos) << gamedb_problem();

  struct Case {
    const char* what;
    void (*make)();
    const char* cause;
  };
  const Case cases[] = {
      {"read-only",
       [] {
         ASSERT_TRUE(gamedb_open());
         gamedb_close();
         chmod(GAMEDB_FILE, 0444);
       },
       "read-only"},
      {"symlink",
       [] {
         write_file("other.db", "");
         ASSERT_EQ(symlink("other.db", GAMEDB_FILE), 0);
       },
       "symbolic link"},
      {"directory", [] { ASSERT_EQ(mkdir(GAMEDB_FILE, 0755), 0); }, "directory"},
  };
  for (const Case& c : cases) {
    gamedb_close();
    std::remove(GAMEDB_FILE);
    std::remove("torval.db-wal");
    std::remove("torval.db-shm");
    c.make();
    gamedb_close();
    EXPECT_FALSE(gamedb_open()) << c.what;
    EXPECT_NE(gamedb_problem().find(c.cause), std::string::npos) << c.what << ": " << gamedb_problem();
    EXPECT_NE(gamedb_quick_check(GAMEDB_FILE).find(c.cause), std::string::npos)
        << c.what << ": " << gamedb_quick_check(GAMEDB_FILE);
    EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "x", {}), MailResult::store_out_of_order) << c.what;
    chmod(GAMEDB_FILE, 0644);
  }
}

}  // namespace
