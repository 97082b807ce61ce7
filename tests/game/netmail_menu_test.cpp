// N's menu at its edges: replies that must go nowhere or cost nothing, the
// subject of a reply, the unread count and the heading's numbers, and a
// letter that fills the editor's last line.
#include "game/netmail.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/usersfile.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class NetmailMenuTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"1125", "[~IN new]"}, {"1129", "[@N of @M]"}, {"1130", "[@C]"}});
    write_players({make_player("Alice", "Alices BBS", "Alice"), make_player("Bob", "Bobs BBS", "Bob")});
    plyrcnt = livecnt = 2;
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, 1), 1);
    plyr = r;  // Bob plays
  }
  MailSender alice{"", "Alice", "Alices BBS", "Alice"};
};

// A reply that cannot be sent spends nothing and puts nothing in anybody's
// mailbox: without actions; to a sender no longer among the players; to a
// sender of another BBS while this one is in no league, even where a
// player here has the same name.
TEST_F(NetmailMenuTest, RepliesThatCannotGoSpendNothingAndReachNobody) {
  struct Case {
    const char* name;
    MailSender from;
    int actions;
    bool drop_alice;
    const char* told;
  } cases[] = {
      {"NoActionsLeft", alice, 0, false, "0315"},
      {"SenderSinceDeleted", alice, 100, true, "1133"},
      {"OtherBbsByName", {"Far BBS", "Alice", "Alices BBS", "Alice"}, 100, false, "1133"},
      {"OtherBbsByAddressWithoutALeague", {"21:1/100 Far BBS", "Alice", "Alices BBS", "Alice"}, 100, false, "1152"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gamedb_close();
    std::remove(GAMEDB_FILE);
    write_players({make_player("Alice", "Alices BBS", "Alice"), make_player("Bob", "Bobs BBS", "Bob")});
    if (c.drop_alice) {
      tUserRecord a;
      ASSERT_EQ(readplyr(&a, 0), 1);
      a.status = STATUS_DELETED;
      ASSERT_EQ(saveplyr(&a, 0), 1);
    }
    ASSERT_EQ(deliver_mail(c.from, {-1, "Bob", ""}, "Question", {"?"}), MailResult::delivered);
    plyr.actions = static_cast<int16_t>(c.actions);
    plyr.employee_actions = 0;
    keys("RRanswer\r/s\rQQ");
    netmail_menu();
    EXPECT_TRUE(showed(c.told)) << testing::PrintToString(shown());
    EXPECT_FALSE(showed("1136"));
    EXPECT_EQ(plyr.actions, c.actions);
    EXPECT_TRUE(mailbox("Alice").empty());
    struct stat st {};
    EXPECT_NE(::stat("netmail", &st), 0) << "nothing queued for a league";
  }
}

TEST_F(NetmailMenuTest, ReplySubjectGetsOneRe) {
  struct Case {
    std::string subject, reply;
  } cases[] = {
      {"Truce", "Re: Truce"},
      {"Re: Truce", "Re: Truce"},
      {"Re: Re: Truce", "Re: Re: Truce"},
      {std::string(40, 's'), "Re: " + std::string(36, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    gamedb_close();
    std::remove(GAMEDB_FILE);
    ASSERT_EQ(deliver_mail(alice, {-1, "Bob", ""}, c.subject, {"?"}), MailResult::delivered);
    keys("RRanswer\r/s\rQQ");
    netmail_menu();
    auto box = mailbox("Alice");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].subject, c.reply);
  }
}

// The menu counts what is still unread after one of two was read, and the
// heading numbers each letter of the two.
TEST_F(NetmailMenuTest, UnreadCountAndHeadingNumbersFollowTheReading) {
  ASSERT_EQ(deliver_mail(alice, {-1, "Bob", ""}, "older", {"1"}), MailResult::delivered);
  ASSERT_EQ(deliver_mail(alice, {-1, "Bob", ""}, "newer", {"2"}), MailResult::delivered);
  keys("RQQ");
  netmail_menu();
  std::string o = output();
  size_t first = o.find("<1125>[2 new]"), second = o.find("<1125>[1 new]");
  ASSERT_NE(first, std::string::npos) << o;
  ASSERT_NE(second, std::string::npos) << o;
  EXPECT_LT(first, o.find("<1129>[1 of 2]"));
  EXPECT_LT(o.find("<1129>[1 of 2]"), second);
  EXPECT_EQ(unread_mail("Bob"), 1);
  keys("RNNQ");
  netmail_menu();
  o = output();
  size_t one = o.find("<1129>[1 of 2]"), two = o.find("<1129>[2 of 2]");
  ASSERT_NE(one, std::string::npos) << o;
  ASSERT_NE(two, std::string::npos) << o;
  EXPECT_LT(one, two);
  EXPECT_NE(o.find("<1130>[newer]"), std::string::npos) << "newest first";
  EXPECT_TRUE(showed("1140"));
  EXPECT_EQ(unread_mail("Bob"), 0);
}

// Enter on the 40th line sends the letter and says so: the lines typed
// after it would otherwise go nowhere unseen.
TEST_F(NetmailMenuTest, LetterEndedByItsLastLineIsToldAsSent) {
  std::string lines;
  for (int i = 0; i < 41; ++i) lines += "l" + std::to_string(i) + "\r";
  keys("WAlice\rS\r" + lines + "Q");
  netmail_menu();
  EXPECT_TRUE(showed("1450")) << testing::PrintToString(shown());
  EXPECT_TRUE(showed("1136"));
  auto box = mailbox("Alice");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].body.size(), size_t(MAIL_LINES_MAX));
  EXPECT_EQ(box[0].body.back(), "l39");
  EXPECT_EQ(plyr.actions, 99);
  keys("WAlice\rS\rshort\r/s\rQ");
  netmail_menu();
  EXPECT_FALSE(showed("1450"));
}

}  // namespace
