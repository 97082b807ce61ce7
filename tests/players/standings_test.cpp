// Main-menu N with a league set, and `torval --league` on a game folder.
#include <sys/stat.h>

#include <sstream>

#include "door/cmdline.h"
#include "world/globals.h"
#include "game/startup.h"
#include "players/standings.h"
#include "league/league.h"
#include "league/state.h"
#include "game/netmail.h"
#include "world/gamedb.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

const char* kMemberCfg =
    "node 1\n"
    "league torval01          ; letters are read in capitals\n"
    "league-address 21:1/101\n"
    "league-hub 21:1/100\n"
    "league-netmail netmail\n"
    "league-bbs Member Board\n";

// The caller owns Pixel Palace, the board write_standings puts second, so one row of the table is
// the caller's own. Texts 0970 to 0974 are given bodies that print the value handed to them, which
// lets a test check the value along with the text's number.
class StandingsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0970", "~TS"}, {"0971", "~I2"}, {"0972", "[~TS]"}, {"0973", "[~TS]"}, {"0974", "[~TS]"}});
    plyr = make_player("Test Caller", "Pixel Palace", "Zed");
    // The caller is both in memory and in the players file, so code that reads either finds the
    // same record.
    write_players({plyr});
  }

  // The league's name is in capitals, the form the settings are read into. A board row holds only
  // its BBS's address; the BBS name shown beside it comes from the second list, matched by that
  // address.
  void write_standings() {
    LeagueState s;
    s.league = "TORVAL01";
    s.boards = {{1, 900, {21, 1, 100, 0}, "Hub Castle", "Hubby"}, {2, 40, {21, 1, 101, 0}, "Pixel Palace", "Zed"}};
    s.bbses = {{{21, 1, 100, 0}, "The Hub BBS"}, {{21, 1, 101, 0}, "Member Board"}};
    write_file(LEAGUE_FILE, encode_state(s));
  }
};

TEST_F(StandingsTest, NShowsTheLeagueTableWithTheCallersBoardMarked) {
  write_file("torval.cfg", kMemberCfg);
  write_standings();
  // Looking at the standings costs no action: the 3 set here is still 3 at the end.
  plyr.actions = 3;
  keys("SQ");
  menu_command('N');
  // Each row is 0971 to 0974 and then an ending: 0976 for Hub Castle, 0975 for Pixel Palace
  // because it is the caller's. After the table comes 0978, and the menu's three texts are shown
  // again.
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "1125", "1126", "1127", "0970", "0971", "0972", "0973",
                                                    "0974", "0976", "0971", "0972", "0973", "0974", "0975", "0978",
                                                    "1125", "1126", "1127"}));
  EXPECT_TRUE(contains("<0970>TORVAL01"));
  EXPECT_TRUE(contains("<0971>  1"));
  EXPECT_TRUE(contains("<0972>[Hub Castle                    ]"));
  EXPECT_TRUE(contains("<0973>[Member Board        ]"));
  EXPECT_TRUE(contains("<0974>[       900]"));
  EXPECT_FALSE(contains("Beta software"));
  EXPECT_EQ(plyr.actions, 3);
}

// Under the table, the league season the hub told: its days to go, or
// that it is over.
TEST_F(StandingsTest, NCountsDownToTheLeagueSeasonsEnd) {
  use_marker_texts({{"1314", "@N @A @D"}, {"1315", "@N"}});
  write_file("torval.cfg", kMemberCfg);
  today = dt{2026, 3, 10};
  // Today is 10 March in both passes, before the end date, so the final flag alone decides which
  // text is shown. While the season runs, the days left are 15 - 10 = 5.
  for (bool final : {false, true}) {
    LeagueState s;
    s.league = "TORVAL01";
    s.boards = {{1, 900, {21, 1, 100, 0}, "Hub Castle", "Hubby"}};
    s.season = {3, "2026-03-01", "2026-03-15", final};
    write_file(LEAGUE_FILE, encode_state(s));
    keys("SQ");
    menu_command('N');
    EXPECT_TRUE(contains(final ? "<1315>3" : "<1314>3 2026-03-15 5")) << output();
  }
}

// The countdown's last two days read as words, not "1 days" or "0 days".
TEST_F(StandingsTest, NsLeagueCountdownSaysOneDayAndToday) {
  // The real texts replace the markers, since the wording itself is checked here.
  copy_data_file("text.dat");
  write_file("torval.cfg", kMemberCfg);
  LeagueState s;
  s.league = "TORVAL01";
  s.boards = {{1, 900, {21, 1, 100, 0}, "Hub Castle", "Hubby"}};
  s.season = {3, "2026-03-01", "2026-03-15", false};
  write_file(LEAGUE_FILE, encode_state(s));
  for (auto [day, words] : {std::pair{13, "ends 2026-03-15: \x1b[1;36m2\x1b[0;32m days to go."},
                            {14, "ends 2026-03-15: one day to go."},
                            {15, "ends today, 2026-03-15."}}) {
    today = dt{2026, 3, static_cast<int16_t>(day)};
    // Each day is checked against its own screen, and a failure prints only that day's output.
    clear_output();
    keys("SQ");
    menu_command('N');
    EXPECT_TRUE(contains(words)) << day << ": " << output();
  }
}

// With no league.dat the menu still offers the standings. The heading 0970 comes first, then 0977
// stands where the rows and 0978 would be.
TEST_F(StandingsTest, NBeforeAnyStandingsSaysSo) {
  write_file("torval.cfg", kMemberCfg);
  const std::vector<std::string> shown = {"0057", "1125", "1126", "1127", "0970", "0977", "1125", "1126", "1127"};
  keys("SQ");
  menu_command('N');
  EXPECT_EQ(shown_keys(), shown);
}

// Settings the league cannot run on are logged, and N says the league is
// not set up right, whatever league.dat holds.
TEST_F(StandingsTest, NWithALeagueThatCannotRunSaysSo) {
  struct Case {
    const char* name;
    std::string cfg, dat, keys_mode, logged;
  } cases[] = {
      {"UnreadableLeagueDat", kMemberCfg, "not a league file\n", "", "league: league.dat line 1"},
      {"MisspeltKey", std::string(kMemberCfg) + "league-adress 21:1/102\n", "", "",
       "league: torval.cfg line 7: unknown keyword 'league-adress'"},
      {"KeysOthersMayRead", kMemberCfg, "", "0644", "league: league.keys: group or others"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    write_file("torval.cfg", k.cfg);
    // An empty dat means good standings are written, so that the settings or the keys file alone
    // must cause the refusal.
    if (k.dat.empty()) write_standings(); else write_file(LEAGUE_FILE, k.dat);
    ::unlink(LEAGUE_KEYS_FILE);
    if (!k.keys_mode.empty()) {
      // The line itself is well formed, an address and 64 hex digits, which leaves the file's mode
      // as the only thing to object to.
      write_file(LEAGUE_KEYS_FILE, "21:1/100 " + std::string(64, 'a') + "\n");
      ::chmod(LEAGUE_KEYS_FILE, 0644);
    }
    keys("SQ");
    menu_command('N');
    // 1150 takes the place of the whole table: neither the heading 0970 nor the 0977 of a league
    // without standings is shown.
    EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "1125", "1126", "1127", "1150", "1125", "1126", "1127"}));
    // The three expected texts differ, so a line logged by an earlier case cannot pass for a later
    // one's.
    EXPECT_NE(read_file("torval.log").find(k.logged), std::string::npos) << read_file("torval.log");
  }
}

// A board name from another BBS shows as it stands: its codes are text.
TEST_F(StandingsTest, NamesFromOtherBbsesShowTheirCodesAsText) {
  use_marker_texts({{"0972", "[~TS]"}, {"0973", "[~TS]"}});
  write_file("torval.cfg", kMemberCfg);
  LeagueState s;
  s.league = "TORVAL01";
  // The board name holds the very code the marker text uses to print it. Expanding it would change
  // the row; as plain text it counts as 9 characters and is filled with 21 blanks to the column's
  // 30.
  s.boards = {{1, 900, {21, 1, 100, 0}, "~UF~UP~TS", "Hubby"}};
  s.bbses = {{{21, 1, 100, 0}, "Hub ~SN"}};
  write_file(LEAGUE_FILE, encode_state(s));
  keys("SQ");
  menu_command('N');
  EXPECT_TRUE(contains("<0972>[~UF~UP~TS                     ]")) << output();
  EXPECT_TRUE(contains("<0973>[Hub ~SN             ]")) << output();
}

// The search goes on one character after each match, so overlapping matches count separately: "aa"
// is found twice in "aaa".
size_t count(const std::string& in, const std::string& what) {
  size_t n = 0;
  for (size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

// A hundred rows pause at every screenful of a 24-line screen; Q stops the
// table there, and the caller's board is marked on whichever page it falls.
TEST_F(StandingsTest, NPagesAHundredRows) {
  use_marker_texts({{"0970", "~CR"}, {"0975", "~CR"}, {"0976", "~CR"}});  // a line each, as the real texts end
  write_file("torval.cfg", kMemberCfg);
  LeagueState s;
  s.league = "TORVAL01";
  for (int i = 1; i <= 100; ++i)
    s.boards.push_back({i, static_cast<uint32_t>(1000 - i), {21, 1, 100, 0}, "Board " + std::to_string(i), "Sysop"});
  // Index 59 is rank 60, and 940 is the score the loop gave that rank, so the table stays in
  // order. The first two pages end at rows 22 and 45 and the third at 68, which puts row 60 on the
  // third.
  s.boards[59] = {60, 940, {21, 1, 101, 0}, "Pixel Palace", "Zed"};  // on the third page
  s.bbses = {{{21, 1, 100, 0}, "The Hub BBS"}, {{21, 1, 101, 0}, "Member Board"}};
  write_file(LEAGUE_FILE, encode_state(s));
  // Going on at every pause gives 22 + 23 + 23 + 23 = 91 rows and 4 pauses, then the last 9 rows.
  // Stopping at the second pause leaves 22 + 23 = 45 rows, before the caller's board; at the
  // third, 68, just past it. The keys show that a small q stops the table, and so does N.
  struct Case {
    const char* keys;
    size_t rows, pauses;
    bool marked;
  } cases[] = {
      // The menu's line with the heading, 22 rows, then 23 a screen.
      {"    ", 100, 4, true},
      {" q", 45, 2, false},
      {"  N", 68, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    keys(std::string("S") + c.keys + "Q");  // the standings from N's menu, then out of it
    menu_command('N');
    EXPECT_EQ(count(output(), "<0971>"), c.rows);
    EXPECT_EQ(count(output(), "[More: any key goes on, Q stops]"), c.pauses);
    EXPECT_EQ(count(output(), "<0975>"), c.marked ? 1u : 0u);
    // The closing text comes once even when the caller stops the table early.
    EXPECT_EQ(count(output(), "<0978>"), 1u);
    // Never more than a screenful between two pauses.
    std::string out = output();
    // The loop moves last to the pause just checked before it looks for the next, so each slice
    // runs from one pause to the next, and the first from the start of the output.
    size_t last = 0;
    for (size_t at = out.find("[More"); at != std::string::npos; last = at, at = out.find("[More", at + 1))
      EXPECT_LE(count(out.substr(last, at - last), "<0971>"), 23u);
  }
}

// The word League in the value of bbs-name does not set a league; only the league's own keywords
// do. Although league.dat is there, 1126 is missing from the menu and S shows nothing.
TEST_F(StandingsTest, WithoutALeagueKeyNHasNoStandingsEntry) {
  write_file("torval.cfg", "node 1\nbbs-name League Of Our Own\n");
  write_standings();
  keys("SQ");
  menu_command('N');
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "1125", "1127"}));
}

// Three boards with three outcomes: Pixel Palace goes from 2 to 1 and is told, Hub Castle slips
// but belongs to the hub's BBS, and Alpha is on this BBS but has no earlier place to compare with.
TEST_F(StandingsTest, ABoardThatMovesInTheLeagueIsInTheNewsAndToldToItsPlayer) {
  write_players({make_player("Mo", "Pixel Palace", "Zed"), make_player("Al", "Alpha", "Al")});
  LeagueConfig c;
  std::string why;
  ASSERT_TRUE(parse_league_config(kMemberCfg, "torval.cfg", c, why)) << why;
  FtnAddress hub{21, 1, 100, 0}, us{21, 1, 101, 0};
  std::vector<LeagueRow> before = {{1, 900, hub, "Hub Castle", "Hubby", "The Hub BBS"},
                                   {2, 40, us, "Pixel Palace", "Zed", "Member Board"}};
  std::vector<LeagueRow> after = {{1, 950, us, "Pixel Palace", "Zed", "Member Board"},
                                  {2, 900, hub, "Hub Castle", "Hubby", "The Hub BBS"},
                                  {3, 10, us, "Alpha", "Al", "Member Board"}};
  tell_league_moves(c, before, after);
  auto items = news_between(0, 1 << 30);
  ASSERT_EQ(items.size(), 1u) << "a board new to the table is not a move";
  EXPECT_EQ(items[0].kind, NewsKind::league);
  EXPECT_EQ(items[0].a, "Pixel Palace");
  EXPECT_EQ(items[0].n, 2);
  EXPECT_EQ(items[0].n2, 1);
  EXPECT_EQ(take_away("Mo").size(), 1u);
  EXPECT_TRUE(take_away("Al").empty());
}

// Two parsers read the same torval.cfg. The kit's accepts the league's keywords without complaint
// but refuses a word it does not know, and the league's parser checks its own keywords and their
// values.
TEST(LeagueConfigKeys, TheKitLeavesThemToTheLeague) {
  EXPECT_EQ(parse_kit_config(kMemberCfg, "torval.cfg").error, "");
  EXPECT_EQ(parse_kit_config("leeg x\n", "torval.cfg").error, "torval.cfg line 1: unknown keyword 'leeg'");
  LeagueConfig c;
  std::string why;
  ASSERT_TRUE(parse_league_config(kMemberCfg, "torval.cfg", c, why)) << why;
  EXPECT_EQ(c.league, "TORVAL01");
  // A BBS is the hub when its own address is the hub address. Here 21:1/101 differs from 21:1/100;
  // in the last case below both are 21:1/1, and so a member list is demanded.
  EXPECT_FALSE(c.is_hub());
  EXPECT_EQ(c.bbs_name, "Member Board");
  struct Case {
    std::string cfg;
    const char* why;
  } cases[] = {
      {std::string(kMemberCfg) + "league-netmial x\n", "line 7: unknown keyword 'league-netmial'"},
      {"league TORVAL-1\n", "line 1: league 'TORVAL-1' is not"},
      {"league T1\nleague-address 21:1\n", "line 2: '21:1' is not an address"},
      {"league T1\nleague-address 21:1/1\nleague-hub 21:1/2\nleague-netmail n\n", "the league needs 'league-bbs'"},
      {"league T1\nleague-address 21:1/1\nleague-hub 21:1/1\nleague-netmail n\nleague-bbs B\n", "needs 'league-members'"},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(parse_league_config(k.cfg, "torval.cfg", c, why)) << k.cfg;
    EXPECT_NE(why.find(k.why), std::string::npos) << why;
  }
  // Settings with no league are valid, so success does not mean there is one: a caller has to look
  // at the league's name. The object was filled by the parses above, so the empty name also shows
  // that old values are cleared.
  EXPECT_TRUE(parse_league_config("node 2\n", "torval.cfg", c, why));
  EXPECT_EQ(c.league, "");
}

// Of four players two are sent. The deleted one with 99 and the one without a board name with 50
// are left out although they score highest, leaving Beta with 20 ahead of Alpha with 10.
TEST_F(StandingsTest, LeagueRunSendsTheBestBoardsAndLeavesThePlayersFileAlone) {
  write_file("torval.cfg", kMemberCfg);
  ::mkdir("netmail", 0755);
  tUserRecord a = make_player("A", "Alpha", "Al"), b = make_player("B", "Beta", "Be"), c = make_player("C", "Gone", "G"),
              d = make_player("D", "", "");
  a.skore_now = 10;
  b.skore_now = 20;
  c.skore_now = 99;
  c.status = STATUS_DELETED;
  d.bbsname[0] = '\0';  // a new player who has not named a board yet
  d.skore_now = 50;
  write_players({a, b, c, d});
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + std::string(64, '1') + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  // Taken after the players are written, so the comparison below shows that the run changed no
  // byte of the file.
  std::string before = read_file(USERS_FILE);
  std::ostringstream out;
  EXPECT_EQ(run_league(out), 0);
  EXPECT_EQ(read_file(USERS_FILE), before);
  EXPECT_NE(out.str().find("wrote 2.msg to 21:1/100: SCORES 1, 2 boards"), std::string::npos) << out.str();
  EXPECT_NE(read_file("torval.log").find("league: wrote 2.msg"), std::string::npos);
  std::string msg = read_file("netmail/2.msg");
  // The D directly after Alpha's line proves that no further board follows the two.
  EXPECT_NE(msg.find("S 20 Beta|Be\rS 10 Alpha|Al\rD "), std::string::npos);

  write_file("torval.cfg", "node 1\n");
  EXPECT_EQ(run_league(out), 1);
  EXPECT_NE(out.str().find("no league set"), std::string::npos);
}

// --league-key on the hub makes a member's key and shows it once (never in
// the log); on the member the same command takes it from standard input.
// --league-reset forgets a sender's last sequence, and says which.
TEST_F(StandingsTest, KeyAndResetTools) {
  write_file("torval.cfg", "league TORVAL01\nleague-address 21:1/100\nleague-hub 21:1/100\nleague-netmail netmail\n"
                           "league-bbs Hub\nleague-members league.members\n");
  write_file("league.members", "21:1/101 Member Board\n");
  ::mkdir("netmail", 0755);
  // The hub makes the key itself, so an empty input is enough.
  std::istringstream none;
  std::ostringstream out;
  ASSERT_EQ(run_league_key("21:1/101", none, out), 0) << out.str();
  // The key is cut out of the printed text as the 64 characters after the last colon that ends a
  // line, so this depends on how the tool lays out its output.
  std::string shown = out.str().substr(out.str().rfind(":\n") + 2, 64);
  LeagueKey k;
  ASSERT_TRUE(parse_key_hex(shown, k)) << out.str();
  struct stat st {};
  ASSERT_EQ(::stat(LEAGUE_KEYS_FILE, &st), 0);
  // Only the owner may read the keys; a file open to group or others is refused when the league is
  // used.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(read_file(LEAGUE_KEYS_FILE).find("21:1/101 " + shown), std::string::npos);
  EXPECT_EQ(read_file("torval.log").find(shown), std::string::npos);
  // Again: a new key in the same line's place.
  ASSERT_EQ(run_league_key("21:1/101", none, out), 0);
  std::vector<KeyLine> keys;
  std::string why;
  ASSERT_TRUE(read_keys(LEAGUE_KEYS_FILE, keys, why)) << why;
  ASSERT_EQ(keys.size(), 1u);
  // The second run has to give a different key, not show the first one again.
  EXPECT_NE(key_hex(keys[0].key), shown);
  EXPECT_EQ(run_league_key("21:1/102", none, out), 1);  // not a member
  EXPECT_NE(out.str().find("not listed in league.members"), std::string::npos);

  LeagueState s;
  s.league = "TORVAL01";
  mark_taken(s, {21, 1, 101, 0}, 999999);
  write_file(LEAGUE_FILE, encode_state(s));
  ASSERT_EQ(run_league_reset("21:1/101", out), 0);
  EXPECT_NE(read_file("torval.log").find("league: reset 21:1/101: its last sequence taken, 999999, forgotten"),
            std::string::npos);
  // Read back from the file because the state in memory still holds the old mark. A last sequence
  // of 0 means none has been taken.
  ASSERT_TRUE(decode_state(read_file(LEAGUE_FILE), s, why)) << why;
  EXPECT_EQ(last_taken(s, {21, 1, 101, 0}), 0u);

  // The member enters the key the hub's sysop gave it, and only the hub's.
  write_file("torval.cfg", kMemberCfg);
  ::unlink(LEAGUE_KEYS_FILE);
  // Blanks before the key and a carriage return after it, as a pasted line may have, must not
  // spoil it.
  std::istringstream given("  " + shown + "\r\n");
  ASSERT_EQ(run_league_key("21:1/100", given, out), 0) << out.str();
  ASSERT_TRUE(read_keys(LEAGUE_KEYS_FILE, keys, why)) << why;
  EXPECT_EQ(key_hex(*key_for(keys, {21, 1, 100, 0})), shown);
  // The short key fails for its length, 3 digits instead of 64. The other stream holds a good key,
  // so there the address must be the reason: 21:1/102 is not this member's hub, and the last is no
  // address.
  std::istringstream short_key("abc\n"), other(shown + "\n");
  EXPECT_EQ(run_league_key("21:1/100", short_key, out), 1);
  EXPECT_EQ(run_league_key("21:1/102", other, out), 1);
  EXPECT_EQ(run_league_key("nonsense", other, out), 1);
}

// With a league, N's netmail writes to a player of another BBS by
// "handle@BBS name" or by a board of the standings, and answers a letter
// the league brought the same way; the letter waits in the netmail folder
// as a signed MAIL for the hub. One action a letter.
TEST_F(StandingsTest, NetmailWritesToAndAnswersPlayersOfOtherBbses) {
  write_file("torval.cfg", kMemberCfg);
  write_standings();
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + std::string(64, '2') + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  ::mkdir("netmail", 0755);
  plyr.actions = 5;
  // Three letters are tried: to a handle at a BBS name typed in small letters, to a board name
  // from the standings, and to a BBS nobody knows. The last brings 1151 and costs nothing, so 5
  // actions become 3.
  keys("WHubby@the hub bbs\rTruce?\rShall we?\r/s\rWHub Castle\rAgain\rHello\r/s\rWZed@Nowhere BBS\rQ");
  netmail_menu();
  EXPECT_EQ(plyr.actions, 3);
  EXPECT_TRUE(contains("<1151>")) << output();
  // A local called keys would hide the function keys(), which is called again further down.
  std::vector<KeyLine> keys_read;
  std::string why;
  ASSERT_TRUE(read_keys(LEAGUE_KEYS_FILE, keys_read, why)) << why;
  for (const char* name : {"netmail/2.msg", "netmail/3.msg"}) {
    NetMsg m;
    LeagueBody b;
    ASSERT_TRUE(decode_msg(read_file(name), m, why)) << name;
    // The league's part of the message starts at "TORVAL 2"; whatever stands before it is skipped
    // before parsing.
    ASSERT_TRUE(parse_body(m.body.substr(m.body.find("TORVAL 2")), b, why)) << name << why;
    EXPECT_TRUE(authentic(b.signed_text, b.auth, keys_read[0].key));
    EXPECT_EQ(b.kind, BodyKind::mail);
    EXPECT_EQ(b.to, (FtnAddress{21, 1, 100, 0}));
    // Both ways of naming the player lead to the same board and handle.
    EXPECT_EQ(b.to_board + "|" + b.to_handle, "Hub Castle|Hubby");
    EXPECT_EQ(b.from_board + "|" + b.from_handle, "Pixel Palace|Zed");
  }

  // A letter the league brought is answered through the league.
  MailSender far{"21:1/100 The Hub BBS", "", "Hub Castle", "Hubby"};
  ASSERT_EQ(deliver_mail(far, MailRecipient{-1, "Pixel Palace"}, "Peace", {"Let us talk."}), MailResult::delivered);
  clear_output();
  // The first two R's are commands and the third begins the text. No subject is typed: "Re: Peace"
  // is made from the letter being answered.
  keys("RRReply text\r/s\rQQ");
  netmail_menu();
  NetMsg m;
  LeagueBody b;
  ASSERT_TRUE(decode_msg(read_file("netmail/4.msg"), m, why)) << output();
  ASSERT_TRUE(parse_body(m.body.substr(m.body.find("TORVAL 2")), b, why)) << why;
  EXPECT_EQ(b.subject, "Re: Peace");
  EXPECT_EQ(b.text, std::vector<std::string>{"Reply text"});
  // The answer costs one action like any other letter, 3 - 1 = 2.
  EXPECT_EQ(plyr.actions, 2);
}

}  // namespace
