// The score bulletins.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sysop/bulletin.h"
#include "social/news.h"
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

// GameTest makes a temporary folder the current one, so bare names such as scores.asc belong to a
// single test.
class BulletinTest : public GameTest {};

// The two counts are shown as their sum, 3 + 4 = 7, and the board is named after the player: "Ann"
// gives "Ann Board".
tUserRecord scored(const char* name, uint32_t score, int16_t status = STATUS_LIVE) {
  tUserRecord r = make_player(name, std::string(name) + " Board");
  r.skore_now = score;
  r.status = status;
  r.users_f = 3;
  r.users_p = 4;
  return r;
}

TEST_F(BulletinTest, RanksLiveBoardsBestFirst) {
  // Del's 9 would rank second, ahead of the two 5s, if deleted records were not left out.
  std::string text = bulletin_text({scored("Ann", 5), scored("Bob", 70000), scored("Cy", 5), scored("Del", 9, STATUS_DELETED)},
                                   false);
  // Searching for rank and board name together pins the rank: it is right-aligned in five columns
  // and followed by one blank.
  size_t bob = text.find("    1 Bob Board"), ann = text.find("    2 Ann Board"), cy = text.find("    3 Cy Board");
  ASSERT_NE(bob, std::string::npos) << text;
  ASSERT_NE(ann, std::string::npos) << text;
  ASSERT_NE(cy, std::string::npos) << text;
  EXPECT_LT(bob, ann);
  EXPECT_LT(ann, cy);  // equal scores keep the file's order
  EXPECT_EQ(text.find("Del"), std::string::npos);
  // Six blanks stand between score and count: one separator, then the 7 right-aligned in six
  // columns.
  EXPECT_NE(text.find("70000      7"), std::string::npos);
  // Escape sequences belong to the ANSI form alone; the plain text must hold no escape byte at
  // all.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(bulletin_text({scored("Ann", 1)}, true).find("\x1b[1;36m"), std::string::npos);
}

// Every column keeps its width whatever it holds: names cut, figures at
// their widest, a negative count, code-page characters kept in scores.ans
// and made 7-bit ASCII in scores.asc.
TEST_F(BulletinTest, ColumnsAtTheirLimits) {
  // The largest 32-bit score fills all ten columns and must rank first; read as a signed number it
  // would be -1 and come last.
  tUserRecord wide = scored("W", 4294967295u), small = scored("S", 12), tiny = scored("T", 0);
  set_record_string(wide.bbsname, std::string(35, 'B'));
  set_record_string(wide.sysopname, std::string(35, 'S'));
  // The sum, -65536, no longer fits the 16-bit fields it comes from, and it fills the six columns
  // of the count exactly.
  wide.users_f = wide.users_p = -32768;
  set_record_string(small.bbsname, "\xB0\xB1 caf\x82");
  set_record_string(small.sysopname, "Zed\tTab");
  small.users_f = small.users_p = 0;
  set_record_string(tiny.bbsname, "Tiny");
  set_record_string(tiny.sysopname, "");
  tiny.users_f = tiny.users_p = 32767;
  std::string text = bulletin_text({tiny, wide, small}, false);
  // 35 characters are cut to 30 for the board and 22 for the sysop, so the row is 5 + 1 + 30 + 1 +
  // 22 + 1 + 10 + 1 + 6 = 77 columns wide.
  EXPECT_NE(text.find("\r\n    1 " + std::string(30, 'B') + " " + std::string(22, 'S') + " 4294967295 -65536\r\n"),
            std::string::npos)
      << text;
  // The two shading bytes become "##", the accented letter "?" and the tab a blank. Each is
  // replaced one for one, so "## caf?" is 7 wide and takes 23 blanks to reach 30.
  EXPECT_NE(text.find("\r\n    2 ## caf?" + std::string(23, ' ') + " Zed Tab" + std::string(15, ' ') +
                      "         12      0\r\n"),
            std::string::npos)
      << text;
  // Where char is signed, a byte above 127 is negative and would pass the comparison without the
  // cast.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find("\r\n" + std::string(78, '-') + "\r\n"), std::string::npos);
  EXPECT_NE(bulletin_text({small}, true).find("\xB0\xB1 caf\x82"), std::string::npos);
  // An empty sysop name still takes its 22 blanks, or the score would slide left; the count is
  // 32767 + 32767 = 65534.
  EXPECT_NE(text.find("\r\n    3 Tiny" + std::string(26, ' ') + " " + std::string(22, ' ') + "          0  65534\r\n"),
            std::string::npos)
      << text;
  std::string ansi = bulletin_text({tiny}, true);
  // Colour codes take no room on the screen, so the padding is the same as in the plain row:
  // "Tiny" and 26 blanks make 30.
  EXPECT_NE(ansi.find("\x1b[1;36m    1 \x1b[0;32mTiny" + std::string(26, ' ') + " " + std::string(22, ' ') +
                      " \x1b[1;36m         0  65534\r\n"),
            std::string::npos)
      << ansi;
}

TEST_F(BulletinTest, NamesCannotCarryControlBytes) {
  tUserRecord r = scored("Eve", 1);
  // The literal is split because B is a hex digit: unsplit, "\x07B" would be read as one escape.
  set_record_string(r.bbsname, "Evil\x1b[2J\x07" "Board");
  std::string text = bulletin_text({r}, true);
  EXPECT_EQ(text.find("\x1b[2J"), std::string::npos);
  // The escape and the bell each turn into one blank, which leaves "[2J" as harmless visible text.
  EXPECT_NE(text.find("Evil [2J Board"), std::string::npos);
}

TEST_F(BulletinTest, WritesBothFilesWholeAndLeavesNoTemporaryFile) {
  write_players({scored("Ann", 5), scored("Bob", 7)});
  std::string error;
  ASSERT_TRUE(write_bulletins(error)) << error;
  EXPECT_NE(read_file("scores.asc").find("    1 Bob Board"), std::string::npos);
  EXPECT_NE(read_file("scores.ans").find("Bob Board"), std::string::npos);
  struct stat st;
  // stat fails once the name is gone, so a nonzero result means that no temporary file was left
  // behind.
  EXPECT_NE(stat("scores.asc.tmp", &st), 0);
  EXPECT_NE(stat("scores.ans.tmp", &st), 0);
  EXPECT_NE(read_file("scores.html").find("<td>Bob Board</td>"), std::string::npos);
  EXPECT_NE(stat("scores.html.tmp", &st), 0);
}

// Counts the places where `what` starts; the search resumes one character after each match, so
// overlapping matches would count too.
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST_F(BulletinTest, TheWebPageEscapesEveryNameAndReadsCp437AsUtf8) {
  tUserRecord evil = scored("Eve", 9);
  set_record_string(evil.bbsname, "<script>x</script> & \"Co\" 'x'");
  set_record_string(evil.sysopname, "J\x84rg \xC4\xC4 <b>");  // CP437: a-umlaut, box line
  tUserRecord del = scored("Ann", 5);
  set_record_string(del.bbsname, "Del\x7fHere");  // a blank, as in the .asc and .ans
  std::string page = scores_html({evil, del});
  EXPECT_NE(page.find("<td>Del Here</td>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // Each ampersand is escaped once: "&lt;" must not turn into "&amp;lt;".
  EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt; &amp; &quot;Co&quot; &#39;x&#39;"), std::string::npos)
      << page;
  // CP437 byte 84 is U+00E4, in UTF-8 C3 A4; byte C4 is the line U+2500, in UTF-8 E2 94 80.
  EXPECT_NE(page.find("J\xC3\xA4rg \xE2\x94\x80\xE2\x94\x80 &lt;b&gt;"), std::string::npos);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  // Self-contained: nothing is fetched from elsewhere.
  for (const char* ref : {"src=", "href=", "url(", "@import", "http"}) EXPECT_EQ(page.find(ref), std::string::npos) << ref;
}

// The page carries the last day's news, escaped like the names.
TEST_F(BulletinTest, TheWebPageShowsTheLastDaysNews) {
  copy_data_file("text.dat");
  write_players({make_player("Ann")});
  NewsItem old_item, it;
  // One game day older than the burglary below, so this item must drop off the page.
  old_item.day = game_day() - 1;
  old_item.kind = NewsKind::announcement;
  old_item.a = "yesterday's word";
  post_news(old_item);
  it.day = game_day();
  it.kind = NewsKind::burgled;
  // The markup and the ampersand in the name show that news lines are escaped too; the item names
  // no burglar, and the line then says "somebody".
  it.a = "<b>Bad</b> & Co";
  it.c = "the computer";
  post_news(it);
  std::string error;
  ASSERT_TRUE(write_bulletins(error)) << error;
  std::string page = read_file("scores.html");
  EXPECT_NE(page.find("<li>  &lt;b&gt;Bad&lt;/b&gt; &amp; Co was burgled by somebody, who took the computer.</li>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("yesterday"), std::string::npos) << "only the last day's items";
}

TEST_F(BulletinTest, TheWebPageHasTheTopTenAndEveryBoard) {
  std::vector<tUserRecord> players;
  // Scores run from 100 for P0 to 111 for P11, so the file order is the reverse of the ranking and
  // P11 must come first.
  for (int i = 0; i < 12; ++i) players.push_back(scored(("P" + std::to_string(i)).c_str(), 100 + i));
  // With 999 this record would lead both tables if deleted players were counted.
  players.push_back(scored("Gone", 999, STATUS_DELETED));
  std::string page = scores_html(players);
  size_t every = page.find("<h2>Every board</h2>");
  ASSERT_NE(every, std::string::npos);
  // Cutting the page at the second heading counts the tables apart: ten rows before it, all twelve
  // live boards after it.
  EXPECT_EQ(count(page.substr(0, every), "<tr><td"), 10u);
  EXPECT_EQ(count(page.substr(every), "<tr><td"), 12u);
  EXPECT_LT(page.find("<td>P11 Board</td>"), page.find("<td>P10 Board</td>"));
  EXPECT_EQ(page.find("Gone"), std::string::npos);
  EXPECT_NE(scores_html({}).find("No boards yet"), std::string::npos);
  // Ten boards or fewer: one table, not the same one twice.
  players.resize(10);
  // The resize kept P0 to P9, all live, so the full list is itself no longer than a top ten.
  page = scores_html(players);
  EXPECT_EQ(page.find("Top ten"), std::string::npos);
  EXPECT_EQ(count(page, "<tr><td"), 10u);
}

TEST_F(BulletinTest, TheWebPageNamesTheBbsAndWhenItWasWritten) {
  std::string page = scores_html({scored("Ann", 5)}, "Rusty <Modem>", 1773145496);
  EXPECT_NE(page.find("<h1>Torval III: the boards of Rusty &lt;Modem&gt;</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("<title>Torval III: the boards of Rusty &lt;Modem&gt;</title>"), std::string::npos);
  // The time is 12:24 UTC on 10 March, which may already be the 11th in local time; stopping at
  // "2026-03-1" matches either day.
  EXPECT_NE(page.find("<p class=\"written\">Standings as of 2026-03-1"), std::string::npos) << page;
  EXPECT_NE(scores_html({}).find("the boards of this BBS"), std::string::npos);
}

TEST_F(BulletinTest, StandingsThatDidNotMoveLeaveTheFilesAlone) {
  write_players({scored("Ann", 5), scored("Bob", 7)});
  std::string error;
  ASSERT_TRUE(write_bulletins(error)) << error;
  struct stat before, after;
  ASSERT_EQ(stat("scores.asc", &before), 0);
  ASSERT_TRUE(write_bulletins(error)) << error;
  ASSERT_EQ(stat("scores.asc", &after), 0);
  // A file replaced by renaming a new one over it gets another inode, so an equal inode shows that
  // scores.asc was left in place.
  EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten although nothing moved";
  // The page's time is no move: an older time stays.
  std::string page = read_file("scores.html");
  size_t at = page.find("Standings as of ");
  ASSERT_NE(at, std::string::npos);
  // Twenty characters are the 16 of "Standings as of " and the four digits of the year, so only
  // the year changes.
  page.replace(at, 20, "Standings as of 1999");
  write_file("scores.html", page);
  // Starts as true so that the false expected below can only have been set by the call.
  bool rewritten = true;
  ASSERT_TRUE(write_bulletins(error, &rewritten)) << error;
  EXPECT_FALSE(rewritten);
  // The page still says 1999: the time is left out when the old and new pages are compared.
  EXPECT_EQ(read_file("scores.html"), page);

  // Ann goes from 5 to 9 and passes Bob's 7, a real move, so the files must be written again.
  write_players({scored("Ann", 9), scored("Bob", 7)});
  ASSERT_TRUE(write_bulletins(error)) << error;
  EXPECT_NE(read_file("scores.asc").find("    1 Ann Board"), std::string::npos);
  EXPECT_NE(read_file("scores.ans").find("Ann Board"), std::string::npos);
}

TEST_F(BulletinTest, AFileThatCannotBeWrittenKeepsTheOldOneAndSaysWhy) {
  write_players({scored("Ann", 5)});
  mkdir("scores.asc.tmp", 0755);  // the temporary file cannot be created
  write_file("scores.asc", "old bulletin");
  std::string error;
  EXPECT_FALSE(write_bulletins(error));
  EXPECT_NE(error.find("scores.asc.tmp"), std::string::npos) << error;
  // The new text goes to the temporary name first, so a failure there leaves the old bulletin
  // whole.
  EXPECT_EQ(read_file("scores.asc"), "old bulletin");
}

}  // namespace

namespace {

TEST_F(BulletinTest, AStaleTemporaryLinkIsNeverWrittenThrough) {
  write_players({make_player("Ann")});
  write_file("elsewhere", "keep me");
  // Opening this name for writing as it stands would follow the link and overwrite "elsewhere".
  ASSERT_EQ(::symlink("elsewhere", "scores.asc.tmp"), 0);
  std::string error;
  ASSERT_TRUE(write_bulletins(error)) << error;
  EXPECT_EQ(read_file("elsewhere"), "keep me");
  // Unlike a directory of that name, a leftover link does not stop the bulletin: the new standings
  // still arrive.
  EXPECT_NE(read_file("scores.asc").find("Ann"), std::string::npos);
}

}  // namespace
