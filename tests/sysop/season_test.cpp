// Seasons on one BBS, carried through scripted days: the nightly run ends
// each season into the hall of fame and a new game, a player online puts
// the end off by a night, every player is told their place once, F shows
// the seasons newest first; a new game by hand records when asked.
#include "world/season.h"

#include <filesystem>
#include <sstream>

#include "door/cmdline.h"
#include "records/usersfile.h"
#include "social/hall.h"
#include "social/news.h"
#include "support/harness.h"
#include "sysop/admin.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

class SeasonTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
  }
  void TearDown() override {
    parse_options({});
    GameTest::TearDown();
  }
  static tUserRecord player(const std::string& real, const std::string& board, uint32_t score) {
    tUserRecord r = make_player(real, board, real + "'s handle");
    r.skore_now = score;
    return r;
  }
  int night(const dt& day) {
    out.str("");
    err.str("");
    today = day;  // the game's date, which the score pages read
    return run_maintenance(0, day, out, err);
  }
  std::vector<HallEntry> season_rows(int season) {
    std::vector<HallEntry> rows;
    for (const HallEntry& e : hall_of_fame())
      if (e.league.empty() && e.season == season) rows.push_back(e);
    return rows;
  }
  int log_lines_with(const std::string& part) {
    std::istringstream log(read_file("torval.log"));
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find(part) != std::string::npos;
    return n;
  }
  std::ostringstream out, err;
};

TEST_F(SeasonTest, TwoSeasonsEndIntoTheHallOfFameAndEachPlayerIsToldOnce) {
  parse_options({"--season-days=7", "--season-start=2026-03-01"});
  write_players(
      {player("Ann", "Ann Board", 500), player("Bob", "Bob Board", 300), player("Cy", "Cy Board", 100)});

  // A night well inside season 1 ends nothing.
  ASSERT_EQ(night({2026, 3, 5}), 0) << err.str();
  EXPECT_TRUE(hall_of_fame().empty());
  EXPECT_EQ(count_records(), 3);

  // The last night: Bob is online, so the end waits, and the log says so.
  {
    OnlineNode bob(1);
    ASSERT_EQ(night({2026, 3, 8}), 0);
    EXPECT_NE(out.str().find("season 1 ends at the next run when nobody plays"), std::string::npos)
        << out.str();
    EXPECT_TRUE(hall_of_fame().empty());
    EXPECT_EQ(count_records(), 3);
  }
  // What Bob did online that night counts: he played past Ann.
  tUserRecord bob;
  ASSERT_EQ(readplyr(&bob, 1), 1);
  bob.skore_now = 800;
  ASSERT_EQ(saveplyr(&bob, 1), 1);

  ASSERT_EQ(night({2026, 3, 9}), 0) << err.str();
  std::vector<HallEntry> first = season_rows(1);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].board, "Bob Board");
  EXPECT_EQ(first[0].score, 800u);
  EXPECT_EQ(first[1].realname, "Ann");
  EXPECT_EQ(first[2].place, 3);
  EXPECT_EQ(iso_day(first[0].first_day), "2026-03-01");
  EXPECT_EQ(iso_day(first[0].last_day), "2026-03-07");
  EXPECT_EQ(count_records(), 0) << "the season's end starts a new game";
  // The news names the winner; each player hears their place once.
  std::vector<NewsItem> news = news_between(0, 1 << 30);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].kind, NewsKind::season_won);
  EXPECT_EQ(news[0].a, "Bob Board");
  for (auto [name, place] : {std::pair{"Bob", 1}, {"Ann", 2}, {"Cy", 3}}) {
    std::vector<NewsItem> told = take_away(name);
    ASSERT_EQ(told.size(), 1u) << name;
    EXPECT_EQ(told[0].kind, NewsKind::season_place);
    EXPECT_EQ(told[0].n2, place) << name;
    EXPECT_TRUE(take_away(name).empty()) << name;
  }
  // The score pages name the new season; the web page shows the hall.
  EXPECT_NE(read_file("scores.asc").find("Season 2: 6 days left (it ends on 2026-03-14)"), std::string::npos)
      << read_file("scores.asc");
  std::string html = read_file("scores.html");
  EXPECT_NE(html.find("<h2>The hall of fame</h2>\n<h3>Season 1 (2026-03-01 to 2026-03-07)</h3>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("Bob Board"), std::string::npos);
  EXPECT_NE(html.find("Cy Board"), std::string::npos) << "the top three";
  // A second run the same night ends nothing more.
  ASSERT_EQ(night({2026, 3, 9}), 0);
  EXPECT_EQ(hall_of_fame().size(), 3u);

  // Season 2: the new game's players, ended on time on its last night.
  write_players({player("Dan", "Dan Board", 50), player("Ann", "Ann Again", 700)});
  keys("");
  season_welcome(day_of({2026, 3, 12}));
  EXPECT_TRUE(contains("The season ends in 3 days!")) << output();
  ASSERT_EQ(night({2026, 3, 15}), 0) << err.str();
  std::vector<HallEntry> second = season_rows(2);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].board, "Ann Again");
  EXPECT_EQ(iso_day(second[0].first_day), "2026-03-08");
  EXPECT_EQ(season_rows(1).size(), 3u) << "the first season is kept";
  EXPECT_EQ(log_lines_with("season 1 ended:"), 1);
  EXPECT_EQ(log_lines_with("season 2 ended:"), 1);

  // F: the newest season first, each with its boards.
  keys("");
  hall_of_fame_screen();
  std::string f = output();
  size_t s2 = f.find("Season 2"), s1 = f.find("Season 1");
  ASSERT_NE(s2, std::string::npos) << f;
  ASSERT_NE(s1, std::string::npos) << f;
  EXPECT_LT(s2, s1);
  EXPECT_LT(f.find("Ann Again"), s1);
  EXPECT_GT(f.find("Cy Board"), s1);
}

TEST_F(SeasonTest, TheWelcomeCountsTheDaysAndSaysNothingWithoutSeasons) {
  keys("");
  season_welcome(day_of({2026, 3, 2}));
  EXPECT_EQ(output(), "") << "no seasons: nothing said";
  parse_options({"--season-days=30", "--season-start=2026-03-01"});
  struct {
    dt day;
    const char* says;
  } cases[] = {
      {{2026, 3, 2}, "days to go"},
      {{2026, 3, 24}, "The season ends in 7 days!"},
      {{2026, 3, 29}, "The season ends in 2 days!"},
      {{2026, 3, 30}, "The season ends tonight!"},
      {{2026, 3, 31}, "the hall of fame records it tonight"},
      {{2026, 4, 20}, "the hall of fame records it tonight"},
  };
  for (const auto& c : cases) {
    keys("");
    season_welcome(day_of(c.day));
    EXPECT_NE(output().find(c.says), std::string::npos) << c.day.dy << ": " << output();
  }
}

TEST_F(SeasonTest, WithoutAStartTheFirstDaySeenBeginsTheSeasons) {
  parse_options({"--season-days=10"});
  Season s = season_on(day_of({2026, 5, 4}));
  ASSERT_TRUE(s.on);
  EXPECT_EQ(s.number, 1);
  EXPECT_EQ(iso_day(s.end_day), "2026-05-14");
  // Looked at again later, the schedule stays where it was first seen.
  EXPECT_EQ(season_on(day_of({2026, 5, 9})).days_left, 5);
}

TEST_F(SeasonTest, ANewGameByHandRecordsOnlyWhenAsked) {
  const std::time_t now = 1773146096;  // 2026-03-10
  struct {
    const char* typed;
    bool yes;
    size_t recorded;
  } cases[] = {{"yes\n\n", false, 0}, {"yes\nn\n", false, 0}, {"yes\ny\n", false, 2}, {"", true, 2}};
  for (const auto& c : cases) {
    gamedb_close();
    std::filesystem::remove(GAMEDB_FILE);
    write_players({player("Ann", "Ann Board", 500), player("Bob", "Bob Board", 300)});
    std::istringstream in(c.typed);
    out.str("");
    ASSERT_EQ(run_new_game(c.yes, now, in, out, err), 0) << err.str();
    EXPECT_EQ(hall_of_fame().size(), c.recorded) << c.typed;
    EXPECT_EQ(out.str().find("Record this game in the hall of fame? [y/N]") != std::string::npos, !c.yes);
  }
  // Without seasons the record is "game 1", then "game 2".
  std::vector<HallEntry> rows = hall_of_fame();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].season, 1);
  write_players({player("Cy", "Cy Board", 10)});
  std::istringstream none;
  ASSERT_EQ(run_new_game(true, now + 100, none, out, err), 0);
  EXPECT_EQ(hall_of_fame().front().season, 2);
  EXPECT_EQ(hall_of_fame().front().board, "Cy Board");
}

// A game recorded by hand before seasons were on is "game 1", and does
// not stand for season 1 when that season ends.
TEST_F(SeasonTest, AGameRecordedByHandIsNoSeason) {
  write_players({player("Ann", "Ann Board", 500)});
  std::istringstream none;
  ASSERT_EQ(run_new_game(true, 1772400000, none, out, err), 0) << err.str();  // 2026-03-01
  ASSERT_EQ(hall_of_fame().size(), 1u);
  EXPECT_EQ(hall_of_fame()[0].first_day, 0);

  parse_options({"--season-days=7", "--season-start=2026-03-02"});
  write_players({player("Bob", "Bob Board", 300)});
  ASSERT_EQ(night({2026, 3, 9}), 0) << err.str();
  ASSERT_EQ(season_rows(1).size(), 2u);
  EXPECT_EQ(season_rows(1)[0].board, "Bob Board") << "season 1, the newest";
  keys("");
  hall_of_fame_screen();
  EXPECT_TRUE(contains("Season 1")) << output();
  EXPECT_TRUE(contains("Game 1")) << output();
}

TEST_F(SeasonTest, TheSysopDeletesARowOfTheHallAndTheLogSaysWhich) {
  hall_record({{0, "", 1, 1, 7, 1, "Ann Board", "Ann's handle", "Ann", "", 500, 3},
               {0, "", 1, 1, 7, 2, "Bob Board", "Bob's handle", "Bob", "", 300, 2}});
  keys("D2\rY Q");
  sysop_hall_of_fame();
  std::vector<HallEntry> rows = hall_of_fame();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].board, "Ann Board");
  EXPECT_NE(
      read_file("torval.log").find("sysop delete: hall of fame season 1 place 2 'Bob Board' (Bob's handle)"),
      std::string::npos)
      << read_file("torval.log");
  // A number past the list, a no, or Enter at the question deletes nothing:
  // a row of the hall cannot be had back.
  keys("D9\r D1\rN D1\r\r Q");
  sysop_hall_of_fame();
  EXPECT_EQ(hall_of_fame().size(), 1u);
}

}  // namespace
