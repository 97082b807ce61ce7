// What keeps a mailbox from being flooded (one sender's unread letters,
// blocks) and the wall's store: limits decided where the row is written.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "door/od.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

// Bob's box receives nearly all the mail. The senders differ in name, board and handle, apart from
// far_ann, who shares Ann's handle so that a match by handle alone would show.
class MailboxLimitsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    write_players({make_player("Ann Alpha", "Alpha Board", "Ann"), make_player("Bob Beta", "Beta Board", "Bob"),
                   make_player("Cy Gamma", "Gamma Board", "Cy")});
  }
  MailResult to_bob(const MailSender& from, const std::string& subject = "s") {
    return deliver_mail(from, {-1, "Bob", ""}, subject, {"x"});
  }
  MailSender ann{"", "Ann Alpha", "Alpha Board", "Ann"};
  MailSender cy{"", "Cy Gamma", "Gamma Board", "Cy"};
  // A player of another BBS whose handle is Ann too: another sender.
  MailSender far_ann{"1:2/3 Far BBS", "", "Far Board", "Ann"};
};

// The count belongs to one sender and one box, and only unread letters are in it.
TEST_F(MailboxLimitsTest, OneSenderLeavesAtMostTheLimitUnread) {
  for (int i = 0; i < MAIL_PER_SENDER_DEFAULT; ++i) ASSERT_EQ(to_bob(ann), MailResult::delivered) << i;
  EXPECT_EQ(to_bob(ann), MailResult::sender_limit);
  EXPECT_EQ(to_bob(cy), MailResult::delivered) << "another sender still gets in";
  EXPECT_EQ(to_bob(far_ann), MailResult::delivered) << "the same handle of another BBS is another sender";
  // A board name or handle Ann takes on later does not reset her count.
  EXPECT_EQ(to_bob({"", "Ann Alpha", "New Board", "Annie"}), MailResult::sender_limit);
  // The list is newest first, so back() is Ann's oldest letter. The front one is from far_ann, and
  // reading it would make no room for Ann.
  mark_mail_read(mailbox("Bob Beta").back().id);
  EXPECT_EQ(to_bob(ann), MailResult::delivered) << "a letter read makes room for one";
  EXPECT_EQ(to_bob(ann), MailResult::sender_limit);
  EXPECT_NE(read_file("torval.log").find("refused (the sender's limit)"), std::string::npos);
}

TEST_F(MailboxLimitsTest, TorvalCfgSetsTheLimit) {
  write_file("torval.cfg", "mail-per-sender 3\n");
  // The argument list ends in a null pointer as main()'s does. The cast is there because string
  // literals are const.
  std::vector<char*> argv{const_cast<char*>("torval"), nullptr};
  od_parse_cmd_line(1, argv.data());
  EXPECT_EQ(mail_per_sender(), 3);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(to_bob(ann), MailResult::delivered);
  EXPECT_EQ(to_bob(ann), MailResult::sender_limit);
  // Parsing again without the file brings the default back, so a limit from an earlier parse does
  // not linger.
  std::remove("torval.cfg");
  od_parse_cmd_line(1, argv.data());
  EXPECT_EQ(mail_per_sender(), MAIL_PER_SENDER_DEFAULT);
  // The league's run reads no door options: the file holds for it too.
  write_file("torval.cfg", "league torval01\nmail-per-sender 2\n");
  // No options are parsed between writing the file and this call, yet the limit is already 2.
  EXPECT_EQ(mail_per_sender(), 2);
}

TEST_F(MailboxLimitsTest, BlockedSenderIsRefusedAsByAFullBoxUntilLetThrough) {
  ASSERT_EQ(to_bob(ann, "before"), MailResult::delivered);
  ASSERT_TRUE(set_mail_block("Bob Beta", ann, true));
  EXPECT_TRUE(mail_blocked("Bob Beta", ann));
  EXPECT_EQ(to_bob(ann), MailResult::mailbox_full) << "a block reads as a full box";
  // Board and handle both differ from the blocked sender's; the real name alone carries the block.
  EXPECT_EQ(to_bob({"", "Ann Alpha", "Renamed", "Annie"}), MailResult::mailbox_full) << "by real name";
  EXPECT_EQ(to_bob(cy), MailResult::delivered);
  EXPECT_EQ(to_bob(far_ann), MailResult::delivered);
  EXPECT_EQ(deliver_mail(ann, {-1, "Cy", ""}, "s", {}), MailResult::delivered) << "Bob's block is Bob's";
  ASSERT_TRUE(set_mail_block("Bob Beta", far_ann, true));
  EXPECT_EQ(to_bob(far_ann), MailResult::mailbox_full);
  // Two blocks stand in Bob's list by now, for two senders with the handle Ann. Lifting one must
  // leave the other, as the last check shows.
  ASSERT_TRUE(set_mail_block("Bob Beta", ann, false));
  EXPECT_FALSE(mail_blocked("Bob Beta", ann));
  EXPECT_EQ(to_bob(ann), MailResult::delivered);
  EXPECT_EQ(to_bob(far_ann), MailResult::mailbox_full) << "the other block stays";
}

TEST_F(MailboxLimitsTest, DeleteFromOneSenderLeavesTheOthers) {
  for (int i = 0; i < 3; ++i) to_bob(ann);
  to_bob(far_ann);
  to_bob(cy);
  // A letter from the same sender in another box: deleting from Bob's box must not reach it.
  deliver_mail(ann, {-1, "Cy", ""}, "s", {});
  EXPECT_EQ(delete_mail_from("Bob Beta", ann), 3);
  std::map<std::string, int> left;
  // Grouped by board, because Ann and far_ann have the same handle and would be counted as one.
  for (const MailMessage& m : mailbox("Bob Beta")) ++left[m.from.board];
  EXPECT_EQ(left, (std::map<std::string, int>{{"Far Board", 1}, {"Gamma Board", 1}}));
  EXPECT_EQ(mailbox("Cy Gamma").size(), 1u);
  EXPECT_EQ(delete_mail_from("Bob Beta", far_ann), 1);
  EXPECT_EQ(delete_mail_from("Bob Beta", far_ann), 0);
}

TEST_F(MailboxLimitsTest, PlayerGoneTakesTheirBlocksAlong) {
  set_mail_block("Bob Beta", ann, true);
  // Blocks are kept under the player's name, so one left behind would pass to whoever takes that
  // name next.
  delete_player_mail("Bob Beta");
  EXPECT_FALSE(mail_blocked("Bob Beta", ann)) << "a new player of that name starts with none";
}

// ---- the wall -----------------------------------------------------------------

TEST_F(MailboxLimitsTest, WallTakesThreeADayCleanedAndShowsNewestFirst) {
  const int day = 20000;
  // A remark of blanks is refused and uses up none of the day's three, so the next three still go
  // through.
  EXPECT_EQ(post_wall("Ann Alpha", "Ann", "   ", day), WallResult::empty);
  EXPECT_EQ(post_wall("Ann Alpha", "Ann", "first", day), WallResult::posted);
  EXPECT_EQ(post_wall("Ann Alpha", "Ann", "\x1b[2Jsecond ~CR |01", day), WallResult::posted);
  EXPECT_EQ(post_wall("Ann Alpha", "Ann", std::string(90, 'x'), day), WallResult::posted);
  EXPECT_EQ(post_wall("Ann Alpha", "Ann", "fourth", day), WallResult::day_limit);
  EXPECT_EQ(post_wall("Cy Gamma", "Cy", "mine", day), WallResult::posted);
  // The limit is counted for each day, so the next day opens a new allowance.
  EXPECT_EQ(post_wall("Ann Alpha", "Ann", "next day", day + 1), WallResult::posted);
  EXPECT_EQ(wall_count("Ann Alpha", day), WALL_PER_DAY);
  std::vector<WallRemark> w = wall_between(day, day + 1);
  // Three from Ann and one from Cy on the first day, and one from Ann on the next. The blank
  // remark and the fourth left no row.
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[0].text, "next day");
  EXPECT_EQ(w[1].handle, "Cy");
  EXPECT_EQ(w[2].text, std::string(WALL_TEXT_MAX, 'x'));
  EXPECT_EQ(w[3].text, "second ~CR |01") << "codes stay text, escapes go";
  // The third argument caps how many remarks are returned.
  EXPECT_EQ(wall_between(day, day + 1, 2).size(), 2u);
  EXPECT_TRUE(delete_wall(w[1].id));
  EXPECT_FALSE(delete_wall(w[1].id));
  // The first day held four remarks and Cy's was just deleted, so three go. The day given is
  // itself kept, with its one remark.
  EXPECT_EQ(purge_wall_before(day + 1), 3);
  EXPECT_EQ(wall_between(0, day + 1).size(), 1u);
}

// Two nodes write on the wall at once: every remark is kept once, and one
// player's day limit holds across both.
TEST_F(MailboxLimitsTest, TwoNodesWritingOnTheWallAtOnce) {
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  const int day = 20000;
  // The pipe is a starting gate: nothing is ever written to it, and a read returns 0 once every
  // copy of its write end is closed.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto node = [&](const char* name, char tag) {
    pid_t pid = fork();
    if (pid == 0) {
      gamedb_forget_after_fork();
      // The child inherits a copy of the write end. Left open, it would keep the child's own read
      // waiting for ever.
      close(go[1]);
      char c;
      // Exit code 9 cannot be taken for a count, as a child makes only 3 + 5 = 8 tries.
      if (read(go[0], &c, 1) != 0) _exit(9);  // both start when the pipe closes
      int posted = 0;
      for (int i = 0; i < 3; ++i)
        if (post_wall(name, name, std::string(1, tag) + std::to_string(i), day) == WallResult::posted) ++posted;
      // The player both nodes write as: 5 tries each, 3 in all.
      for (int i = 0; i < 5; ++i)
        if (post_wall("Cy Gamma", "Cy", std::string(1, tag) + "cy" + std::to_string(i), day) == WallResult::posted)
          ++posted;
      _exit(posted);
    }
    return pid;
  };
  pid_t a = node("Ann Alpha", 'a'), b = node("Bob Beta", 'b');
  close(go[0]);
  // The parent closes its write end only after both forks, so neither child can start before the
  // other exists.
  close(go[1]);
  int pa = exit_code_of(a), pb = exit_code_of(b);
  // Which node gets how many of Cy's three remarks is open, so only the sum is fixed: 3 for Ann, 3
  // for Bob and the day's limit for Cy.
  EXPECT_EQ(pa + pb, 3 + 3 + WALL_PER_DAY);
  std::map<std::string, int> by;
  // Counted from the store as well, since the exit codes only tell what each child believed it had
  // posted.
  for (const WallRemark& r : wall_between(day, day)) ++by[r.name];
  EXPECT_EQ(by, (std::map<std::string, int>{{"Ann Alpha", 3}, {"Bob Beta", 3}, {"Cy Gamma", WALL_PER_DAY}}));
}

// Unlike the hall of fame, remarks and blocks belong to one game and do not pass into the next.
TEST_F(MailboxLimitsTest, NewGameEmptiesTheWallAndTheBlocks) {
  post_wall("Ann Alpha", "Ann", "hi", 20000);
  set_mail_block("Bob Beta", ann, true);
  std::string why;
  ASSERT_TRUE(gamedb_keep_and_empty("kept.db", why)) << why;
  EXPECT_TRUE(wall_between(0, 30000).empty());
  EXPECT_FALSE(mail_blocked("Bob Beta", ann));
}

}  // namespace
