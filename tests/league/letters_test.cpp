// Letters between players of league BBSes, forged scores, the outbox and
// the keys file, on a temporary game folder.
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
    log_.clear();
    ASSERT_TRUE(run(member_config())) << why_;
    if (!k.notice) {
      // Only SCORES leaves (3.msg); no letter answers the notice.
      EXPECT_EQ(written("3.msg").kind, BodyKind::scores) << log_;
      EXPECT_FALSE(exists("netmail/4.msg")) << log_;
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
