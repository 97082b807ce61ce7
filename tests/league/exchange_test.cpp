// The exchange on a temporary game folder: what it takes, what it refuses
// and moves aside, what it never touches, and what it writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "league/league.h"
#include "league/state.h"
#include "support/harness.h"

#include "exchange_fixture.h"

namespace {

using namespace exchange_tests;

TEST_F(ExchangeTest, MemberTakesStandingsAndSendsItsScores) {
  write_file("netmail/2.msg", arrived(kHub, kMember, sign(standings(3))));
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_TRUE(logged("read 2.msg from 21:1/100: STANDINGS 3, 2 boards")) << log_;
  NetMsg m;
  ASSERT_TRUE(decode_msg(read_file("netmail/2.msg"), m, why_));
  EXPECT_EQ(m.attr, MSG_PRIVATE | MSG_SENT | MSG_RECD);

  auto rows = table(member_config());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].board, "Pixel Palace");
  EXPECT_EQ(rows[0].bbs_name, "Member Board");
  EXPECT_EQ(rows[1].bbs_name, "The Hub BBS");
  EXPECT_TRUE(league_row_is(member_config(), rows[0], "Pixel Palace", "Zed"));
  EXPECT_FALSE(league_row_is(member_config(), rows[1], "Hub Castle", "Hubby"));  // the hub's, not ours

  // Our SCORES: the next number, for the hub, Private|Local, routed by kludges.
  EXPECT_TRUE(logged("wrote 3.msg to 21:1/100: SCORES 1, 1 boards")) << log_;
  LeagueBody b = written("3.msg", &m);
  EXPECT_EQ(m.attr, MSG_PRIVATE | MSG_LOCAL);
  EXPECT_EQ(m.subject, "TORVAL TORVAL01");
  EXPECT_EQ((FtnAddress{m.dest_zone, m.dest_net, m.dest_node, m.dest_point}), kHub);
  FtnAddress dest, orig;
  ASSERT_TRUE(msg_route(m.body, dest, orig));
  EXPECT_EQ(dest, kHub);
  EXPECT_EQ(orig, kMember);
  EXPECT_TRUE(msg_kludge(m.body, "MSGID").has_value());
  EXPECT_EQ(b.kind, BodyKind::scores);
  EXPECT_EQ(b.from, kMember);
  EXPECT_EQ(b.scores, (std::vector<ScoreLine>{{55, "Local Board", "Me"}}));

  // Taken once: the next run leaves it alone.
  log_.clear();
  ASSERT_TRUE(run(member_config()));
  EXPECT_EQ(log_, "");
}

struct Hostile {
  const char* name;
  std::string message;
  const char* why;
  // A signed letter refused is answered with a notice, which league.dat's
  // outbox numbered.
  bool answered = false;
};

std::vector<Hostile> hostile_messages() {
  std::string good = sign(standings(9));
  std::string bad_crc = good;
  bad_crc[bad_crc.find("900")] = '8';
  LeagueBody foreign = standings(9);
  foreign.league = "OTHER";
  LeagueBody spoof = standings(9);
  spoof.from = kOther;
  LeagueBody control = standings(9);
  std::string big = good + std::string(100 * 1024, 'x');
  std::string escape = "TORVAL 2 TORVAL01 STANDINGS 21:1/100 9\rB 1 5 21:1/101 Evil\x1b[2J|Zed\r";
  std::string bar = "TORVAL 2 TORVAL01 STANDINGS 21:1/100 9\rB 1 5 21:1/101 Evil|Z|ed\r";
  std::string format1 = sign(standings(9));
  format1.replace(0, 8, "TORVAL 1");
  LeagueBody elsewhere = letter(kHub, 9, kOther);
  NetMsg no_intl;
  no_intl.subject = "TORVAL TORVAL01";
  no_intl.attr = MSG_PRIVATE | MSG_SENT;
  no_intl.body = good;
  return {
      {"BadCrc", arrived(kHub, kMember, bad_crc), "bad CRC"},
      {"OldSequence", arrived(kHub, kMember, sign(standings(5))), "sequence 5 taken already"},
      {"OlderSequence", arrived(kHub, kMember, sign(standings(4))), "older than the one taken (5)"},
      {"SequenceJumpsTooFar", arrived(kHub, kMember, sign(standings(1006))), "jumps more than 1000 past 5"},
      {"ForeignLeagueUnderOurSubject", arrived(kHub, kMember, sign(foreign)), "foreign league OTHER"},
      {"UnknownSender", arrived(kOther, kMember, sign(spoof)), "unknown sender"},
      {"FirstLineIsNotTheOrigin", arrived(kOther, kMember, good), "first line names 21:1/100, not the origin 21:1/102"},
      {"SignedWithAnotherKey", arrived(kHub, kMember, sign(standings(9), kKeyOther)), "bad authenticator"},
      {"FormatOne", arrived(kHub, kMember, format1), "format 2"},
      {"HundredKilobytes", arrived(kHub, kMember, big), "larger than 64 KB"},
      {"ControlBytesInAName", arrived(kHub, kMember, sign_text(escape)), "control byte 27"},
      {"BarInAName", arrived(kHub, kMember, sign_text(bar)), "'|' in a name"},
      {"ScoresToAMember", arrived(kHub, kMember, sign(scores(kHub, 9, 1))), "unexpected SCORES"},
      {"LetterForAnotherBbs", arrived(kHub, kMember, sign(elsewhere)), "letter for 21:1/102, not this BBS", true},
      {"HeaderCutShort", arrived(kHub, kMember, good).substr(0, 120), "header cut short"},
      {"NoIntl", encode_msg(no_intl), "no well-formed INTL"},
  };
}

TEST_F(ExchangeTest, HostileMessagesAreRefusedMovedAsideAndLogged) {
  for (const Hostile& h : hostile_messages()) {
    SCOPED_TRACE(h.name);
    dir_.reset();  // back where the test started, before the next folder
    dir_ = std::make_unique<TempDir>();
    ::mkdir("netmail", 0755);
    write_keys();
    write_file("netmail/2.msg", arrived(kHub, kMember, sign(standings(5))));
    ASSERT_TRUE(run(member_config(), kDay)) << why_;
    std::string before = read_file(LEAGUE_FILE);
    log_.clear();

    write_file("netmail/4.msg", h.message);
    ASSERT_TRUE(run(member_config(), kDay)) << why_;
    EXPECT_TRUE(logged("refused 4.msg from ")) << log_;
    EXPECT_TRUE(logged(h.why)) << log_;
    EXPECT_TRUE(logged("moved to bad/4.msg")) << log_;
    EXPECT_EQ(read_file("netmail/bad/4.msg"), h.message);
    EXPECT_EQ(logged("answered the refused letter"), h.answered) << log_;
    if (h.answered) {
      // The name is free again: the notice to the hub took it.
      EXPECT_EQ(written("4.msg").subject, LEAGUE_LETTER_REFUSED);
    } else {
      EXPECT_FALSE(exists("netmail/4.msg"));
      EXPECT_EQ(read_file(LEAGUE_FILE), before);
    }
  }
}

TEST_F(ExchangeTest, MailNotOursIsNeverTouched) {
  std::string body = sign(standings(3));
  std::vector<std::pair<std::string, std::string>> files = {
      {"2.msg", arrived(kHub, kMember, "Hello sysop\r", "Lunch on Friday?")},
      {"3.msg", arrived(kHub, kMember, body, "TORVAL TORVAL01", MSG_PRIVATE | MSG_LOCAL)},  // our own outgoing
      {"4.msg", arrived(kHub, kMember, body, "TORVAL TORVAL01", MSG_PRIVATE | MSG_SENT | MSG_RECD)},
      {"5.msg", arrived(kHub, kOther, body)},                                              // for another node
      {"6.msg", arrived(kHub, FtnAddress{21, 1, 101, 4}, body)},                           // for a point of ours
      {"8.MSG", arrived(kHub, kMember, body)},                                             // not a name we read
      {"11.msg", arrived(kHub, kMember, body, "TORVAL OTHER")},                            // another league's
      {"9.msg", "short"},
  };
  for (const auto& [name, bytes] : files) write_file("netmail/" + name, bytes);
  ASSERT_EQ(::symlink("../elsewhere.msg", "netmail/10.msg"), 0);
  write_file("elsewhere.msg", arrived(kHub, kMember, body));
  ASSERT_TRUE(run(member_config())) << why_;
  for (const auto& [name, bytes] : files) EXPECT_EQ(read_file("netmail/" + name), bytes) << name;
  EXPECT_FALSE(exists("netmail/bad"));
  EXPECT_EQ(log_, "wrote 12.msg to 21:1/100: SCORES 1, 1 boards\n");
  EXPECT_TRUE(table(member_config()).empty());
}

TEST_F(ExchangeTest, MemberSendsScoresOnceADay) {
  write_file("netmail/0.msg", "short");  // below the first number that is ours
  ASSERT_TRUE(run(member_config(), kDay)) << why_;
  ASSERT_TRUE(run(member_config(), kDay + 60)) << why_;
  EXPECT_TRUE(exists("netmail/2.msg"));  // never 1.msg
  EXPECT_FALSE(exists("netmail/3.msg"));
  ASSERT_TRUE(run(member_config(), kDay + 86400)) << why_;
  EXPECT_EQ(written("3.msg").sequence, written("2.msg").sequence + 1);
  EXPECT_FALSE(exists("netmail/.torval-" + std::to_string(::getpid()) + ".tmp"));
}

TEST_F(ExchangeTest, HubAnswersNewScoresWithStandingsForEveryMember) {
  write_file("league.members", "# members\n21:1/101 Member Board\n\n21:1/102   Third Place BBS\n");
  write_file("netmail/2.msg", arrived(kMember, kHub, sign(scores(kMember, 1, 900))));
  write_file("netmail/3.msg", arrived(FtnAddress{21, 1, 103, 0}, kHub, sign(scores(FtnAddress{21, 1, 103, 0}, 1, 5))));
  ASSERT_TRUE(run(hub_config())) << why_;
  EXPECT_TRUE(logged("read 2.msg from 21:1/101: SCORES 1, 1 boards")) << log_;
  EXPECT_TRUE(logged("refused 3.msg from 21:1/103: unknown sender")) << log_;
  // 3.msg went to bad/, so its number is free again.
  EXPECT_TRUE(logged("wrote 3.msg to 21:1/101: STANDINGS 1, 2 boards")) << log_;
  EXPECT_TRUE(logged("wrote 4.msg to 21:1/102: STANDINGS 1, 2 boards")) << log_;
  LeagueBody b = written("4.msg");
  ASSERT_EQ(b.boards.size(), 2u);
  EXPECT_EQ(b.boards[0], (BoardLine{1, 900, kMember, "Board of 21:1/101", "Sysop"}));
  EXPECT_EQ(b.boards[1], (BoardLine{2, 55, kHub, "Local Board", "Me"}));
  EXPECT_EQ(b.members, (std::vector<MemberLine>{{kHub, "The Hub BBS"}, {kMember, "Member Board"},
                                                {FtnAddress{21, 1, 102, 0}, "Third Place BBS"}}));
  EXPECT_EQ(table(hub_config()).size(), 2u);

  // Nothing new: nothing written, but the hub's own table follows its board.
  log_.clear();
  ASSERT_TRUE(run(hub_config(), kDay, {{1000, "Local Board", "Me"}})) << why_;
  EXPECT_EQ(log_, "");
  EXPECT_EQ(table(hub_config()).front().board, "Local Board");
}

TEST_F(ExchangeTest, UnusableFolderOrStateStopsTheRun) {
  LeagueConfig c = member_config();
  c.netmail = "no-such-folder";
  EXPECT_FALSE(run(c));
  EXPECT_NE(why_.find("no-such-folder"), std::string::npos);

  write_file(LEAGUE_FILE, "garbage\n");
  EXPECT_FALSE(run(member_config()));
  EXPECT_NE(why_.find("league.dat"), std::string::npos);
  write_file(LEAGUE_FILE, "TORVAL-LEAGUE 1 OTHER\nN 1\n");
  EXPECT_FALSE(run(member_config()));
  EXPECT_NE(why_.find("belongs to league OTHER"), std::string::npos);
  ::unlink(LEAGUE_FILE);

  EXPECT_FALSE(run(hub_config()));  // no league.members
  EXPECT_NE(why_.find("league.members"), std::string::npos);
  write_file("league.members", "21:1/100 The hub itself\n");
  EXPECT_FALSE(run(hub_config()));
  EXPECT_NE(why_.find("hub's own address"), std::string::npos);
  // A STANDINGS names the hub and at most 99 members.
  std::string members;
  for (int n = 0; n < 100; ++n) members += "21:2/" + std::to_string(n + 1) + " Member " + std::to_string(n) + "\n";
  write_file("league.members", members);
  EXPECT_FALSE(run(hub_config()));
  EXPECT_NE(why_.find("league.members line 100: more than 99 members"), std::string::npos) << why_;
}

// The caller's own board is known in the table by its names, also when the
// hub cut them to fit its line: board and handle together then fill 37
// characters, and each is the start of the caller's own.
TEST(LeagueRowIs, KnowsTheCallersBoardCutToFit) {
  const std::string board(35, 'B'), handle(10, 'h');
  struct Case {
    FtnAddress member;
    std::string row_board, row_handle;
    bool ours;
  };
  const Case cases[] = {
      {kMember, board, handle, true},
      {kMember, board.substr(0, 30), handle.substr(0, 7), true},  // cut to exactly 37
      {kMember, board.substr(0, 29), handle.substr(0, 7), false},  // 36: not a cut, another board
      {kMember, board.substr(0, 30), "hhhhhhX", false},
      {kHub, board, handle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row_board + "|" + c.row_handle);
    LeagueRow row{1, 5, c.member, c.row_board, c.row_handle, ""};
    EXPECT_EQ(league_row_is(member_config(), row, board.c_str(), handle.c_str()), c.ours);
  }
}

TEST(LeagueState, ReadsBackWhatItWrote) {
  LeagueState s;
  s.league = "TORVAL01";
  s.next_sequence = 12;
  s.scores_sent = "2026-12-22";
  mark_taken(s, kHub, 7);
  mark_taken(s, kOther, 3);
  mark_taken(s, kHub, 8);
  s.members = {{kMember, "2026-12-21", {{5, "A", "a"}, {4, "B", ""}}}, {kOther, "2026-12-20", {}}};
  s.boards = standings(1).boards;
  s.bbses = standings(1).members;
  LeagueState got;
  std::string why;
  ASSERT_TRUE(decode_state(encode_state(s), got, why)) << why << "\n" << encode_state(s);
  EXPECT_EQ(got.league, s.league);
  EXPECT_EQ(got.next_sequence, 12u);
  EXPECT_EQ(got.scores_sent, s.scores_sent);
  EXPECT_EQ(last_taken(got, kHub), 8u);
  EXPECT_EQ(last_taken(got, kOther), 3u);
  EXPECT_EQ(last_taken(got, kMember), 0u);
  ASSERT_EQ(got.members.size(), 2u);
  EXPECT_EQ(got.members[0].scores, s.members[0].scores);
  EXPECT_EQ(got.members[1].date, "2026-12-20");
  EXPECT_EQ(got.boards, s.boards);
  EXPECT_EQ(got.bbses, s.bbses);
}

}  // namespace

namespace {

// A hub's league.dat at the caps (every member with a full SCORES of long
// names filling the line) is read back whole, not cut short.
TEST_F(ExchangeTest, FullHubStateIsReadBackWhole) {
  LeagueState s;
  s.league = "TORVAL01";
  std::string members;
  for (uint16_t n = 0; n < LEAGUE_MEMBERS_MAX - 1; ++n) {
    FtnAddress a{21, 1, static_cast<uint16_t>(1000 + n), 0};
    members += format_address(a) + " Member " + std::to_string(n) + "\n";
    MemberScores ms{a, "2026-12-21", {}};
    for (size_t i = 0; i < LEAGUE_SCORES_MAX; ++i)
      ms.scores.push_back({4000000000u, std::string(LEAGUE_NAME_MAX, 'B'), std::string(30, 'h')});
    s.members.push_back(ms);
    mark_taken(s, a, 1);
  }
  write_file("league.members", members);
  write_file(LEAGUE_FILE, encode_state(s));
  ASSERT_TRUE(run(hub_config())) << why_;
  LeagueState got;
  std::string why;
  ASSERT_TRUE(decode_state(read_file(LEAGUE_FILE), got, why)) << why;
  EXPECT_EQ(got.members.size(), s.members.size());
  EXPECT_EQ(got.members.back().scores, s.members.back().scores);
  EXPECT_EQ(last_taken(got, s.members.back().address), 1u);
}

// A second run waits for the one under way, so no two take the same mail,
// send the same sequence number or write league.dat at once; it waits for
// a process that only reads the folder under a shared lock as well.
TEST_F(ExchangeTest, RunsOneAtATime) {
  if (!proc_locks_readable()) GTEST_SKIP() << "no /proc/locks to see the waiting run in";
  for (int held : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(held == LOCK_EX ? "exclusive" : "shared");
    ::unlink("netmail/2.msg");
    ::unlink(LEAGUE_FILE);
    int other = ::open("netmail", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // the run under way
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, held), 0);
    pid_t second = ::fork();
    if (second == 0) {
      ::close(other);  // the lock belongs to the description: only the parent's may hold it
      ::_exit(run(member_config()) ? 0 : 1);
    }
    EXPECT_TRUE(seen_waiting(second, inode_of("netmail"))) << "the second run did not wait";
    EXPECT_FALSE(exists("netmail/2.msg"));
    EXPECT_FALSE(exists(LEAGUE_FILE));
    ::close(other);
    EXPECT_EQ(exit_code_of(second), 0);
    EXPECT_TRUE(exists("netmail/2.msg"));
  }
}

}  // namespace

namespace {

using namespace exchange_tests;

// The boards that move are told from the state the run reads: nothing on
// the first standings (no table before), then the table as it was and as
// the new standings leave it, once each; nothing when the run fails.
TEST_F(ExchangeTest, StandingsMovesAreHandedOnFromTheRunsOwnState) {
  std::vector<std::pair<std::vector<LeagueRow>, std::vector<LeagueRow>>> told;
  auto run_telling = [&](bool expect_ok) {
    LeagueRunInput in;
    in.config = member_config();
    in.local = {{55, "Local Board", "Me"}};
    in.now = kDay;
    in.log = [this](const std::string& l) { log_ += l + "\n"; };
    in.standings_moved = [&](const std::vector<LeagueRow>& before, const std::vector<LeagueRow>& after) {
      told.emplace_back(before, after);
    };
    std::string why;
    EXPECT_EQ(league_exchange(in, why), expect_ok) << why;
  };
  write_file("netmail/2.msg", arrived(kHub, kMember, sign(standings(3))));
  run_telling(true);
  EXPECT_TRUE(told.empty());

  LeagueBody turned = standings(4);
  turned.boards = {{1, 950, kHub, "Hub Castle", "Hubby"}, {2, 900, kMember, "Pixel Palace", "Zed"}};
  write_file("netmail/9.msg", arrived(kHub, kMember, sign(turned)));
  run_telling(true);
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(told[0].first.size(), 2u);
  ASSERT_EQ(told[0].second.size(), 2u);
  EXPECT_EQ(told[0].first[0].board, "Pixel Palace");
  EXPECT_EQ(told[0].second[0].board, "Hub Castle");
  EXPECT_EQ(told[0].second[1].bbs_name, "Member Board");

  ASSERT_EQ(::rename("netmail", "netmail.gone"), 0);
  run_telling(false);
  EXPECT_EQ(told.size(), 1u);
}

}  // namespace
