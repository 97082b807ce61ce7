// Main-menu N with a league set, and `torval --league` on a game folder.
#include <sys/stat.h>

#include <sstream>

#include "door/cmdline.h"
#include "world/globals.h"
#include "game/startup.h"
#include "players/standings.h"
#include "league/league.h"
#include "league/state.h"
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

class StandingsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0970", "~TS"}, {"0971", "~I2"}, {"0972", "[~TS]"}, {"0973", "[~TS]"}, {"0974", "[~TS]"}});
    plyr = make_player("Test Caller", "Pixel Palace", "Zed");
    write_players({plyr});
  }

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
  plyr.actions = 3;
  menu_command('N');
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "0970", "0971", "0972", "0973", "0974", "0976", "0971",
                                                    "0972", "0973", "0974", "0975", "0978"}));
  EXPECT_TRUE(contains("<0970>TORVAL01"));
  EXPECT_TRUE(contains("<0971>  1"));
  EXPECT_TRUE(contains("<0972>[Hub Castle                    ]"));
  EXPECT_TRUE(contains("<0973>[Member Board        ]"));
  EXPECT_TRUE(contains("<0974>[       900]"));
  EXPECT_FALSE(contains("Beta software"));
  EXPECT_EQ(plyr.actions, 3);
}

TEST_F(StandingsTest, NBeforeAnyStandingsSaysSo) {
  write_file("torval.cfg", kMemberCfg);
  menu_command('N');
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "0970", "0977"}));
  // A league.dat that cannot be read is logged, and the caller sees the same.
  write_file(LEAGUE_FILE, "not a league file\n");
  clear_output();
  menu_command('N');
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "0970", "0977"}));
  EXPECT_NE(read_file("torval.log").find("league: league.dat line 1"), std::string::npos);
}

TEST_F(StandingsTest, WithoutALeagueKeyNIsTheNotice) {
  write_file("torval.cfg", "node 1\nbbs-name League Of Our Own\n");
  write_standings();
  menu_command('N');
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057"}));
  EXPECT_TRUE(contains("This option is option is one of them."));
}

TEST(LeagueConfigKeys, TheKitLeavesThemToTheLeague) {
  EXPECT_EQ(parse_kit_config(kMemberCfg, "torval.cfg").error, "");
  EXPECT_EQ(parse_kit_config("leeg x\n", "torval.cfg").error, "torval.cfg line 1: unknown keyword 'leeg'");
  LeagueConfig c;
  std::string why;
  ASSERT_TRUE(parse_league_config(kMemberCfg, "torval.cfg", c, why)) << why;
  EXPECT_EQ(c.league, "TORVAL01");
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
  EXPECT_TRUE(parse_league_config("node 2\n", "torval.cfg", c, why));
  EXPECT_EQ(c.league, "");
}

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
  std::string before = read_file(USERS_FILE);
  std::ostringstream out;
  EXPECT_EQ(run_league(out), 0);
  EXPECT_EQ(read_file(USERS_FILE), before);
  EXPECT_NE(out.str().find("wrote 2.msg to 21:1/100: SCORES 1, 2 boards"), std::string::npos) << out.str();
  EXPECT_NE(read_file("torval.log").find("league: wrote 2.msg"), std::string::npos);
  std::string msg = read_file("netmail/2.msg");
  EXPECT_NE(msg.find("S 20 Beta|Be\rS 10 Alpha|Al\rD "), std::string::npos);

  write_file("torval.cfg", "node 1\n");
  EXPECT_EQ(run_league(out), 1);
  EXPECT_NE(out.str().find("no league set"), std::string::npos);
}

}  // namespace
