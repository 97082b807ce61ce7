// Ranking by score, the list of boards, the line load, the board search and
// the unique names.
#include <algorithm>
#include <string>
#include <vector>

#include "world/globals.h"
#include "players/ranking.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

using Keys = std::vector<std::string>;

// The shared helpers put players into the file and the globals together, since the ranking reads
// both: the records from users.dat, the caller from plyr and the count from plyrcnt.
class RankingTest : public GameTest {
 protected:
  // Players in slot order; the caller is slot `me` and plyrcnt counts them all.
  void players(std::vector<tUserRecord> recs, int me = 0) {
    for (size_t i = 0; i < recs.size(); ++i) recs[i].plyrnum = static_cast<int16_t>(i);
    write_players(recs);
    // plyr is a copy, so a test can change the caller without touching the file until something
    // saves the record.
    plyr = recs[me];
    plyrcnt = static_cast<int16_t>(recs.size());
  }
  static tUserRecord scored(const std::string& name, uint32_t score, const std::string& board = "") {
    tUserRecord r = make_player(name, board);
    r.skore_now = score;
    return r;
  }
  // Gives the slots in ranking order, best first. UsersIdx must have been sorted before this is
  // called.
  std::vector<int> ranking(int n) {
    std::vector<int> order;
    for (int i = 0; i < n; ++i) order.push_back(UsersIdx[i].recno);
    return order;
  }
};

// The tie order is what an exchange sort gives when it swaps only for a strictly higher score: A
// changes places with B, then with D, which leaves C ahead of A. A stable sort would give B, D, A,
// C and fail here.
TEST_F(RankingTest, EqualScoresKeepTheExchangeOrder) {
  players({scored("A", 5), scored("B", 7), scored("C", 5), scored("D", 7)});
  sort_users();
  EXPECT_EQ(ranking(4), (std::vector<int>{1, 3, 2, 0}));  // B, D, C, A
  // The entry after the last player holds -1 as its score and marks the end of the index.
  EXPECT_EQ(UsersIdx[4].skore, -1);
  // rankplyr takes a slot and returns a place counted from 0, so A in slot 0 is last at 3. A slot
  // that is not in the ranking gives -1.
  EXPECT_EQ(rankplyr(0), 3);
  EXPECT_EQ(rankplyr(1), 0);
  EXPECT_EQ(rankplyr(9), -1);
}

TEST_F(RankingTest, SortWritesTheCallerFirst) {
  players({scored("A", 5), scored("B", 7)});
  plyr.skore_now = 99;  // the caller (A) has moved on since the last save
  // The file still says 5 for A, which would rank below B's 7. Place 0 is only possible because
  // rankplyr saves plyr before it reads the records.
  EXPECT_EQ(rankplyr(0), 0);
  tUserRecord stored;
  ASSERT_TRUE(readplyr(&stored, 0));
  EXPECT_EQ(stored.skore_now, 99u);
  // othr is left on the file's last record.
  EXPECT_STREQ(othr.realname, "B");
}

TEST_F(RankingTest, ScoresCompareAsSigned) {
  // 0x80000001 read as a signed 32-bit number is -2147483647, so B ranks below A's 3.
  players({scored("A", 3), scored("B", 0x80000001u)});
  sort_users();
  EXPECT_EQ(ranking(2), (std::vector<int>{0, 1}));
}

TEST_F(RankingTest, RankLooksOnlyAtTheCountedPlayers) {
  players({scored("A", 5), scored("B", 7), scored("C", 1)});
  plyrcnt = 2;  // C is in the file but not yet counted
  EXPECT_EQ(rankplyr(2), -1);
  EXPECT_EQ(rankplyr(1), 0);
}

TEST_F(RankingTest, BbsListFillsEachNameTo45WithTheTextsCharacter) {
  players({scored("A", 5, std::string(20, 'a')), scored("B", 7, std::string(45, 'b').substr(0, 35))}, 0);
  // Only the first character of 0895 fills, so the word after it must not show up in the list.
  // 0892 follows the caller's own board and 0893 the others.
  write_file("text.dat",
             "0890 [list]\n0894 #~I2 \n0895 -dash\n0896 |BN\n0897 !\n0892 (mine)\n0893 (theirs)\n");
  bbslist();
  std::string out = output();
  // Name and fill make 45 columns together: 35 letters and 10 dashes here, 20 and 25 in the next
  // line. B comes first with 7 points against 5.
  EXPECT_NE(out.find("#  1 " + std::string(35, 'b') + std::string(10, '-') + "!(theirs)"), std::string::npos) << out;
  EXPECT_NE(out.find("#  2 " + std::string(20, 'a') + std::string(25, '-') + "!(mine)"), std::string::npos) << out;
}

TEST_F(RankingTest, BbsListWithAnEmptyOrMissingFillTextUsesDots) {
  players({scored("A", 5, "Board")});
  // The first text.dat has 0895 with nothing after it, the second has no 0895 at all. Both must
  // fall back to dots, 40 of them after the five letters of Board.
  for (const char* dat : {"0895 \n0896 |BN\n0897 !\n", "0896 |BN\n0897 !\n0999 #last line\n"}) {
    write_file("text.dat", dat);
    clear_output();
    bbslist();
    EXPECT_NE(output().find("Board" + std::string(40, '.') + "!"), std::string::npos) << output();
  }
}

TEST_F(RankingTest, UsersOnlineFigures) {
  // The first figure of 0880 is the smaller of lines and modems; the second is users per such
  // line, divided by 4: 40 users on 2 lines are 20 each, shown as 5. With no line it is 0, not a
  // division by zero. 0881 begins with those lines less the slow modems, so 1 - 2 prints as 65535,
  // and it is left out when there is no fast modem.
  struct {
    const char* name;
    int16_t lines, low, high, digital, users;
    std::string want;  // inum|inum2 of "0880", then of "0881"
  } cases[] = {
      {"lines and fast modems", 2, 1, 1, 0, 40, "[2|  5][1| 10]"},
      {"lines bounded by modems", 5, 1, 0, 1, 40, "[2|  5][1| 10]"},
      {"slow modems only", 3, 3, 0, 0, 120, "[3| 10]"},
      {"no line", 0, 0, 2, 0, 40, "[0|  0][0|  5]"},
      {"more slow modems than lines", 1, 2, 1, 0, 40, "[1| 10][65535| 10]"},  // inum -1
  };
  write_file("text.dat", "0880 [~IN|~I2]\n0881 [~IN|~I2]\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plyr.pacbell_installed = c.lines;
    plyr.mspeed = {c.low, c.high, c.digital};
    plyr.users_f = static_cast<int16_t>(c.users / 2);
    // The second half is taken by subtraction, so the two always add up to the row's users, odd
    // numbers included.
    plyr.users_p = static_cast<int16_t>(c.users - c.users / 2);
    clear_output();
    users_online();
    EXPECT_EQ(output(), c.want);
  }
}

TEST_F(RankingTest, UsersOnlineSumsUsersIn16Bits) {
  // 40000 users are -25536 as an int: the callers per line go negative.
  write_file("text.dat", "0880 [~IN|~I2]\n0881 [~IN|~I2]\n");
  plyr.pacbell_installed = 1;
  plyr.mspeed = {0, 1, 0};
  plyr.users_f = 20000;
  plyr.users_p = 20000;
  // One line carries all of them, and -25536 divided by 4 is -6384.
  users_online();
  EXPECT_EQ(output(), "[1|-6384][1|-6384]");
}

// ---- findBBS ----

class RankingSearchTest : public RankingTest {
 protected:
  void SetUp() override {
    RankingTest::SetUp();
    // The marker text puts the board's name straight after the tag, which is the form offered()
    // searches for.
    use_marker_texts({{"0492", " |BN"}});
    // The ranking is The NET Zone, Cornet BBS, Other Place. The caller is C, in last place.
    players({scored("A", 5, "Cornet BBS"), scored("B", 9, "The NET Zone"), scored("C", 1, "Other Place")}, 2);
  }
  std::vector<std::string> offered() {
    std::vector<std::string> names;
    std::string out = output();
    for (size_t at = 0; (at = out.find("<0492> ", at)) != std::string::npos;) {
      // Seven is the length of the tag with its space; the name then runs up to the next tag.
      at += 7;
      names.push_back(out.substr(at, out.find('<', at) - at));
    }
    return names;
  }
};

// The search ignores case and matches anywhere in the name, so "net" also finds Cornet. A yes does
// not end the questions, and a later yes replaces it. The result is a place in the ranking, not a
// slot: The NET Zone is slot 1 but place 0.
TEST_F(RankingSearchTest, OffersEveryMatchInRankingOrderAndKeepsTheLastYes) {
  struct {
    const char* answers;  // to The NET Zone (place 0), then to Cornet BBS (place 1)
    int want;
    const char* board;
  } cases[] = {{"YN", 0, "The NET Zone"}, {"NY", 1, "Cornet BBS"}, {"YY", 1, "Cornet BBS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    keys(std::string("net\r") + c.answers);
    EXPECT_EQ(findBBS(), c.want);
    EXPECT_STREQ(othr.bbsname, c.board);
    EXPECT_EQ(offered(), (std::vector<std::string>{"The NET Zone", "Cornet BBS"}));
  }
}

TEST_F(RankingSearchTest, EmptyAnswerGivesUpAtOnce) {
  // A recognizable record goes into othr first, to show that findBBS overwrites it even when the
  // caller picks nothing.
  othr = make_player("Untouched");
  keys("\r");
  EXPECT_EQ(findBBS(), -1);
  EXPECT_STREQ(othr.realname, "C");  // only the ranking's walk touched othr
  EXPECT_EQ(offered(), std::vector<std::string>{});
}

TEST_F(RankingSearchTest, QuestionMarkListsAndNoMatchAsksAgain) {
  // Three answers need three prompts: the question mark, a name that matches nothing, and one that
  // does. The match is the caller's own board, which the search does not leave out.
  keys("?\rzzz\rother\rY");
  EXPECT_EQ(findBBS(), 2);
  EXPECT_STREQ(othr.bbsname, "Other Place");
  Keys k = shown_keys();
  EXPECT_EQ(std::count(k.begin(), k.end(), "0491"), 3);
  EXPECT_EQ(std::count(k.begin(), k.end(), "0890"), 1);
  EXPECT_EQ(offered(), std::vector<std::string>{"Other Place"});
}

TEST_F(RankingSearchTest, AllNoAsksAgain) {
  keys("net\rNNnet\rNY");
  EXPECT_EQ(findBBS(), 1);
  // Two boards offered in each of two searches.
  EXPECT_EQ(offered().size(), 4u);
}

// ---- board names and handles ----

class RankingNameTest : public RankingTest {
 protected:
  void SetUp() override {
    RankingTest::SetUp();
    use_marker_texts();
    // The caller sits in slot 1 with a board and handle of their own; Ann's NET BBS and Annie are
    // the names already taken.
    tUserRecord me = make_player("John Smith", "My Board", "Johnny");
    players({make_player("Ann", "NET BBS", "Annie"), me}, 1);
  }
};

TEST_F(RankingNameTest, BoardNameChecks) {
  // A name is taken only when another player has it in exactly the same letters and case. Each
  // refusal shows 0402 and brings the prompt 0401 once more, while 0400 appears once per call.
  struct {
    const char* name;
    std::string typed;
    std::string want;
    int taken;
  } cases[] = {
      {"taken exactly, then free", "NET BBS\rFresh\r", "Fresh", 1},
      {"case differs", "Net BBS\r", "Net BBS", 0},
      {"own name again", "My Board\r", "My Board", 0},
      {"empty gives the default", "\r", "John Smith's BBS", 0},
      {"taken, then empty", "NET BBS\r\r", "John Smith's BBS", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // change_title overwrites the name, so each round has to start from the same one.
    set_record_string(plyr.bbsname, "My Board");
    keys(c.typed);
    change_title();
    EXPECT_STREQ(plyr.bbsname, c.want.c_str());
    Keys k = shown_keys();
    EXPECT_EQ(std::count(k.begin(), k.end(), "0402"), c.taken);
    EXPECT_EQ(std::count(k.begin(), k.end(), "0400"), 1);
    EXPECT_EQ(std::count(k.begin(), k.end(), "0401"), 1 + c.taken);
  }
}

TEST_F(RankingNameTest, DefaultBoardNameIsCutTo30) {
  // The suffix "'s BBS" would make 34 characters; the cut at 30 leaves only "'s" of it.
  set_record_string(plyr.realname, "Bartholomew Q Longname-Smyth");  // 28 characters
  keys("\r");
  change_title();
  EXPECT_STREQ(plyr.bbsname, "Bartholomew Q Longname-Smyth's");
}

TEST_F(RankingNameTest, EveryOtherHolderOfTheNameSaysItIsTaken) {
  players({make_player("Ann", "NET BBS"), make_player("Bob", "NET BBS"), make_player("John Smith", "Mine")}, 2);
  keys("NET BBS\rOk\r");
  change_title();
  Keys k = shown_keys();
  // One typed answer, two messages: the check goes on after the first holder it finds, so this
  // counts holders and not refusals.
  EXPECT_EQ(std::count(k.begin(), k.end(), "0402"), 2);
  EXPECT_STREQ(plyr.bbsname, "Ok");
}

// Board names, handles and the search take ASCII only: an answer beyond
// it is refused with each such character named, and asked again, never
// saved with the letters dropped. A real name keeps them, and so does the
// default board name made of it.
TEST_F(RankingNameTest, NamesBeyondAsciiAreRefusedNamingEachCharacter) {
  use_marker_texts({{"1470", "[~TS]"}});
  // One run of keys serves both calls: the refused name, an empty line that takes the default
  // board name, then the handle.
  keys("Sch\x94n Caf\x82 \x82\r\rSchoen\r");  // the o umlaut and e acute twice
  change_title();
  change_handle();
  EXPECT_STREQ(plyr.bbsname, "John Smith's BBS");
  EXPECT_STREQ(plyr.sysopname, "Schoen");
  EXPECT_NE(output().find("<1470>[\x94 \x82]"), std::string::npos) << output();
  Keys k = shown_keys();
  EXPECT_EQ(std::count(k.begin(), k.end(), "0401"), 2);

  keys("Caf\xe9\rNET\rY");  // typed as ISO-8859-1 e acute: CP437's Theta, refused too
  EXPECT_EQ(findBBS(), 0);
  EXPECT_NE(output().find("<1470>[\xe9]"), std::string::npos) << output();

  set_record_string(plyr.realname, "Jos\x82 N\xa4\x81\xe1");
  // One empty line for each call. The defaults skip the ASCII check that typed answers go through.
  keys("\r\r");
  change_title();
  change_handle();
  EXPECT_STREQ(plyr.bbsname, "Jos\x82 N\xa4\x81\xe1's BBS");
  EXPECT_STREQ(plyr.sysopname, "Jos\x82 N\xa4\x81\xe1");
}

// Handles follow the same rules as board names, but the default is the bare real name, and the
// title's text 0400 must not appear.
TEST_F(RankingNameTest, HandleChecks) {
  struct {
    std::string typed;
    std::string want;
    int taken;
  } cases[] = {
      {"Annie\rJS\r", "JS", 1},
      {"ANNIE\r", "ANNIE", 0},
      {"Johnny\r", "Johnny", 0},
      {"\r", "John Smith", 0},
  };
  for (const auto& c : cases) {
    set_record_string(plyr.sysopname, "Johnny");
    keys(c.typed);
    change_handle();
    EXPECT_STREQ(plyr.sysopname, c.want.c_str()) << c.typed;
    Keys k = shown_keys();
    EXPECT_EQ(std::count(k.begin(), k.end(), "0405"), c.taken);
    EXPECT_EQ(std::count(k.begin(), k.end(), "0404"), 1 + c.taken);
    EXPECT_EQ(std::count(k.begin(), k.end(), "0400"), 0);
  }
}

}  // namespace
