// Every line the mail and news screens show stays within 79 columns with
// the longest names the game allows (30-character board names and handles,
// 40-character BBS names, 35-character real names), after the texts'
// codes are expanded: a table of screens, each rendered with those names.
// A new news kind or screen is one more row.
#include <unistd.h>

#include <functional>

#include "door/lineedit.h"
#include "door/od.h"
#include "game/netmail.h"
#include "league/state.h"
#include "players/standings.h"
#include "records/usersfile.h"
#include "social/hall.h"
#include "social/news.h"
#include "social/sysopmail.h"
#include "social/visitnews.h"
#include "social/wall.h"
#include "support/harness.h"
#include "text/wrap.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

// The longest names, in words, as players type them; and one name with no
// blank in it at all, which can only be cut.
const std::string kBoard = "Wwwwwwwww Wwwwwwwww Wwwwwwwwww";                    // 30
const std::string kHandle = "Mmmmmmm Mmmmmmmm Mmmmmmmmmmmmm";                  // 30
const std::string kBbs = "Qqqqqqqqq Qqqqqqqqqq Qqqqqqqqqq Qqqqqqqqq";          // 40
const std::string kReal = "Rrrrrrrrr Rrrrrrrrr Rrrrrrrrr Rrrrr";               // 35
const std::string kSolid(30, 'X');

struct Screen {
  const char* name;
  std::string keys;
  std::function<void()> show;
};

// Seventy characters in words, as the sysop may type an announcement.
std::string seventy() {
  std::string s;
  while (s.size() < 70) s += "words ";
  return s.substr(0, 70);
}

class WidthsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    finddate(&today);
    tUserRecord me = make_player(kReal, kBoard, kHandle);
    tUserRecord other = make_player("Other Real Name", kSolid, kSolid);
    write_players({me, other});
    plyrcnt = livecnt = 2;
    readplyr(&plyr, 0);
    std::snprintf(od_control.system_name, sizeof od_control.system_name, "%s", kBbs.c_str());
  }
  // A news item of `kind` with every field as long as it comes.
  static NewsItem longest(NewsKind kind) {
    NewsItem it;
    it.kind = kind;
    it.day = game_day();
    it.a = kind == NewsKind::announcement ? seventy() : kBoard;
    it.b = kind == NewsKind::sysop_edit ? kReal : kHandle;
    it.c = kind == NewsKind::sysop_edit ? kReal : "3 high-speed modem(s) and the software (RemoteAccess)";
    if (kind == NewsKind::passed) it.b = kBoard;
    it.n = 255;
    it.n2 = 254;
    return it;
  }
  // Every line of what `s` showed, for the message of a failure.
  void expect_within(const Screen& s) {
    keys(s.keys);
    if (run_until_exit(s.show) != -1) ADD_FAILURE() << s.name << ": the keys ran out";
    std::string o = output();
    EXPECT_FALSE(o.empty()) << s.name;
    const std::string wide = too_wide_lines(o);
    EXPECT_LE(screen_width_of(o), SCREEN_WIDTH) << s.name << ", too wide:\n" << wide;
  }
};

TEST_F(WidthsTest, EveryScreenFitsWithTheLongestNames) {
  MailSender far{"1:2/3 " + kBbs, "", kBoard, kHandle};
  MailSender near{"", "Other Real Name", kSolid, kSolid};
  std::vector<Screen> screens;
  for (int k = 1; k <= static_cast<int>(NewsKind::season_place); ++k) {
    NewsKind kind = static_cast<NewsKind>(k);
    screens.push_back({"news item", "", [kind] {
                         show_news_item(longest(kind));
                       }});
    screens.push_back({"news item, unbroken names", "", [kind] {
                         NewsItem it = longest(kind);
                         it.a = it.b = kSolid;
                         show_news_item(it);
                       }});
  }
  screens.push_back({"away report", "  ", [] {
                       post_away(kReal, longest(NewsKind::burgled));
                       post_away(kReal, longest(NewsKind::sysop_edit));
                       away_report();
                     }});
  screens.push_back({"D with the wall", "\r", [] {
                       post_news(longest(NewsKind::hacked));
                       post_wall(kReal, kHandle, std::string(35, 'y') + " " + std::string(34, 'z'), game_day());
                       post_wall(kReal, kSolid, std::string(70, 'z'), game_day());
                       show_news();
                     }});
  screens.push_back({"a letter from another BBS, and the list", "RL\rQQ", [far] {
                       deliver_mail(far, {0, "", ""}, std::string(40, 's'), {std::string(78, 'b')});
                       netmail_menu();
                     }});
  screens.push_back({"a letter from this BBS", "RQQ", [near] {
                       deliver_mail(near, {0, "", ""}, std::string(40, 's'), {"hi"});
                       netmail_menu();
                     }});
  screens.push_back({"write: offered a board", "WXX\rN\rQ", [] {
                       netmail_menu();
                     }});
  screens.push_back({"write: the editor", "W" + kSolid + "\rS\r" + std::string(120, 'e') + "\r/a\rQ", [] {
                       netmail_menu();
                     }});
  screens.push_back({"the senders blocked", "B\rQ", [far] {
                       set_mail_block(kReal, far, true);
                       set_mail_block(kReal, {"", "Other Real Name", kSolid, kSolid}, true);
                       netmail_menu();
                     }});
  screens.push_back({"sysop: the list and a letter", "R1\r Q", [far] {
                       deliver_mail(far, {0, "", ""}, std::string(40, 's'), {std::string(78, 'b')});
                       sysop_netmail();
                     }});
  screens.push_back({"the reader's questions: block, delete all", "RBNANQQ", [far] {
                       deliver_mail(far, {0, "", ""}, "s", {"hi"});
                       netmail_menu();
                     }});
  screens.push_back({"sysop: delete a letter", "D1\rNQ", [far] {
                       deliver_mail(far, {0, "", ""}, "s", {"hi"});
                       sysop_netmail();
                     }});
  screens.push_back({"sysop: the wall", "W\rQ", [] {
                       post_wall(kReal, kHandle, seventy(), game_day());
                       sysop_netmail();
                     }});
  screens.push_back({"the league's rows", "", [] {
                       write_file("torval.cfg",
                                  "league torval01\nleague-address 21:1/101\nleague-hub 21:1/100\n"
                                  "league-netmail netmail\nleague-bbs Member Board\n");
                       LeagueState s;
                       s.league = "TORVAL01";
                       s.boards = {{999, 4000000000u, {21, 1, 100, 0}, kBoard, kHandle},
                                   {2, 40, {21, 1, 101, 0}, kSolid, kSolid}};
                       s.bbses = {{{21, 1, 100, 0}, kBbs}, {{21, 1, 101, 0}, "Member Board"}};
                       write_file(LEAGUE_FILE, encode_state(s));
                       league_standings();
                     }});
  for (const Screen& s : screens) expect_within(s);
}

// The sysop's screens name what put the store out of order; the longest
// cause (a link where the store should be) still fits.
TEST_F(WidthsTest, TheSysopsOutOfOrderScreensFit) {
  gamedb_close();
  ASSERT_EQ(::symlink("elsewhere.db", GAMEDB_FILE), 0);
  std::vector<Screen> screens{{"sysop: netmail out of order", " ", [] { sysop_netmail(); }},
                              {"sysop: the hall of fame out of order", " ", [] { sysop_hall_of_fame(); }}};
  for (const Screen& s : screens) {
    gamedb_close();
    expect_within(s);
  }
}

// N's prompt is never run on by what follows it, and "Netmail" is said
// once: the main menu's echo of the key is the heading.
TEST_F(WidthsTest, NetmailMenuSaysItsNameOnceAndEndsItsPromptLine) {
  write_file("torval.cfg", "league torval01\nleague-address 21:1/101\n");
  write_file(LEAGUE_FILE, "not a league file\n");
  keys("SQ");
  od_disp_emu("\x1b[1;37mNetmail", true);  // the main menu's echo of N (0057)
  netmail_menu();
  std::string o = output();
  size_t menu = o.find("read your messages");
  ASSERT_NE(menu, std::string::npos) << o;
  EXPECT_EQ(o.substr(0, menu).find("Netmail", o.find("Netmail") + 1), std::string::npos) << o;
  size_t prompt = o.find("Netmail command: ");
  size_t league = o.find("The league is not set up right");
  ASSERT_NE(league, std::string::npos) << o;
  EXPECT_NE(o.substr(prompt, league - prompt).find('\n'), std::string::npos) << o;
}

}  // namespace
