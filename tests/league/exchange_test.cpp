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

namespace {

const FtnAddress kHub{21, 1, 100, 0}, kMember{21, 1, 101, 0}, kOther{21, 1, 102, 0};
constexpr std::time_t kDay = 1798000000;  // a fixed moment, so dates and names repeat

LeagueConfig member_config() {
  LeagueConfig c;
  c.league = "TORVAL01";
  c.address = kMember;
  c.hub = kHub;
  c.netmail = "netmail";
  c.bbs_name = "Member Board";
  return c;
}

LeagueConfig hub_config() {
  LeagueConfig c = member_config();
  c.address = kHub;
  c.bbs_name = "The Hub BBS";
  c.members_file = "league.members";
  return c;
}

// The member 21:1/101 shares kKey with the hub, 21:1/102 kKeyOther.
const LeagueKey kKey = [] {
  LeagueKey k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i + 1);
  return k;
}();
const LeagueKey kKeyOther = [] {
  LeagueKey k = kKey;
  k[0] ^= 0x80;
  return k;
}();

std::string sign(const LeagueBody& b, const LeagueKey& key = kKey) { return write_body(b, key); }

// Text lines, an AUTH line under kKey and the END line.
std::string sign_text(const std::string& lines) {
  std::string text = lines + "AUTH " + authenticate(lines, kKey) + "\r";
  char end[24];
  std::snprintf(end, sizeof end, "END %08x\r", crc32(text));
  return text + end;
}

// league.keys as the hub's and the member's would be, in one file: the
// member finds the hub's line, the hub its members'.
void write_keys() {
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + key_hex(kKey) + "\n21:1/101 " + key_hex(kKey) + "\n21:1/102 " +
                                   key_hex(kKeyOther) + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
}

LeagueBody standings(uint32_t sequence) {
  LeagueBody b;
  b.kind = BodyKind::standings;
  b.league = "TORVAL01";
  b.from = kHub;
  b.sequence = sequence;
  b.boards = {{1, 900, kMember, "Pixel Palace", "Zed"}, {2, 12, kHub, "Hub Castle", "Hubby"}};
  b.members = {{kHub, "The Hub BBS"}, {kMember, "Member Board"}};
  return b;
}

LeagueBody scores(const FtnAddress& from, uint32_t sequence, uint32_t score) {
  LeagueBody b;
  b.kind = BodyKind::scores;
  b.league = "TORVAL01";
  b.from = from;
  b.sequence = sequence;
  b.scores = {{score, "Board of " + format_address(from), "Sysop"}};
  b.date = "2026-12-22";
  return b;
}

LeagueBody letter(const FtnAddress& from, uint32_t sequence, const FtnAddress& to, std::string subject = "Truce?") {
  LeagueBody b;
  b.kind = BodyKind::mail;
  b.league = "TORVAL01";
  b.from = from;
  b.sequence = sequence;
  b.from_board = "Board of " + format_address(from);
  b.from_handle = "Sender";
  b.to = to;
  b.to_board = "Board of " + format_address(to);
  b.to_handle = "Reader";
  b.subject = subject;
  b.text = {"Your modems are mine.", "Secret words"};
  return b;
}

// Arrived netmail, as a tosser leaves it: Private|Sent.
std::string arrived(const FtnAddress& orig, const FtnAddress& dest, const std::string& body,
                    const std::string& subject = "TORVAL TORVAL01", uint16_t attr = MSG_PRIVATE | MSG_SENT) {
  NetMsg m;
  m.from = m.to = "Torval III";
  m.subject = subject;
  m.date = "22 Dec 26  07:00:00";
  m.attr = attr;
  m.body = route_kludges(dest, orig, 1) + body + "\x01Via 21:1/100 @20261222.070000 CrashMail II/Linux 1.7\r";
  return encode_msg(m);
}

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    ::mkdir("netmail", 0755);
    write_keys();
  }

  bool run(const LeagueConfig& c, std::time_t now = kDay, std::vector<ScoreLine> local = {{55, "Local Board", "Me"}}) {
    LeagueRunInput in;
    in.config = c;
    in.local = local;
    in.now = now;
    in.log = [this](const std::string& l) { log_ += l + "\n"; };
    // A mailbox that keeps what it was given and answers as told.
    in.mail.deliver = [this](const LeagueMail& m, std::string& why) {
      if (answer_ == Delivery::failed) why = "database is locked";
      if (answer_ == Delivery::delivered) delivered_.push_back(m);
      return answer_;
    };
    why_.clear();
    return league_exchange(in, why_);
  }

  bool logged(const std::string& s) const { return log_.find(s) != std::string::npos; }

  std::vector<LeagueRow> table(const LeagueConfig& c) {
    std::vector<LeagueRow> rows;
    std::string why;
    EXPECT_TRUE(league_table(c, rows, why)) << why;
    return rows;
  }

  LeagueBody written(const std::string& name, NetMsg* msg = nullptr) {
    NetMsg m;
    LeagueBody b;
    std::string why;
    EXPECT_TRUE(decode_msg(read_file("netmail/" + name), m, why)) << name;
    EXPECT_TRUE(parse_body(m.body, b, why)) << name << ": " << why;
    if (msg) *msg = m;
    return b;
  }

  std::unique_ptr<TempDir> dir_;
  std::string log_, why_;
  Delivery answer_ = Delivery::delivered;
  std::vector<LeagueMail> delivered_;
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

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
      {"OldSequence", arrived(kHub, kMember, sign(standings(5))), "old sequence 5 (last taken 5)"},
      {"OlderSequence", arrived(kHub, kMember, sign(standings(4))), "old sequence 4"},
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
      {"LetterForAnotherBbs", arrived(kHub, kMember, sign(elsewhere)), "letter for 21:1/102, not this BBS"},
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
    EXPECT_FALSE(exists("netmail/4.msg"));
    EXPECT_EQ(read_file("netmail/bad/4.msg"), h.message);
    EXPECT_EQ(read_file(LEAGUE_FILE), before);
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

LeagueMail post_of(const FtnAddress& to) {
  LeagueMail m;
  m.from_board = "Member Palace";
  m.from_handle = "Memo";
  m.to_bbs = to;
  m.to_board = "Third Board";
  m.to_handle = "Thirza";
  m.subject = "Hello over there";
  m.text = {"Do you play Torval too?"};
  return m;
}

// A letter from a player of one member reaches a player of the other: the
// member posts it to the hub, the hub passes it on signed with the
// recipient's key and naming the BBS it was written on, the recipient
// member delivers it; the log names sender, recipient and size, never the
// text.
TEST_F(ExchangeTest, LetterTravelsMemberToHubToMember) {
  std::string why;
  ASSERT_TRUE(league_post(member_config(), post_of(kOther), kDay, nullptr, why)) << why;
  NetMsg m;
  LeagueBody sent = written("2.msg", &m);
  EXPECT_EQ((FtnAddress{m.dest_zone, m.dest_net, m.dest_node, m.dest_point}), kHub);
  EXPECT_EQ(sent.kind, BodyKind::mail);
  EXPECT_FALSE(sent.relayed_from.has_value());
  EXPECT_EQ(sent.from_board, "Member Palace");
  EXPECT_EQ(sent.to, kOther);

  // The hub: the member's letter as it arrives, passed on to 21:1/102.
  ::rename("netmail/2.msg", "arrived.msg");
  write_file("league.members", "21:1/101 Member Board\n21:1/102 Third Place BBS\n");
  NetMsg in;
  ASSERT_TRUE(decode_msg(read_file("arrived.msg"), in, why));
  write_file("netmail/2.msg", arrived(kMember, kHub, in.body.substr(in.body.find("TORVAL 2"))));
  ASSERT_TRUE(run(hub_config())) << why_;
  EXPECT_TRUE(logged("read 2.msg from 21:1/101: MAIL 1, from Member Palace|Memo of 21:1/101 to Third Board|Thirza of "
                     "21:1/102, 40 bytes"))
      << log_;
  EXPECT_FALSE(logged("Do you play")) << log_;
  LeagueBody relayed = written("3.msg", &m);
  EXPECT_EQ((FtnAddress{m.dest_zone, m.dest_net, m.dest_node, m.dest_point}), kOther);
  EXPECT_EQ(relayed.from, kHub);
  EXPECT_EQ(relayed.relayed_from, kMember);
  EXPECT_TRUE(authentic(relayed.signed_text, relayed.auth, kKeyOther));
  EXPECT_TRUE(delivered_.empty());

  // The recipient member (21:1/102) delivers it as written on 21:1/101.
  dir_.reset();
  dir_ = std::make_unique<TempDir>();
  ::mkdir("netmail", 0755);
  write_keys();
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + key_hex(kKeyOther) + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  write_file("netmail/2.msg", arrived(kHub, kOther, sign(relayed, kKeyOther)));
  LeagueConfig third = member_config();
  third.address = kOther;
  ASSERT_TRUE(run(third)) << why_;
  ASSERT_EQ(delivered_.size(), 1u) << log_;
  EXPECT_EQ(delivered_[0].from_bbs, kMember);
  EXPECT_EQ(delivered_[0].from_handle, "Memo");
  EXPECT_EQ(delivered_[0].to_handle, "Thirza");
  EXPECT_EQ(delivered_[0].subject, "Hello over there");
  EXPECT_EQ(delivered_[0].text, std::vector<std::string>{"Do you play Torval too?"});
  EXPECT_TRUE(logged("delivered letter from Member Palace|Memo of 21:1/101 to Third Board|Thirza")) << log_;
}

// A letter nobody here can take is answered "no such player" (or "mailbox
// full") to its sender, through the hub; a notice is never answered. A
// mailbox that fails leaves the message for the next run.
TEST_F(ExchangeTest, UndeliverableLetterIsAnsweredOnce) {
  struct Case {
    Delivery answer;
    std::string subject;
    const char* notice;  // nullptr: none
  } cases[] = {
      {Delivery::no_such_player, "Truce?", LEAGUE_NO_SUCH_PLAYER},
      {Delivery::mailbox_full, "Truce?", LEAGUE_MAILBOX_FULL},
      {Delivery::no_such_player, LEAGUE_NO_SUCH_PLAYER, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.subject + (k.notice ? k.notice : ""));
    dir_.reset();
    dir_ = std::make_unique<TempDir>();
    ::mkdir("netmail", 0755);
    write_keys();
    LeagueBody l = letter(kHub, 7, kMember, k.subject);
    l.relayed_from = kOther;
    write_file("netmail/2.msg", arrived(kHub, kMember, sign(l)));
    answer_ = k.answer;
    ASSERT_TRUE(run(member_config())) << why_;
    if (!k.notice) {
      EXPECT_FALSE(logged("MAIL 2")) << log_;
      continue;
    }
    // 3.msg: the notice, queued as the letter was read; 4.msg: SCORES.
    LeagueBody n = written("3.msg");
    EXPECT_EQ(n.kind, BodyKind::mail);
    EXPECT_EQ(n.subject, k.notice);
    EXPECT_EQ(n.to, kOther);
    EXPECT_EQ(n.to_board, "Board of 21:1/100");
    EXPECT_EQ(n.from_handle, "Reader");
  }

  answer_ = Delivery::failed;
  dir_.reset();
  dir_ = std::make_unique<TempDir>();
  ::mkdir("netmail", 0755);
  write_keys();
  write_file("netmail/2.msg", arrived(kHub, kMember, sign(letter(kHub, 7, kMember))));
  write_file("netmail/3.msg", arrived(kHub, kMember, sign(standings(8))));
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_TRUE(logged("could not deliver letter from Board of 21:1/100|Sender of 21:1/100 to Board of 21:1/101|Reader: "
                     "database is locked; left for the next run"))
      << log_;
  NetMsg m;
  ASSERT_TRUE(decode_msg(read_file("netmail/2.msg"), m, why_));
  EXPECT_EQ(m.attr & MSG_RECD, 0);
  EXPECT_TRUE(table(member_config()).empty());  // held behind the letter
  answer_ = Delivery::delivered;
  log_.clear();
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_EQ(delivered_.size(), 1u) << log_;
  EXPECT_EQ(table(member_config()).size(), 2u);
}

// The forgery that once locked a member out: 21:1/102 writes SCORES in
// 21:1/101's name, origin and all, with a huge sequence. Without
// 21:1/101's key it is refused, and the real member's next SCORES is taken.
TEST_F(ExchangeTest, ForgedScoresAreRefusedAndTheRealMemberStaysIn) {
  write_file("league.members", "21:1/101 Member Board\n21:1/102 Third Place BBS\n");
  write_file("netmail/2.msg", arrived(kMember, kHub, sign(scores(kMember, 999999, 999999), kKeyOther)));
  write_file("netmail/3.msg", arrived(kMember, kHub, sign(scores(kMember, 1, 40))));
  ASSERT_TRUE(run(hub_config())) << why_;
  EXPECT_TRUE(logged("refused 2.msg from 21:1/101: bad authenticator")) << log_;
  EXPECT_TRUE(logged("read 3.msg from 21:1/101: SCORES 1, 1 boards")) << log_;
  EXPECT_EQ(table(hub_config()).front().board, "Local Board");
}

// The folder refuses the day's SCORES after league.dat was saved: the
// next run sends them, with the number they were given.
TEST_F(ExchangeTest, AMessageTheFolderRefusedGoesOutNextRun) {
  std::string blocker = "netmail/.torval-" + std::to_string(::getpid()) + ".tmp";
  ASSERT_EQ(::mkdir(blocker.c_str(), 0755), 0);
  EXPECT_FALSE(run(member_config()));
  EXPECT_NE(why_.find("1 kept for the next run"), std::string::npos) << why_;
  EXPECT_FALSE(exists("netmail/2.msg"));
  ::rmdir(blocker.c_str());
  ASSERT_TRUE(run(member_config(), kDay + 60)) << why_;
  EXPECT_TRUE(logged("wrote 2.msg to 21:1/100: SCORES 1, 1 boards")) << log_;
  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay + 120)) << why_;
  EXPECT_EQ(log_, "");  // sent once
}

// Keys: a file others may read stops the run; a member without the hub's
// key sends nothing and says why.
TEST_F(ExchangeTest, KeysFileGuardsTheRun) {
  ::chmod(LEAGUE_KEYS_FILE, 0644);
  EXPECT_FALSE(run(member_config()));
  EXPECT_NE(why_.find("league.keys: group or others may read or change it"), std::string::npos) << why_;
  EXPECT_FALSE(exists(LEAGUE_FILE));
  write_file(LEAGUE_KEYS_FILE, "21:1/102 " + key_hex(kKeyOther) + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_TRUE(logged("no key for 21:1/100 in league.keys: no SCORES for it")) << log_;
  EXPECT_FALSE(exists("netmail/2.msg"));
  EXPECT_EQ(read_file(LEAGUE_KEYS_FILE).find(key_hex(kKey)), std::string::npos);
  EXPECT_EQ(log_.find(key_hex(kKeyOther)), std::string::npos);
  std::string why;
  EXPECT_FALSE(league_post(member_config(), post_of(kOther), kDay, nullptr, why));
  EXPECT_NE(why.find("no key for 21:1/100"), std::string::npos) << why;
}

}  // namespace
