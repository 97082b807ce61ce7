// The shared store: mail delivery and its limits, news and away events, and
// a database that is not ours or is damaged.
#include "world/gamedb.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "records/usersfile.h"
#include "support/harness.h"

namespace {

// Two players are on file before each test: Ann in slot 0 and Bob in slot 1. Tests that address
// mail by slot depend on that order.
class GameDbTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    write_players(
        {make_player("Ann Alpha", "Alpha Board", "Ann"), make_player("Bob Beta", "Beta Board", "Bob")});
  }
  MailSender ann{"", "Ann Alpha", "Alpha Board", "Ann"};
  // A sender of their own for each letter: one sender may leave only
  // mail_per_sender() unread letters in a box.
  static MailSender sender(int i) {
    std::string n = std::to_string(i);
    return {"", "Sender " + n, "Board " + n, "S" + n};
  }
};

// An address is a slot, or -1 with a name to look up. Names match whatever their case, as "bob"
// and "BETA BOARD" do, but only whole: "Be" begins Beta Board and still finds nobody. Slot 7 lies
// past the two players.
TEST_F(GameDbTest, DeliversByHandleBoardOrSlotAndListsNewestFirst) {
  std::string to;
  // The last argument receives the player's real name, not the handle the letter was addressed to.
  // That name is the key mailbox() and unread_mail() take.
  EXPECT_EQ(deliver_mail(ann, {-1, "bob", ""}, "one", {"hello"}, &to), MailResult::delivered);
  EXPECT_EQ(to, "Bob Beta");
  // The two empty lines at the end of the body are dropped when it is stored, so box[1].body below
  // holds just "a" and "b".
  EXPECT_EQ(deliver_mail(ann, {-1, "BETA BOARD", ""}, "two", {"a", "b", "", ""}), MailResult::delivered);
  EXPECT_EQ(deliver_mail(ann, {1, "", ""}, "three", {}), MailResult::delivered);
  EXPECT_EQ(deliver_mail(ann, {-1, "Be", ""}, "x", {}), MailResult::no_such_player);
  EXPECT_EQ(deliver_mail(ann, {7, "", ""}, "x", {}), MailResult::no_such_player);
  auto box = mailbox("Bob Beta");
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[0].subject, "three");
  EXPECT_EQ(box[1].body, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(box[2].from.handle, "Ann");
  EXPECT_EQ(unread_mail("Bob Beta"), 3);
  // With "three" read, the newest unread letter is "two", though "three" is still the newest in
  // the box.
  EXPECT_TRUE(mark_mail_read(box[0].id));
  EXPECT_EQ(unread_mail("Bob Beta"), 2);
  EXPECT_EQ(newest_unread_id("Bob Beta"), box[1].id);
  // The second argument names who asks for the deletion. Ann wrote this letter, but it lies in
  // Bob's box, so she is refused.
  EXPECT_FALSE(delete_mail(box[1].id, "Ann Alpha")) << "only the owner or the sysop deletes";
  EXPECT_TRUE(delete_mail(box[1].id, "Bob Beta"));
  EXPECT_EQ(mailbox("Bob Beta").size(), 2u);
  EXPECT_TRUE(mailbox("Ann Alpha").empty());
}

TEST_F(GameDbTest, DeletedPlayerGetsNoMail) {
  tUserRecord r;
  ASSERT_EQ(readplyr(&r, 1), 1);
  // Only the status changes; the record stays in slot 1 with its name. Both ways of addressing
  // therefore have to look at the status, since the name and the slot can still be found.
  r.status = STATUS_DELETED;
  ASSERT_EQ(saveplyr(&r, 1), 1);
  EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "x", {}), MailResult::no_such_player);
  EXPECT_EQ(deliver_mail(ann, {1, "", ""}, "x", {}), MailResult::no_such_player);
}

// Every letter comes from another sender, so it is the size of the box and not the limit per
// sender that refuses the next one.
TEST_F(GameDbTest, FullMailboxDropsOldestReadOrRefuses) {
  for (int i = 0; i < MAILBOX_MAX; ++i)
    ASSERT_EQ(deliver_mail(sender(i), {-1, "Bob", ""}, std::to_string(i), {}), MailResult::delivered);
  // Nothing in the box has been read yet, and an unread letter is never dropped to make room, so
  // the new one is turned away.
  EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "over", {}), MailResult::mailbox_full);
  auto box = mailbox("Bob Beta");
  ASSERT_EQ(box.size(), size_t(MAILBOX_MAX));
  // The list is newest first, so with 50 letters numbered 0 to 49, index 10 is number 49 - 10 =
  // 39.
  mark_mail_read(box[10].id);  // subject 39
  mark_mail_read(box[20].id);  // subject 29
  // Of the two read letters, 29 is older than 39 and makes way. Letter 0 is older than both but
  // unread, so it stays, and the box remains at its maximum.
  EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "new", {}), MailResult::delivered);
  box = mailbox("Bob Beta");
  ASSERT_EQ(box.size(), size_t(MAILBOX_MAX));
  EXPECT_EQ(box[0].subject, "new");
  std::set<std::string> subjects;
  for (auto& m : box) subjects.insert(m.subject);
  EXPECT_FALSE(subjects.count("29")) << "the oldest read message went";
  EXPECT_TRUE(subjects.count("39"));
  EXPECT_TRUE(subjects.count("0"));
}

TEST_F(GameDbTest, HostileTextIsStoredCleanAndCut) {
  // A clear-screen sequence, a window title ended by a bell, and a colour change. Each goes as a
  // whole, the title's text included, which leaves "red".
  std::string esc = "\x1b[2J\x1b]0;title\x07red\x1b[31m";
  // The length 8 is passed because a string built from the bare literal would end at the zero
  // byte. High CP437 bytes and the game's own text codes are kept as they are.
  std::vector<std::string> body = {esc, std::string("nul\0byte", 8), "\xff\xb0\xdb kept",
                                   "~CR |01 codes stay text", std::string(100, 'x')};
  for (int i = 0; i < 45; ++i) body.push_back("line");
  // The sender's fields are cleaned like the body: the blink sequence inside "Board" and the bell
  // after "H" go. The subject is cut to 40 characters, which also takes its line break off.
  ASSERT_EQ(
      deliver_mail({"", "", "B\x1b[5moard", "H\x07"}, {-1, "Bob", ""}, std::string(60, 's') + "\r\n", body),
      MailResult::delivered);
  auto m = mailbox("Bob Beta").at(0);
  EXPECT_EQ(m.subject, std::string(40, 's'));
  EXPECT_EQ(m.from.board, "Board");
  EXPECT_EQ(m.from.handle, "H");
  ASSERT_EQ(m.body.size(), size_t(MAIL_LINES_MAX));
  EXPECT_EQ(m.body[0], "red");
  EXPECT_EQ(m.body[1], "nulbyte");
  EXPECT_EQ(m.body[2], "\xff\xb0\xdb kept");
  EXPECT_EQ(m.body[3], "~CR |01 codes stay text");
  EXPECT_EQ(m.body[4], std::string(78, 'x'));
}

TEST_F(GameDbTest, NewsAndAwayEvents) {
  post_news({0, 100, 0, NewsKind::new_board, "Alpha Board", "Ann", "", 0, 0});
  post_news({0, 101, 0, NewsKind::purchase, "Beta Board", "a 486", "", 0, 0});
  post_news({0, 102, 0, NewsKind::announcement, "hi", "", "", 0, 0});
  // Both ends of the range count, and the newest item comes first: day 102, then day 101.
  auto items = news_between(101, 102);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, NewsKind::announcement);
  EXPECT_EQ(items[1].b, "a 486");
  // The day given is itself kept: days 100 and 101 go, 102 stays.
  EXPECT_EQ(purge_news_before(102), 2);
  EXPECT_EQ(news_between(0, 1000).size(), 1u);

  post_away("Bob Beta", {0, 5, 0, NewsKind::burgled, "Beta Board", "", "computer", 0, 0});
  post_away_all({"Ann Alpha", "Bob Beta"}, {0, 5, 0, NewsKind::announcement, "party", "", "", 0, 0});
  // Passing false only looks at the events; without it, reading them also removes them. Unlike
  // news, they come oldest first, so the burglary precedes the party.
  EXPECT_EQ(take_away("Bob Beta", false).size(), 2u);
  auto ev = take_away("Bob Beta");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, NewsKind::burgled);
  EXPECT_TRUE(take_away("Bob Beta").empty()) << "told once";
  // The event posted to both players is held for each of them, so Bob's reading it did not use up
  // Ann's.
  EXPECT_EQ(take_away("Ann Alpha").size(), 1u);
}

TEST_F(GameDbTest, PurgesOldMailAndAPlayersMail) {
  // A lambda without captures can still read a static local, so assigning to now moves the store's
  // clock between letters: one is sent at 1000, the other at 5000.
  static int64_t now = 1000;
  gamedb_set_clock([] { return now; });
  deliver_mail(ann, {-1, "Bob", ""}, "old", {});
  now = 5000;
  deliver_mail(ann, {-1, "Bob", ""}, "new", {});
  post_away("Bob Beta", {0, 5, 0, NewsKind::burgled, "x", "", "y", 0, 0});
  EXPECT_EQ(purge_mail_before(2000), 1);
  EXPECT_EQ(mailbox("Bob Beta").at(0).subject, "new");
  // The count covers letters only. The away event posted above goes as well, as the empty
  // take_away() below shows.
  EXPECT_EQ(delete_player_mail("Bob Beta"), 1);
  EXPECT_TRUE(mailbox("").empty());
  EXPECT_TRUE(take_away("Bob Beta").empty());
}

// A file the game did not make, or one from a newer game, is left as it
// is: the store is out of order, and the log names the file.
TEST_F(GameDbTest, ForeignOrNewerDatabaseIsNeverTouched) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* cause;
  };
  std::vector<Case> cases = {{"garbage", std::string(4096, 'z'), "not a database"}};
  for (auto& c : cases) {
    write_file(GAMEDB_FILE, c.bytes);
    // Closing makes the next open look at the file just written instead of going on with a store
    // already open.
    gamedb_close();
    EXPECT_FALSE(gamedb_open()) << c.name;
    EXPECT_NE(gamedb_problem().find(c.cause), std::string::npos) << gamedb_problem();
    // Writers report a store that cannot be opened through their result. The bytes are compared
    // after these attempts, so neither the open nor a later write may alter the file.
    EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "x", {}), MailResult::store_out_of_order);
    EXPECT_FALSE(post_news({}));
    EXPECT_EQ(read_file(GAMEDB_FILE), c.bytes) << c.name;
    EXPECT_NE(read_file("torval.log").find("torval.db"), std::string::npos);
    EXPECT_NE(gamedb_quick_check(GAMEDB_FILE), "");
  }
}

TEST_F(GameDbTest, NewerSchemaAndOtherProgramsTablesAreRefused) {
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  // Bump the version and add a table the way a newer game would.
  run_sql("PRAGMA user_version=9; CREATE TABLE later(x);");
  // Taken after the version was raised, so the comparison below covers only what the refused open
  // might have written.
  std::string before = read_file(GAMEDB_FILE);
  EXPECT_FALSE(gamedb_open());
  EXPECT_NE(gamedb_problem().find("newer"), std::string::npos) << gamedb_problem();
  EXPECT_EQ(read_file(GAMEDB_FILE), before);
  EXPECT_NE(gamedb_quick_check(GAMEDB_FILE).find("newer"), std::string::npos);

  gamedb_close();
  std::remove(GAMEDB_FILE);
  // A fresh SQLite file has user_version 0, so this one is refused for its unknown table and not
  // for its version.
  run_sql("CREATE TABLE theirs(x);");
  EXPECT_FALSE(gamedb_open());
  EXPECT_NE(gamedb_problem().find("another program"), std::string::npos);
}

// SQLite accepts an empty file as a new database, so following the link would succeed and fill
// elsewhere.db with tables. That it is still empty shows the link was not followed.
TEST_F(GameDbTest, SymlinkIsNotFollowed) {
  write_file("elsewhere.db", "");
  ASSERT_EQ(symlink("elsewhere.db", GAMEDB_FILE), 0);
  EXPECT_FALSE(gamedb_open());
  EXPECT_EQ(read_file("elsewhere.db"), "");
}

// An empty string means no problem was found, and a store that does not exist yet counts as sound.
TEST_F(GameDbTest, CheckPassesOnSoundOrMissingStore) {
  EXPECT_EQ(gamedb_quick_check(GAMEDB_FILE), "");
  deliver_mail(ann, {-1, "Bob", ""}, "x", {"y"});
  EXPECT_EQ(gamedb_quick_check(GAMEDB_FILE), "");
}

// Two processes each send 40 messages to the other's player at once:
// every one arrives once.
TEST_F(GameDbTest, TwoNodesSendingAtOnceLoseAndDoubleNothing) {
  // The store is created before the fork and closed again, because an SQLite connection must not
  // be carried into a child process.
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  // The child returns its count of failed sends as its exit code; at most 40, it fits the eight
  // bits an exit status has. _exit() keeps the child from running the parent's exit handlers.
  auto node = [&](const char* to, const char* tag) {
    pid_t pid = fork();
    if (pid == 0) {
      gamedb_forget_after_fork();
      int bad = 0;
      for (int i = 0; i < 40; ++i)
        if (deliver_mail(sender(i), {-1, to, ""}, std::string(tag) + std::to_string(i), {"x"}) !=
            MailResult::delivered)
          ++bad;
      _exit(bad);
    }
    return pid;
  };
  // Read mail so no box fills: 40 < 50.
  pid_t a = node("Bob", "a"), b = node("Ann", "b");
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  EXPECT_EQ(WEXITSTATUS(sa), 0);
  EXPECT_EQ(WEXITSTATUS(sb), 0);
  for (auto [name, tag] : {std::pair{"Bob Beta", 'a'}, std::pair{"Ann Alpha", 'b'}}) {
    std::set<std::string> subjects;
    auto box = mailbox(name);
    for (auto& m : box) subjects.insert(m.subject);
    // A box of 40 shows that none was lost or added, and 40 different subjects that none came
    // twice.
    EXPECT_EQ(box.size(), 40u) << name;
    EXPECT_EQ(subjects.size(), 40u) << name;
    EXPECT_EQ(*subjects.begin() + "", std::string(1, tag) + "0");
  }
}

}  // namespace
