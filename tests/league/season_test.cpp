// League seasons in the exchange: the hub counts them and ends one with a
// final round of standings for every member; a member takes the season
// only from a line signed with the hub's key, and takes the standings
// whatever the line says (as a reader that knows no seasons does).
#include "league/season.h"

#include <gtest/gtest.h>

#include <ctime>

#include "exchange_fixture.h"
#include "league/league.h"
#include "league/state.h"
#include "support/harness.h"

namespace {

using namespace exchange_tests;

// The exchange's day of `t`, as it reads the clock (local time).
int local_day(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return league_day(buf);
}

LeagueState state() {
  LeagueState s;
  std::string why;
  EXPECT_TRUE(decode_state(read_file(LEAGUE_FILE), s, why)) << why;
  return s;
}

class LeagueSeasonTest : public ExchangeTest {
 protected:
  // A hub whose 7-day seasons began `ago` days before kDay.
  LeagueConfig hub(int ago) {
    LeagueConfig c = hub_config();
    c.season_days = 7;
    c.season_start = league_iso(local_day(kDay) - ago);
    return c;
  }
  std::string standings_with(const LeagueSeason& told, const LeagueKey& key, uint32_t sequence = 3) {
    LeagueBody b = standings(sequence);
    std::string body = sign(b, key);
    return "\x01" + season_kludge(told, body_lines(b), key) + "\r" + body;
  }
};

TEST_F(LeagueSeasonTest, TheHubEndsASeasonWithAFinalRoundThatIsKeptAndSigned) {
  write_file("league.members", "21:1/101 Member Board\n");
  write_file("netmail/2.msg", arrived(kMember, kHub, sign(scores(kMember, 1, 900))));
  ASSERT_TRUE(run(hub(3))) << why_;
  EXPECT_TRUE(logged("STANDINGS 1, 2 boards, season 1")) << log_;
  LeagueSeason open{1, league_iso(local_day(kDay) - 3), league_iso(local_day(kDay) + 4), false};
  EXPECT_EQ(state().season, open);

  // Seven days in: no new SCORES, yet every member gets the final table.
  log_.clear();
  ASSERT_TRUE(run(hub(7))) << why_;
  EXPECT_TRUE(logged("league season 1 ended: won by Board of 21:1/101|Sysop of 21:1/101")) << log_;
  EXPECT_TRUE(logged("wrote 4.msg to 21:1/101: STANDINGS 2, 2 boards, season 1 final")) << log_;
  LeagueState s = state();
  EXPECT_EQ(s.final.season.number, 1);
  EXPECT_TRUE(s.final.season.final);
  ASSERT_EQ(s.final.boards.size(), 2u);
  EXPECT_EQ(s.final.boards[0].score, 900u);
  EXPECT_EQ(s.season.number, 2);
  EXPECT_EQ(s.season_ended, 1);

  // The member's side of that message: the season line is the hub's.
  NetMsg m;
  LeagueBody b = written("4.msg", &m);
  LeagueSeason told;
  std::string signed_part, auth, why;
  ASSERT_TRUE(parse_season_kludge(b.season_kludge, told, signed_part, auth, why)) << why;
  EXPECT_TRUE(told.final);
  EXPECT_TRUE(authentic(signed_part + "\r" + b.signed_text, auth, kKey));
  // A reader without seasons: the standings alone, as ever.
  EXPECT_EQ(b.boards.size(), 2u);

  // The next run ends nothing more.
  log_.clear();
  ASSERT_TRUE(run(hub(8))) << why_;
  EXPECT_FALSE(logged("ended")) << log_;
}

TEST_F(LeagueSeasonTest, AMemberKeepsTheFinalTableOnlyFromTheHubsSignedLine) {
  LeagueSeason fin{4, "2026-12-01", "2026-12-22", true};
  // Signed with another key: ignored, but the standings are taken.
  write_file(
      "netmail/2.msg",
      arrived(kHub, kMember,
              sign(standings(3))
                  .insert(0, "\x01" + season_kludge(fin, body_lines(standings(3)), kKeyOther) + "\r")));
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_TRUE(logged("season line of 2.msg ignored: bad authenticator")) << log_;
  EXPECT_TRUE(logged("read 2.msg from 21:1/100: STANDINGS 3, 2 boards")) << log_;
  EXPECT_EQ(state().final.season.number, 0);
  EXPECT_EQ(table(member_config()).size(), 2u);

  write_file("netmail/5.msg", arrived(kHub, kMember, standings_with(fin, kKey, 4)));
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_TRUE(logged("league season 4 ended: its final standings kept")) << log_;
  LeagueState s = state();
  EXPECT_EQ(s.final.season, fin);
  ASSERT_EQ(s.final.boards.size(), 2u);
  EXPECT_EQ(s.final.boards[0].board, "Pixel Palace");
  EXPECT_EQ(s.final.bbses.size(), 2u);
  // league.dat keeps it across runs (its own lines read back).
  LeagueSeason now;
  LeagueFinal last;
  std::string why;
  ASSERT_TRUE(league_seasons(member_config(), now, last, why)) << why;
  EXPECT_EQ(last.boards, s.final.boards);

  // A malformed line is told apart from a forged one.
  LeagueSeason bad;
  std::string a, b;
  EXPECT_FALSE(parse_season_kludge("TORVAL-SEASON 0 2026-12-01 2026-12-22 OPEN " + std::string(64, 'a'), bad,
                                   a, b, why));
  EXPECT_FALSE(parse_season_kludge("TORVAL-SEASON 2 2026-12-22 2026-12-01 OPEN " + std::string(64, 'a'), bad,
                                   a, b, why));
  EXPECT_FALSE(parse_season_kludge("TORVAL-SEASON 2 2026-12-01 2026-12-22 DONE " + std::string(64, 'a'), bad,
                                   a, b, why));
}

}  // namespace
