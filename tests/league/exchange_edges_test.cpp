// The exchange at its edges: the sequence's allowed jump, a member that
// passes on another BBS's letter, the outbox at its cap, what waits in the
// outbox from one run to the next, and league.keys as the exchange itself
// reads it (modes, a symlink, lines it refuses).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "league/config.h"
#include "league/folder.h"
#include "league/keys.h"
#include "league/league.h"
#include "league/state.h"
#include "support/harness.h"

#include "exchange_fixture.h"

namespace {

using namespace exchange_tests;

void write_members() { write_file("league.members", "21:1/101 Member Board\n21:1/102 Third Place BBS\n"); }

LeagueMail post_to_third() {
  LeagueMail m;
  m.from_board = "Member Palace";
  m.from_handle = "Memo";
  m.to_bbs = kOther;
  m.to_board = "Third Board";
  m.to_handle = "Thirza";
  m.subject = "Hello over there";
  m.text = {"Do you play Torval too?"};
  return m;
}

// The folder refuses every write while it lives: what is due waits in
// league.dat's outbox.
class FolderBlocked {
 public:
  FolderBlocked() : path_("netmail/.torval-" + std::to_string(::getpid()) + ".tmp") {
    EXPECT_EQ(::mkdir(path_.c_str(), 0755), 0);
  }
  ~FolderBlocked() { lift(); }
  void lift() { ::rmdir(path_.c_str()); }

 private:
  std::string path_;
};

LeagueState state() {
  LeagueState s;
  std::string why;
  EXPECT_TRUE(load_state(member_config(), s, why)) << why;
  return s;
}

// A sender's sequence may move on by at most 1,000 past the last one taken;
// a sender never heard from may start anywhere.
TEST_F(ExchangeTest, SequenceJumpsUpToAThousandAndANewSenderStartsAnywhere) {
  struct Case {
    uint32_t before;  // 0: nothing taken yet
    uint32_t next;
    bool taken;
  } cases[] = {{5, 1005, true}, {5, 1006, false}, {0, 5000, true}, {0, 1, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.before) + " then " + std::to_string(k.next));
    dir_.reset();
    dir_ = std::make_unique<TempDir>();
    ::mkdir("netmail", 0755);
    write_keys();
    if (k.before) {
      write_file("netmail/2.msg", arrived(kHub, kMember, sign(standings(k.before))));
      ASSERT_TRUE(run(member_config())) << why_;
    }
    log_.clear();
    write_file("netmail/9.msg", arrived(kHub, kMember, sign(standings(k.next))));
    ASSERT_TRUE(run(member_config())) << why_;
    EXPECT_EQ(logged("read 9.msg"), k.taken) << log_;
    EXPECT_EQ(exists("netmail/bad/9.msg"), !k.taken) << log_;
  }
}

// Only the hub passes letters on: a member's letter that names another
// BBS as the one it was written on (an O line) is refused, never relayed.
TEST_F(ExchangeTest, HubRefusesAMembersLetterCarryingAnOriginLine) {
  write_members();
  LeagueBody l = letter(kMember, 1, kOther);
  l.relayed_from = kHub;
  write_file("netmail/2.msg", arrived(kMember, kHub, sign(l)));
  ASSERT_TRUE(run(hub_config())) << why_;
  EXPECT_TRUE(logged("refused 2.msg from 21:1/101: a member passing on another BBS's letter")) << log_;
  EXPECT_TRUE(exists("netmail/bad/2.msg"));
  EXPECT_FALSE(exists("netmail/3.msg")) << log_;
  EXPECT_TRUE(delivered_.empty());
}

// A letter the hub cannot pass on for lack of the member's key goes back
// to its sender as undelivered; nothing leaves unsigned.
TEST_F(ExchangeTest, HubWithoutTheRecipientsKeyAnswersTheLetterUndelivered) {
  write_members();
  write_file(LEAGUE_KEYS_FILE, "21:1/101 " + key_hex(kKey) + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  write_file("netmail/2.msg", arrived(kMember, kHub, sign(letter(kMember, 1, kOther))));
  ASSERT_TRUE(run(hub_config())) << why_;
  EXPECT_TRUE(logged("no key for 21:1/102 in league.keys: no MAIL for it")) << log_;
  NetMsg m;
  LeagueBody n = written("3.msg", &m);
  EXPECT_EQ((FtnAddress{m.dest_zone, m.dest_net, m.dest_node, m.dest_point}), kMember);
  EXPECT_EQ(n.kind, BodyKind::mail);
  EXPECT_EQ(n.subject, LEAGUE_NO_SUCH_PLAYER);
  EXPECT_FALSE(exists("netmail/4.msg")) << log_;
}

// The outbox holds LEAGUE_OUTBOX_MAX messages and no more: a letter that
// would pass it is refused, one arriving waits in the folder, and the state
// at the cap reads back whole.
TEST_F(ExchangeTest, OutboxTakesLettersUpToItsCapAndReadsBackAtIt) {
  LeagueState s = state();
  std::string body = sign(letter(kMember, 1, kOther));
  for (uint32_t i = 1; i < LEAGUE_OUTBOX_MAX; ++i) s.outbox.push_back({kHub, BodyKind::mail, i, body});
  s.next_sequence = LEAGUE_OUTBOX_MAX;
  ASSERT_TRUE(save_state(s, why_)) << why_;
  FolderBlocked blocked;
  std::string why;
  EXPECT_TRUE(league_post(member_config(), post_to_third(), kDay, nullptr, why)) << why;
  EXPECT_EQ(state().outbox.size(), LEAGUE_OUTBOX_MAX);
  EXPECT_FALSE(league_post(member_config(), post_to_third(), kDay, nullptr, why));
  EXPECT_NE(why.find("too many messages wait"), std::string::npos) << why;

  // A run at the cap: the letter that arrived waits in the folder, the
  // day's SCORES for a later run, and league.dat stays readable.
  write_file("netmail/2.msg", arrived(kHub, kMember, sign(letter(kHub, 7, kMember))));
  EXPECT_FALSE(run(member_config()));  // the folder still refuses
  EXPECT_TRUE(logged("too many messages waiting to go out; 2.msg left for the next run")) << log_;
  EXPECT_TRUE(logged("too many messages waiting to go out: no SCORES for 21:1/100 this run")) << log_;
  EXPECT_TRUE(delivered_.empty());
  EXPECT_EQ(state().outbox.size(), LEAGUE_OUTBOX_MAX);
  EXPECT_TRUE(state().scores_sent.empty());
}

// A letter the folder refused waits in the outbox, numbered, and goes out
// first at the next run, once. SCORES waiting for a BBS whose key has gone
// are dropped, never sent unsigned nor kept for ever.
TEST_F(ExchangeTest, OutboxCarriesALetterToTheNextRunAndDropsWhatHasNoKey) {
  {
    FolderBlocked blocked;
    ASSERT_TRUE(league_post(member_config(), post_to_third(), kDay, [this](const std::string& l) { log_ += l + "\n"; },
                            why_))
        << why_;
    EXPECT_FALSE(exists("netmail/2.msg"));
  }
  ASSERT_EQ(state().outbox.size(), 1u);
  log_.clear();
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_TRUE(logged("wrote 2.msg to 21:1/100: MAIL 1, from Member Palace|Memo of 21:1/101")) << log_;
  EXPECT_TRUE(logged("wrote 3.msg to 21:1/100: SCORES 2")) << log_;
  EXPECT_EQ(written("2.msg").to_handle, "Thirza");
  log_.clear();
  ASSERT_TRUE(run(member_config())) << why_;
  EXPECT_EQ(log_, "");

  // The next day's SCORES wait; then the hub's key goes from league.keys.
  {
    FolderBlocked blocked;
    EXPECT_FALSE(run(member_config(), kDay + 86400));
  }
  ASSERT_EQ(state().outbox.size(), 1u);
  write_file(LEAGUE_KEYS_FILE, "21:1/102 " + key_hex(kKeyOther) + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay + 86400)) << why_;
  EXPECT_TRUE(logged("no key for 21:1/100 in league.keys: SCORES 3 dropped")) << log_;
  EXPECT_FALSE(exists("netmail/4.msg"));
  EXPECT_TRUE(state().outbox.empty());
}

// The hub's table holds the best LEAGUE_BOARDS_MAX boards of all it knows
// (its own and every member's), best first, ranked 1 on; the rest are left
// out, wherever they come from.
TEST_F(ExchangeTest, HubTableKeepsTheBestHundredOfMoreBoards) {
  write_members();
  LeagueState s = state();
  std::vector<ScoreLine> local;
  for (uint32_t i = 0; i < LEAGUE_SCORES_MAX; ++i) local.push_back({3 * i, "Local " + std::to_string(i), "L"});
  const FtnAddress members[] = {kMember, kOther};
  for (uint32_t m = 0; m < 2; ++m) {
    MemberScores ms{members[m], "2026-12-22", {}};
    for (uint32_t i = 0; i < LEAGUE_SCORES_MAX; ++i)
      ms.scores.push_back({3 * i + 1 + m, "Board " + std::to_string(m) + "-" + std::to_string(i), "H"});
    s.members.push_back(ms);
  }
  ASSERT_TRUE(save_state(s, why_)) << why_;
  ASSERT_TRUE(run(hub_config(), kDay, local)) << why_;
  std::vector<LeagueRow> rows = table(hub_config());
  ASSERT_EQ(rows.size(), LEAGUE_BOARDS_MAX);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].rank, static_cast<int>(i + 1));
    EXPECT_EQ(rows[i].score, 3 * LEAGUE_SCORES_MAX - 1 - i);  // 149 down to 50
  }
}

// The folder takes the first message of a run and fails on the next (a
// file size limit stands for a full disk): the one written leaves the
// outbox, the one refused stays with its number and goes at the next run.
TEST_F(ExchangeTest, FolderThatFailsPartWayKeepsOnlyWhatWasNotWritten) {
  {
    FolderBlocked blocked;
    ASSERT_TRUE(league_post(member_config(), post_to_third(), kDay, nullptr, why_)) << why_;
  }
  // SCORES of 50 long names: far larger than the letter.
  std::vector<ScoreLine> local;
  for (uint32_t i = 0; i < LEAGUE_SCORES_MAX; ++i)
    local.push_back({4000000000u - i, std::string(LEAGUE_NAME_MAX - 2, 'B') + std::to_string(i), std::string(30, 'h')});
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit small{2048, 2048};
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool ok = run(member_config(), kDay, local);
    ::_exit(!ok && why_.find("1 kept for the next run") != std::string::npos ? 0 : 1);
  }
  ASSERT_EQ(exit_code_of(pid), 0);
  EXPECT_EQ(written("2.msg").kind, BodyKind::mail);
  EXPECT_FALSE(exists("netmail/3.msg"));
  LeagueState s = state();
  ASSERT_EQ(s.outbox.size(), 1u);
  EXPECT_EQ(s.outbox[0].kind, BodyKind::scores);
  EXPECT_EQ(s.outbox[0].sequence, 2u);

  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay, local)) << why_;
  EXPECT_TRUE(logged("wrote 3.msg to 21:1/100: SCORES 2, 50 boards")) << log_;
  EXPECT_FALSE(logged("MAIL")) << log_;
  EXPECT_TRUE(state().outbox.empty());
}

// league.keys holds secrets: the exchange itself refuses a file group or
// others may read or write, and one reached through a symlink, before it
// reads or writes anything else.
TEST_F(ExchangeTest, ExchangeRefusesAnExposedOrLinkedKeysFile) {
  for (mode_t mode : {0640, 0604, 0660, 0644, 0602, 0620}) {
    SCOPED_TRACE(mode);
    ::chmod(LEAGUE_KEYS_FILE, mode);
    EXPECT_FALSE(run(member_config()));
    EXPECT_NE(why_.find("league.keys: group or others may read or change it"), std::string::npos) << why_;
    EXPECT_FALSE(exists(LEAGUE_FILE));
    EXPECT_FALSE(exists("netmail/2.msg"));
  }
  ::chmod(LEAGUE_KEYS_FILE, 0400);
  ASSERT_TRUE(run(member_config())) << why_;  // read-only for its owner is fine

  ::unlink(LEAGUE_FILE);
  ::unlink("netmail/2.msg");
  ASSERT_EQ(::rename(LEAGUE_KEYS_FILE, "keys.real"), 0);
  ::chmod("keys.real", 0600);
  ASSERT_EQ(::symlink("keys.real", LEAGUE_KEYS_FILE), 0);
  EXPECT_FALSE(run(member_config()));
  EXPECT_NE(why_.find("league.keys: "), std::string::npos) << why_;
  EXPECT_FALSE(exists(LEAGUE_FILE));
  EXPECT_FALSE(exists("netmail/2.msg"));
}

// The lines of league.keys and league.members, as a sysop's editor may
// leave them; a refusal never quotes a key.
TEST(LeagueListFiles, KeysAndMembersLines) {
  const std::string k = key_hex(kKey), other = key_hex(kKeyOther);
  struct Case {
    const char* name;
    std::string bytes;
    size_t keys;  // when taken
    const char* why;  // nullptr: taken
  } cases[] = {
      {"CrLf", "# keys\r\n21:1/100 " + k + "\r\n21:1/101 " + other + "\r\n", 2, nullptr},
      {"BlanksAround", "  21:1/100\t" + k + "  \n", 1, nullptr},
      {"AddressTwice", "21:1/100 " + k + "\n21:1/100 " + other + "\n", 0, "line 2: 21:1/100 is given twice"},
      {"ExtraHexDigits", "21:1/100 " + k + "00\n", 0, "line 1: the key is not 64 hex digits"},
      {"OneDigitShort", "21:1/100 " + k.substr(1) + "\n", 0, "the key is not 64 hex digits"},
      {"NotHex", "21:1/100 " + k.substr(1) + "g\n", 0, "the key is not 64 hex digits"},
      {"WordAfterTheKey", "21:1/100 " + k + " old\n", 0, "the key is not 64 hex digits"},
      {"NoKey", "21:1/100\n", 0, "the key is not 64 hex digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyLine> keys;
    std::string why;
    EXPECT_EQ(parse_keys(c.bytes, "league.keys", keys, why), c.why == nullptr) << why;
    if (c.why) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_EQ(why.find(k.substr(0, 16)), std::string::npos) << why;
    } else {
      ASSERT_EQ(keys.size(), c.keys);
      EXPECT_EQ(keys[0].key, kKey);
    }
  }
  std::vector<MemberLine> members;
  std::string why;
  ASSERT_TRUE(parse_members("21:1/101 Member Board\r\n21:1/102 Third Place BBS \r\n", "league.members", members, why))
      << why;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].bbs_name, "Member Board");
  EXPECT_EQ(members[1].bbs_name, "Third Place BBS");
}

}  // namespace
