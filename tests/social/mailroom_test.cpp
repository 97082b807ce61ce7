// The mail room when nodes meet: a letter arriving after the newest one was
// deleted is still announced, and a letter typed while another node holds
// the store is kept until the caller gives up.
#include <unistd.h>

#include "game/netmail.h"
#include "records/usersfile.h"
#include "social/visitnews.h"
#include "support/harness.h"
#include "support/store_holder.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class MailRoomTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
    write_players({make_player("Alice", "Alice Board", "Al"), make_player("Bob", "Bob Board", "Bo")});
    plyrcnt = livecnt = 2;
    ASSERT_EQ(readplyr(&plyr, 1), 1);
  }
  // Another node sends Bob a letter.
  static void letter_from_another_node(const char* subject) {
    pid_t pid = fork();
    if (pid == 0) {
      gamedb_forget_after_fork();
      _exit(deliver_mail({"", "Alice", "Alice Board", "Al"}, {-1, "", "Bob"}, subject, {"x"}) ==
                    MailResult::delivered
                ? 0
                : 1);
    }
    ASSERT_EQ(exit_code_of(pid), 0);
  }
};

TEST_F(MailRoomTest, ALetterAfterTheNewestWasDeletedIsAnnounced) {
  letter_from_another_node("one");
  letter_from_another_node("two");
  netmail_login_notice();
  EXPECT_TRUE(showed("1108"));
  ASSERT_NE(player_id(plyr), 0u) << "a record from before ids gets one at its visit";
  ASSERT_TRUE(delete_mail(newest_unread_id(mail_owner(plyr)), mail_owner(plyr)));
  clear_output();
  letter_from_another_node("three");
  netmail_arrival_check();
  EXPECT_TRUE(showed("1109")) << testing::PrintToString(shown());
}

TEST_F(MailRoomTest, ABusyMailRoomKeepsTheLetterUntilTheCallerGivesUp) {
  ASSERT_TRUE(gamedb_open());
  gamedb_set_waits(50, 0);
  {
    StoreHolder busy;
    keys("WAl\rSubj\rkept text\r/s\rYNQ");
    netmail_menu();
    busy.release();
  }
  std::vector<std::string> got = shown_keys();
  EXPECT_EQ(std::count(got.begin(), got.end(), "1400"), 2) << testing::PrintToString(got);
  EXPECT_TRUE(showed("1137"));
  EXPECT_EQ(plyr.actions, 100) << "nothing sent, nothing spent";
  EXPECT_TRUE(mailbox("Alice").empty());

  // Held a moment only: the caller's Y sends the same letter.
  clear_output();
  {
    StoreHolder busy(300);
    keys("WAl\rSubj\rkept text\r/s\r" + std::string(40, 'Y') + "Q");
    netmail_menu();
  }
  EXPECT_TRUE(showed("1136")) << testing::PrintToString(shown());
  auto box = mailbox("Alice");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].body, std::vector<std::string>{"kept text"});
}

}  // namespace
