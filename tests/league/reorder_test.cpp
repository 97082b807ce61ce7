// Netmail keeps no order: a letter numbered before a STANDINGS that was
// tossed first is still taken, once; a replay and older standings are not.
#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "league/league.h"
#include "league/state.h"
#include "support/harness.h"

namespace {

using namespace exchange_tests;

// The run itself succeeds in every case here: a refused message is a line in the log, not a failed
// run.
TEST_F(ExchangeTest, ALetterOvertakenByStandingsIsStillTakenOnce) {
  // The standings numbered 100 come in 2.msg and the letter numbered 99 in 3.msg, so the lower
  // sequence has the higher file name.
  write_file("netmail/2.msg", arrived(kHub, kMember, sign(standings(100))));
  write_file("netmail/3.msg", arrived(kHub, kMember, sign(letter(kHub, 99, kMember))));
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_EQ(delivered_.size(), 1u) << log_;
  EXPECT_EQ(table(member_config()).size(), 2u);
  EXPECT_FALSE(logged("refused")) << log_;

  struct Late {
    const char* name;
    LeagueBody body;
    const char* why;
  };
  // By now 100 and 99 are taken. A standings numbered 98 is refused for being older than 100,
  // though a letter that far back could still pass; the last row lies one further below 100 than
  // the window is wide.
  const Late late[] = {
      {"the same letter again", letter(kHub, 99, kMember), "sequence 99 taken already"},
      {"the standings again", standings(100), "sequence 100 taken already"},
      {"older standings", standings(98), "older than the one taken (100)"},
      {"past the window", letter(kHub, 100 - LEAGUE_SEQUENCE_WINDOW - 1, kMember), "old sequence"},
  };
  // Rounds share one state and run in order. Each refused 9.msg ends up in netmail/bad and is
  // renamed there, so the next round can use the same name.
  for (const Late& l : late) {
    SCOPED_TRACE(l.name);
    log_.clear();
    write_file("netmail/9.msg", arrived(kHub, kMember, sign(l.body)));
    ASSERT_TRUE(run(member_config())) << why_;
    EXPECT_TRUE(logged(l.why)) << log_;
    EXPECT_EQ(delivered_.size(), 1u);
    ::rename("netmail/bad/9.msg", "netmail/bad/seen.msg");
  }
  // Within the window, a letter not seen yet is still taken.
  log_.clear();
  write_file("netmail/9.msg", arrived(kHub, kMember, sign(letter(kHub, 90, kMember))));
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_EQ(delivered_.size(), 2u) << log_;
}

TEST(LeagueStateTest, TheWindowIsKeptAndAnOlderFileCountsAllBelowAsTaken) {
  LeagueState s;
  s.league = "TORVAL01";
  // The flag true marks 10 as standings, while 8 is an ordinary message, so 9 stays open between
  // them for a letter but not for standings.
  mark_taken(s, kHub, 10, true);
  mark_taken(s, kHub, 8);
  LeagueState got;
  std::string why;
  ASSERT_TRUE(decode_state(encode_state(s), got, why)) << why;
  EXPECT_EQ(sequence_refusal(got, kHub, 9, false), "");
  EXPECT_NE(sequence_refusal(got, kHub, 8, false), "");
  EXPECT_NE(sequence_refusal(got, kHub, 9, true), "") << "older than the standings taken";
  // This T line carries only the highest number, 10, and nothing on which lower ones were seen.
  // Counting 9 as taken risks losing a late letter but never takes one twice.
  ASSERT_TRUE(decode_state("TORVAL-LEAGUE 1 TORVAL01\nN 1\nT 21:1/100 10\n", got, why)) << why;
  EXPECT_NE(sequence_refusal(got, kHub, 9, false), "");
  EXPECT_EQ(sequence_refusal(got, kHub, 11, false), "");
}

}  // namespace
