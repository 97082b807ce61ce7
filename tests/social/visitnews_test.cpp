// Players hear of each other: a break-in told at the victim's next welcome
// (and paid by the insurance once), the events since the last visit, the
// board's news (D) over a scripted day, netmail written and read through N,
// and mail that arrives from another node while the caller plays.
#include "social/visitnews.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/od.h"
#include "game/netmail.h"
#include "game/rollover.h"
#include "personal/crimes.h"
#include "social/news.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

using Keys = std::vector<std::string>;

// Fields without a parameter here, such as n and n2, keep the defaults NewsItem gives them.
NewsItem item(NewsKind kind, int day, std::string a, std::string b = "", std::string c = "") {
  NewsItem it;
  it.kind = kind;
  it.day = day;
  it.a = std::move(a);
  it.b = std::move(b);
  it.c = std::move(c);
  return it;
}

// Alice is slot 0 and Bob slot 1, and Bob has the computer and the insurance a burglary needs.
// With marker texts each text prints its own number, so shown() lists which texts appeared and in
// what order, and the tests do not depend on the wording. Code under test acts for whoever is in
// plyr, so a test loads a slot into it before each player's turn.
class VisitNewsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
    finddate(&today);
    alice = make_player("Alice");
    bob = make_player("Bob");
    alice.education[1] = 5;
    alice.laston = bob.laston = today;
    bob.cpu = 4;
    bob.insurance = 5;
    write_players({alice, bob});
    plyrcnt = livecnt = 2;
  }
  // Reads the players file afresh, so it shows what was really saved and not what plyr holds. It
  // uses EXPECT because ASSERT cannot be used in a function that returns a value.
  static tUserRecord slot(int n) {
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, n), 1);
    return r;
  }
  // Bob's visit starts: his record as the file holds it, his report.
  void bobs_welcome() {
    // Anything in plyr that was not saved is lost here, so a test that wants a second visit must
    // save Bob's record after the first.
    plyr = slot(1);
    clear_output();
    welcome_report();
  }
  // The search goes on one character after each match, so overlapping matches count too: "aa" is
  // in "aaa" twice.
  int count_in_output(const std::string& s) const {
    std::string out = output();
    int n = 0;
    for (size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
    return n;
  }
  // Other texts may stand between the wanted ones. Stepping past each match means a number listed
  // twice must be shown twice, as with the menu's 1125 before and after a letter is written.
  bool shown_in_order(const Keys& want) const {
    Keys got = shown();
    auto it = got.begin();
    for (const std::string& k : want) {
      it = std::find(it, got.end(), k);
      if (it == got.end()) return false;
      ++it;
    }
    return true;
  }
  tUserRecord alice, bob;
};

// Bob starts with 100 in funds. The insurance adds 200 and is then used up, so the first welcome
// ends at 300 with insurance 0, and the second must leave 300 as it is.
TEST_F(VisitNewsTest, BurglaryIsToldAtTheVictimsNextVisitAndTheInsurancePaysOnce) {
  plyr = slot(0);
  keys("YBOB\rYB");
  burgle();
  tUserRecord victim = slot(1);
  // burgle() writes the victim's record itself: the file already shows the computer gone, with the
  // break-in in hackin[2], before Bob returns.
  EXPECT_EQ(victim.cpu, 0);
  EXPECT_EQ(victim.hackin[2], 1);
  EXPECT_EQ(victim.hackin[1], 0);
  auto items = news_between(game_day() - 1, game_day());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, NewsKind::burgled);
  EXPECT_EQ(items[0].b, "") << "a thief who got away is not named";
  EXPECT_EQ(news_plain(items[0]).find("Alice"), std::string::npos);

  keys("");
  bobs_welcome();
  EXPECT_TRUE(shown_in_order({"0810", "0812", "0813", "0814", "0815", "0817", "0842", "1106", "1114"}))
      << testing::PrintToString(shown());
  EXPECT_FALSE(showed("0816")) << "a burglary leaves no rude ANSI";
  EXPECT_FLOAT_EQ(plyr.funds, 300.0f);
  EXPECT_EQ(plyr.insurance, 0);
  // The welcome clears the marks in plyr only as far as this test relies on it. The save puts that
  // state in the file, from which the next welcome starts.
  ASSERT_EQ(saveplyr(&plyr, 1), 1);

  bobs_welcome();
  EXPECT_TRUE(showed("0811"));
  EXPECT_FALSE(showed("0813"));
  EXPECT_FALSE(showed("1106"));
  EXPECT_FLOAT_EQ(plyr.funds, 300.0f);
}

// The victim plays on another node while the burglary lands; the victim's
// later save keeps the break-in for the next visit.
TEST_F(VisitNewsTest, BreakInOnAnOnlineVictimSurvivesTheVictimsSave) {
  // Two pipes fix the order of events: the child reports on ready that it has read Bob's record,
  // the parent burgles, then go lets the child save its outdated copy. Without them the two
  // processes could run in either order and the test would prove nothing.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  // The child leaves by _exit, so it never runs the rest of the test or the parent's cleanup.
  // Codes 2, 3 and 4 tell which step failed: the read, the pipes or the save.
  if (pid == 0) {
    tUserRecord mine;
    if (readplyr(&mine, 1) != 1) _exit(2);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(3);
    mine.funds += 5;  // the victim plays on
    mine.cpu = 4;     // and still believes in the old computer
    _exit(saveplyr(&mine, 1) == 1 ? 0 : 4);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  plyr = slot(0);
  keys("YBOB\rYB");
  burgle();
  ASSERT_EQ(write(go[1], "g", 1), 1);
  int status = 0;
  // The child must have finished its save before slot(1) is read below.
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  tUserRecord victim = slot(1);
  EXPECT_EQ(victim.hackin[2], 1) << "the merging save kept the break-in";
  // The 5 the victim earned while playing joins the 100 in the file. The insurance then adds 200,
  // which gives the 305 checked after the welcome.
  EXPECT_FLOAT_EQ(victim.funds, 105.0f);

  keys("");
  bobs_welcome();
  EXPECT_TRUE(showed("0812"));
  EXPECT_FLOAT_EQ(plyr.funds, 305.0f);
}

// hackin[1] -1 is the rude ANSI's mark (an old record's too); a count of
// damaging hacks, in hackin[3] or an older version's hackin[1], is a
// break-in without one.
TEST_F(VisitNewsTest, OnlyTheRudeAnsiMarkShowsTheRudeAnsi) {
  const struct {
    int16_t h1, h3;
    bool rude;
  } cases[] = {{-1, 0, true}, {-1, 2, true}, {0, 1, false}, {1, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.h1) + "," + std::to_string(c.h3));
    tUserRecord v = slot(1);
    v.hackin[1] = c.h1;
    v.hackin[3] = c.h3;
    // The welcome of the round before used up the insurance, so each round sets it again.
    v.insurance = 5;
    ASSERT_EQ(saveplyr(&v, 1), 1);
    keys("");
    bobs_welcome();
    EXPECT_TRUE(shown_in_order({"0812", "0813", "0814", "0815"}));
    EXPECT_EQ(showed("0816"), c.rude);
    EXPECT_EQ(plyr.hackin[1], 0);
    EXPECT_EQ(plyr.hackin[3], 0);
    // Saves the cleared marks, so that the next round begins without this round's.
    ASSERT_EQ(saveplyr(&plyr, 1), 1);
    EXPECT_EQ(slot(1).hackin[1], 0) << "told once";
  }
}

// Thirty events pass one 24-line screen but not two, so one key is enough and exactly one pause is
// expected.
TEST_F(VisitNewsTest, AwayReportShowsEveryEventPagedAndEachOnce) {
  for (int i = 0; i < 30; ++i) post_away("Bob", item(NewsKind::announcement, game_day(), std::to_string(i)));
  keys(" ");
  plyr = slot(1);
  od_more_start();
  away_report();
  Keys s = shown();
  EXPECT_EQ(std::count(s.begin(), s.end(), "1119"), 30);
  EXPECT_EQ(count_in_output("[More"), 1) << "one pause on a 24-line screen";
  EXPECT_TRUE(take_away("Bob").empty()) << "told once";
  clear_output();
  away_report();
  EXPECT_TRUE(shown().empty()) << "nothing when nothing happened";
}

// Stopped at the pause, or the line dropped there: what was not shown is
// told at the next visit, and only that.
TEST_F(VisitNewsTest, AwayEventsNotShownWaitForTheNextVisit) {
  for (const char* script : {"Q", ""}) {
    SCOPED_TRACE(*script ? "Q" : "hang-up");
    // A round ends with events still waiting. Emptying the store here makes 30 - told count this
    // round's events alone.
    take_away(mail_owner(slot(1)));
    for (int i = 0; i < 30; ++i)
      post_away(mail_owner(slot(1)), item(NewsKind::announcement, game_day(), "event " + std::to_string(i)));
    keys(script);
    plyr = slot(1);
    od_more_start();
    try {
      // After Q the report returns as usual, but a dropped line leaves it by DoorExit. That is
      // caught here so the test can look at what remains in the store.
      away_report();
    } catch (const DoorExit&) {
    }
    Keys s = shown();
    size_t told = static_cast<size_t>(std::count(s.begin(), s.end(), "1119"));
    EXPECT_GT(told, 0u);
    std::vector<NewsItem> left = take_away(mail_owner(slot(1)), false);
    ASSERT_EQ(left.size(), 30 - told);
    // Events are told oldest first, so the first one left has the number of those told: after 20
    // told, 0 to 19, ten remain and the first is "event 20".
    EXPECT_EQ(left.front().a, "event " + std::to_string(told));
  }
}

// The item from three days back is outside the two days shown and gets no line. 1101 comes before
// today's two items and 1102 before yesterday's one.
TEST_F(VisitNewsTest, NewsShowsTodayAndYesterdayNewestFirst) {
  int day = game_day();
  post_news(item(NewsKind::purchase, day - 3, "Old Board", "a thing"));
  post_news(item(NewsKind::new_board, day - 1, "Yester Board", "Yes"));
  post_news(item(NewsKind::burgle_failed, day, "Bobs BBS", "Alice"));
  post_news(item(NewsKind::hacked, day, "Bobs BBS", "", "3 free users driven away"));
  write_file("text.dat", read_file("text.dat") + "");  // marker texts stay
  keys("\r");
  show_news();
  EXPECT_EQ(shown(), (Keys{"1100", "1215", "1101", "1112", "1115", "1102", "1110", "1254"}));
}

// The bounds are loose because headings take lines of the first screen too. Without a pause all 60
// items would be shown.
TEST_F(VisitNewsTest, NewsPagesAtEveryScreenfulAndQStops) {
  for (int i = 0; i < 60; ++i) post_news(item(NewsKind::announcement, game_day(), std::to_string(i)));
  keys("Q");
  show_news();
  Keys s = shown();
  size_t items = static_cast<size_t>(std::count(s.begin(), s.end(), "1119"));
  EXPECT_GT(items, 15u);
  EXPECT_LT(items, 25u) << "stopped at the first pause";
  EXPECT_TRUE(contains("[More")) << output();
}

// The real texts replace the markers here, since the wording itself is compared. A tilde code in a
// board name must come out letter for letter, and a burglary without a thief's name must read
// "somebody".
TEST_F(VisitNewsTest, NewsWordingPutsNamesInAsPlainText) {
  copy_data_file("text.dat");
  NewsItem it = item(NewsKind::burgled, 0, "~AU Board", "", "the computer");
  EXPECT_EQ(news_plain(it), "  ~AU Board was burgled by somebody, who took the computer.");
  EXPECT_EQ(news_plain(item(NewsKind::burgle_failed, 0, "Bobs BBS", "Alice")),
            "  Bobs BBS held off a burglar: Alice.")
      << "a caught thief is named";
}

// The file is no database, so both screens show 1104 and nothing else. A burglary still works,
// because the victim's own record carries it.
TEST_F(VisitNewsTest, BrokenStoreSaysOutOfOrderAndTheVisitGoesOn) {
  write_file(GAMEDB_FILE, std::string(4096, 'x'));
  keys("Q");
  show_news();
  EXPECT_EQ(shown(), (Keys{"1104"}));
  clear_output();
  netmail_menu();
  EXPECT_EQ(shown(), (Keys{"1104"}));
  plyr = slot(0);
  keys("YBOB\rYB");
  burgle();
  EXPECT_EQ(slot(1).hackin[2], 1) << "the break-in is still told by the record";
  // The unreadable store must stay byte for byte as it was, neither emptied nor replaced by a new
  // one.
  EXPECT_EQ(read_file(GAMEDB_FILE), std::string(4096, 'x'));
}

// ---- netmail --------------------------------------------------------------

TEST_F(VisitNewsTest, MessageWrittenThroughNIsReadDeletedAndCostsOneAction) {
  // W asks for the name, the subject and the lines, and /s on a line of its own sends. The logged
  // 22 bytes are 10 for "first line", 11 for "second line" and one between them.
  plyr = slot(0);
  keys("WBob\rHello there\rfirst line\rsecond line\r/s\rQ");
  netmail_menu();
  EXPECT_TRUE(shown_in_order({"1125", "1127", "1132", "1134", "1135", "1136", "1125"}))
      << testing::PrintToString(shown());
  EXPECT_EQ(plyr.actions, 99);
  auto box = mailbox("Bob");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].body, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_NE(read_file("torval.log").find("netmail: from 'Alice' to 'Bob', 2 lines, 22 bytes"),
            std::string::npos);

  plyr = slot(1);
  keys("");
  netmail_login_notice();
  EXPECT_EQ(shown(), (Keys{"1108"}));
  // R opens the letter, D deletes it and Q leaves the menu.
  keys("RDQ");
  netmail_menu();
  EXPECT_TRUE(shown_in_order({"1125", "1129", "1130", "1131", "1139", "1140"}))
      << testing::PrintToString(shown());
  EXPECT_TRUE(contains("first line\n\r")) << output();
  EXPECT_TRUE(mailbox("Bob").empty());
}

TEST_F(VisitNewsTest, RefusalsAreToldAndSpendNothing) {
  plyr = slot(0);
  keys("WNobody\rQ");
  netmail_menu();
  EXPECT_TRUE(showed("1133"));
  keys("WBob\r\rQ");  // no subject
  netmail_menu();
  EXPECT_TRUE(showed("1137"));
  keys("WBob\rSubj\r\rQ");  // blank first line
  netmail_menu();
  EXPECT_TRUE(showed("1137"));
  keys("WBob\rSubj\rtext\r/a\rQ");
  netmail_menu();
  EXPECT_TRUE(showed("1137"));
  // Every letter comes from a different sender, so it is the full box that refuses the next one
  // and not the limit on what one sender may leave there.
  for (int i = 0; i < MAILBOX_MAX; ++i)
    deliver_mail({"", "", "x", "x" + std::to_string(i)}, {-1, "Bob", ""}, "fill", {});
  keys("WBob\rSubj\rtext\r/s\rQ");
  netmail_menu();
  EXPECT_TRUE(showed("1138"));
  // None of the refusals above, the full box included, has taken an action.
  EXPECT_EQ(plyr.actions, 100);
  // Both counters must be at zero for the refusal. It comes before the name is asked for, so the Q
  // after W already leaves the menu.
  plyr.actions = 0;
  plyr.employee_actions = 0;
  keys("WQ");
  netmail_menu();
  EXPECT_TRUE(showed("0315"));
}

// The second R replies: it asks for neither name nor subject, so the keys go straight on to the
// text. One Q leaves the letter and the other the menu.
TEST_F(VisitNewsTest, ReplyGoesBackToTheSender) {
  deliver_mail({"", "Alice", "Alices BBS", "Alice"}, {-1, "Bob", ""}, "Question", {"?"});
  plyr = slot(1);
  keys("RRanswer\r/s\rQQ");
  netmail_menu();
  auto box = mailbox("Alice");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].subject, "Re: Question");
  EXPECT_EQ(box[0].from.handle, "Bob");
}

// What a player typed reaches the other player as plain text, whatever it
// holds, and through the caller's charset.
// A letter's heading is the sysop's text: its own codes (the line break
// 1129 starts with) are expanded, the sender's names never are.
TEST_F(VisitNewsTest, LetterHeadingExpandsTheTextsCodesNotTheSenders) {
  copy_data_file("text.dat");
  // Board, handle and subject each hold a tilde code, so any of them being expanded would show up
  // below.
  ASSERT_EQ(deliver_mail({"", "Alice", "~CR Board", "~UF"}, {-1, "Bob", ""}, "~AU", {"hi"}), MailResult::delivered);
  plyr = slot(1);
  keys("RQQ");
  netmail_menu();
  std::string out = output();
  // The heading's own line break code would stand right before a colour escape if it were left
  // unexpanded. The sender's "~CR Board" has a blank after the code and so does not match.
  EXPECT_EQ(out.find("~CR\x1b"), std::string::npos) << out;
  EXPECT_NE(out.find(" of 1  from"), std::string::npos) << out;
  EXPECT_NE(out.find("~UF"), std::string::npos) << out;
  EXPECT_NE(out.find("~CR Board"), std::string::npos) << out;
  EXPECT_NE(out.find("~AU"), std::string::npos) << out;
}

// Each case gives a typed line, what must not reach the screen and what must. Screen controls are
// taken out, while tilde and bar codes stay as plain characters. The Nul case gives its length, as
// the literal alone would end after "a". Of the 90 letters in the overlong line, 78 in a row are
// shown and 79 are not.
TEST_F(VisitNewsTest, HostileBodiesAreShownClean) {
  struct Case {
    const char* name;
    std::string line;
    std::string must_not_show;
    std::string shows;
  } cases[] = {
      {"ClearScreen", "\x1b[2Jgone", "\x1b[2J", "gone"},
      {"TitleString",
       "\x1b]0;owned\x07"
       "after",
       "owned", "after"},
      {"TildeCodes", "~CR~AU money", "", "~CR~AU money"},
      {"BarCodes", "|BN |01", "", "|BN |01"},
      {"Nul", std::string("a\0b", 3), std::string(1, '\0'), "ab"},
      {"Bell", "ring\x07\x07", "\x07", "ring"},
      {"ByteFF", "\xff end", "", "\xff end"},
      {"OverLongLine", std::string(90, 'y'), std::string(79, 'y'), std::string(78, 'y')},
  };
  for (const Case& c : cases) {
    // A fresh store for every case leaves just one letter for R to open. It is closed before the
    // file is removed, so that no open handle keeps the old one in use.
    gamedb_close();
    std::remove(GAMEDB_FILE);
    ASSERT_EQ(deliver_mail({"", "Alice", "Alices BBS", "Alice"}, {-1, "Bob", ""}, "s", {c.line}),
              MailResult::delivered);
    plyr = slot(1);
    keys("RQQ");
    netmail_menu();
    std::string out = output();
    if (!c.must_not_show.empty()) {
      EXPECT_EQ(out.find(c.must_not_show), std::string::npos) << c.name;
    }
    EXPECT_NE(out.find(c.shows), std::string::npos) << c.name << ": " << out;
  }
  // CP437 kept, and shown through the caller's charset.
  gamedb_close();
  std::remove(GAMEDB_FILE);
  // In CP437 the two bytes are a full block and a light shade, which in UTF-8 are the three-byte
  // sequences looked for below.
  deliver_mail({"", "Alice", "Alices BBS", "Alice"}, {-1, "Bob", ""}, "s", {"\xdb\xb0 block"});
  od_control.charset = CharsetMode::utf8;
  keys("RQQ");
  netmail_menu();
  EXPECT_NE(output().find("\xe2\x96\x88\xe2\x96\x91 block"), std::string::npos);
  // The letter was read but not deleted, so the same one is shown again, now to a caller whose
  // terminal takes only ASCII.
  od_control.charset = CharsetMode::ascii;
  keys("RQQ");
  netmail_menu();
  EXPECT_EQ(output().find("\xdb"), std::string::npos);
}

TEST_F(VisitNewsTest, LineEditorWrapsRubsOutAndStopsAtTheLimit) {
  plyr = slot(0);
  std::string long_line(66, 'a');
  long_line += " wrapped word";  // "word" passes the 75th column: " 1: " and the line fit 79
  // 66 letters and " wrapped" make 74 columns, so "word" no longer fits and moves whole to the
  // next line. The backspace takes the x out of "typx" and the o makes it "typo".
  keys("WBob\rS\r" + long_line + "\rtypx\bo\r/s\rQ");
  netmail_menu();
  auto m = mailbox("Bob").at(0);
  EXPECT_EQ(m.body, (std::vector<std::string>{std::string(66, 'a') + " wrapped", "word", "typo"}));
  std::string forty;
  // 45 lines are typed, l0 to l44, but the letter ends at the limit with l39. No /s is typed for
  // it, yet it is delivered.
  for (int i = 0; i < 45; ++i) forty += "l" + std::to_string(i) + "\r";
  keys("WBob\rS\r" + forty + "Q");
  netmail_menu();
  // mailbox() lists the newest first, so at(0) is now this second letter.
  m = mailbox("Bob").at(0);
  EXPECT_EQ(m.body.size(), size_t(MAIL_LINES_MAX));
  EXPECT_EQ(m.body.back(), "l39");
}

// Mail that another node delivers while the caller sits in the game is told
// at the next prompt, once.
TEST_F(VisitNewsTest, ArrivalFromAnotherNodeIsToldAtTheNextPrompt) {
  // The login notice sets what the caller has been told so far, and the first check finds nothing
  // newer. Only then does the child deliver, so the next check must tell it, and the one after
  // that must stay silent.
  plyr = slot(1);
  keys("");
  netmail_login_notice();
  EXPECT_TRUE(shown().empty());
  netmail_arrival_check();
  EXPECT_TRUE(shown().empty());
  pid_t pid = fork();
  if (pid == 0) {
    // An SQLite connection must not be used across a fork, so the child drops the one it inherited
    // and opens its own, as a real second node would.
    gamedb_forget_after_fork();
    _exit(deliver_mail({"", "Alice", "Alices BBS", "Alice"}, {-1, "Bob", ""}, "hi", {"x"}) ==
                  MailResult::delivered
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  netmail_arrival_check();
  EXPECT_EQ(shown(), (Keys{"1109"}));
  clear_output();
  netmail_arrival_check();
  EXPECT_TRUE(shown().empty());
}

}  // namespace
