// The season's screens within 79 columns with the longest names and the
// widest figures the game allows: F's hall of fame (a season of this BBS
// and a league's), the welcome's line about the season in each of its
// wordings, and the league season's line under the league's table.
#include <functional>

#include "door/cmdline.h"
#include "door/od.h"
#include "league/league.h"
#include "league/state.h"
#include "players/standings.h"
#include "social/hall.h"
#include "support/harness.h"
#include "text/wrap.h"
#include "world/gamedb.h"
#include "world/globals.h"
#include "world/season.h"

namespace {

const std::string kBoard = "Wwwwwwwww Wwwwwwwww Wwwwwwwwww";           // 30
const std::string kHandle = "Mmmmmmm Mmmmmmmm Mmmmmmmmmmmmm";          // 30
const std::string kBbs = "Qqqqqqqqq Qqqqqqqqqq Qqqqqqqqqq Qqqqqqqqq";  // 40
const std::string k35(35, 'N');

class SeasonWidthsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    finddate(&today);
  }
  void TearDown() override {
    parse_options({});
    GameTest::TearDown();
  }
  void expect_within(const std::string& name, const std::function<void()>& show) {
    keys("");
    show();
    std::string o = output();
    EXPECT_NE(o.find_first_not_of(" \r\n"), std::string::npos) << name << ": nothing shown";
    const std::string wide = too_wide_lines(o);
    EXPECT_EQ(wide, "") << name << ", too wide";
  }
};

TEST_F(SeasonWidthsTest, TheHallOfFameWithTheLongestNamesAndFigures) {
  ASSERT_TRUE(
      hall_record({{0, "", 99999, 1, 2, 1, k35, k35, k35, "", 4294967295u, 65535},
                   {0, "", 99999, 1, 2, 10, kBoard, kHandle, k35, "", 4294967295u, 65535},
                   {0, "TORVAL01", 99999, 1, 2, 1, k35, k35, "", std::string(40, 'B'), 4294967295u, 0},
                   {0, "TORVAL01", 99999, 1, 2, 10, kBoard, kHandle, "", kBbs, 4294967295u, 0},
                   // A game recorded by hand has no first day.
                   {0, "", 99998, 0, 3, 1, k35, k35, k35, "", 4294967295u, 65535}}))
      << gamedb_problem();
  expect_within("F", [] { hall_of_fame_screen(); });
}

TEST_F(SeasonWidthsTest, TheWelcomesSeasonLineInEachWording) {
  // The most days a season may have, just begun; three days to go; and
  // seasons of one day from 1970 on, a season number of five digits.
  int now = day_of_iso("2026-06-15");
  struct Case {
    const char* name;
    std::vector<std::string> opts;
    int day;
  } cases[] = {
      {"days to go, the widest", {"--season-days=36500", "--season-start=2026-06-15"}, now},
      {"the last week", {"--season-days=30", "--season-start=2026-05-21"}, now},
      {"tonight, the widest number", {"--season-days=1", "--season-start=1970-01-02"}, now},
  };
  for (const Case& c : cases) {
    parse_options(c.opts);
    expect_within(c.name, [&] { season_welcome(c.day); });
  }
}

TEST_F(SeasonWidthsTest, TheLeagueSeasonsLineInEachWording) {
  write_file("torval.cfg",
             "league torval01\nleague-address 21:1/101\nleague-hub 21:1/100\n"
             "league-netmail netmail\nleague-bbs Member Board\n");
  for (auto [end, final] : {std::pair{"2999-12-31", false}, {"2000-01-01", false}, {"2000-01-01", true}}) {
    LeagueState s;
    s.league = "TORVAL01";
    s.boards = {{999, 4000000000u, {21, 1, 100, 0}, kBoard, kHandle}};
    s.bbses = {{{21, 1, 100, 0}, kBbs}};
    s.season = {99999, "1999-01-01", end, final};
    write_file(LEAGUE_FILE, encode_state(s));
    expect_within(std::string("league season ending ") + end, [] { league_standings(); });
  }
}

}  // namespace
