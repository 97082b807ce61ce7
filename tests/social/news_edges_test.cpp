// The news and the away report at their edges: a rename's names in their
// places, the newest events shown when they pass a screen, the arrival
// notice never repeating what the caller was told, and a board name or a
// sysop's text that holds what a screen must not take as it stands.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/od.h"
#include "game/startup.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "social/visitnews.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class NewsEdgesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"1111", "[@A|@B|@C]"}, {"1119", "[@A]"}, {"1110", "^[@A^by^@B]"}});
    write_players({make_player("Alice", "Alices BBS", "Alice"), make_player("Bob", "Bobs BBS", "Bob")});
    plyrcnt = livecnt = 2;
    EXPECT_EQ(readplyr(&plyr, 1), 1);
  }
  // Another node's change to the store: run in a process of its own.
  static void elsewhere(void (*change)()) {
    pid_t pid = fork();
    if (pid == 0) {
      gamedb_forget_after_fork();
      change();
      _exit(0);
    }
    ASSERT_EQ(exit_code_of(pid), 0);
  }
};

TEST_F(NewsEdgesTest, RenameNewsHasTheOldNameThenTheNew) {
  keys("YNew Name BBS\rBobby\r");
  menu_command('T');
  EXPECT_STREQ(plyr.bbsname, "New Name BBS");
  std::vector<NewsItem> news = news_between(0, 1 << 30);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].kind, NewsKind::renamed);
  EXPECT_EQ(news_text(news[0]), "<1111>[Bobs BBS|New Name BBS|Bobby]");
}

// A board name from users.dat reaches the news cleaned of what a terminal
// would act on; a caret in the sysop's text is a blank, one in a player's
// name stays a caret.
TEST_F(NewsEdgesTest, NewsLineTakesTheSysopsCaretsAndNoneOfTheNamesEscapes) {
  news(NewsKind::new_board, "\x1b]0;owned\x07" "Evil\x1b[2JBoard", "Car^et");
  keys(" ");
  show_news();
  std::string o = output();
  EXPECT_EQ(o.find("\x1b]"), std::string::npos) << o;
  EXPECT_EQ(o.find("\x1b[2J"), std::string::npos) << o;
  EXPECT_EQ(o.find('\x07'), std::string::npos) << o;
  EXPECT_NE(o.find("<1110> [EvilBoard by Car^et]"), std::string::npos) << o;
}

// More events than a screen holds: every one is shown, oldest first, a
// screenful at a time, and none is left waiting once shown.
TEST_F(NewsEdgesTest, AwayReportShowsEveryEventInOrderAcrossPages) {
  for (int i = 0; i < 30; ++i) {
    NewsItem it;
    it.kind = NewsKind::announcement;
    it.day = game_day();
    it.a = "event " + std::to_string(i);
    post_away("Bob", it);
  }
  od_control.user_screen_rows = 10;
  keys(std::string(10, ' '));
  away_report();
  std::string o = output();
  for (int i = 0; i < 30; ++i) EXPECT_NE(o.find("[event " + std::to_string(i) + "]"), std::string::npos) << o;
  EXPECT_LT(o.find("[event 0]"), o.find("[event 9]"));
  EXPECT_LT(o.find("[event 9]"), o.find("[event 29]"));
  EXPECT_TRUE(take_away("Bob", false).empty());
}

// The login's notice counts what waits; a later change on another node
// that brings no new letter for the caller (news, another player's mail,
// a letter read) tells nothing; a new letter is told once.
TEST_F(NewsEdgesTest, ArrivalNoticeTellsOnlyMailNewerThanWhatWasTold) {
  ASSERT_EQ(deliver_mail({"", "Alice", "Alices BBS", "Alice"}, {-1, "Bob", ""}, "waiting", {"x"}),
            MailResult::delivered);
  netmail_login_notice();
  EXPECT_EQ(shown(), (std::vector<std::string>{"1108"}));
  netmail_arrival_check();
  elsewhere([] {
    NewsItem it;
    it.a = "news";
    post_news(it);
  });
  netmail_arrival_check();
  elsewhere([] { deliver_mail({"", "Bob", "Bobs BBS", "Bob"}, {-1, "Alice", ""}, "for Alice", {"x"}); });
  netmail_arrival_check();
  EXPECT_EQ(shown(), (std::vector<std::string>{"1108"})) << "told again";
  elsewhere([] { deliver_mail({"", "Alice", "Alices BBS", "Alice"}, {-1, "Bob", ""}, "new", {"x"}); });
  netmail_arrival_check();
  netmail_arrival_check();
  EXPECT_EQ(shown(), (std::vector<std::string>{"1108", "1109"}));
}

}  // namespace
