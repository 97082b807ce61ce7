// The fixture of the exchange's tests: a hub's and a member's settings and
// keys, bodies made and signed as a peer would, and a temporary game folder
// with its netmail folder.
#pragma once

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


// A named namespace: the exchange's tests in several files share one
// fixture type.
namespace exchange_tests {

inline const FtnAddress kHub{21, 1, 100, 0}, kMember{21, 1, 101, 0}, kOther{21, 1, 102, 0};
inline constexpr std::time_t kDay = 1798000000;  // a fixed moment, so dates and names repeat

inline LeagueConfig member_config() {
  LeagueConfig c;
  c.league = "TORVAL01";
  c.address = kMember;
  c.hub = kHub;
  c.netmail = "netmail";
  c.bbs_name = "Member Board";
  return c;
}

inline LeagueConfig hub_config() {
  LeagueConfig c = member_config();
  c.address = kHub;
  c.bbs_name = "The Hub BBS";
  c.members_file = "league.members";
  return c;
}

// The member 21:1/101 shares kKey with the hub, 21:1/102 kKeyOther.
inline const LeagueKey kKey = [] {
  LeagueKey k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i + 1);
  return k;
}();
inline const LeagueKey kKeyOther = [] {
  LeagueKey k = kKey;
  k[0] ^= 0x80;
  return k;
}();

inline std::string sign(const LeagueBody& b, const LeagueKey& key = kKey) { return write_body(b, key); }

// Text lines, an AUTH line under kKey and the END line.
inline std::string sign_text(const std::string& lines) {
  std::string text = lines + "AUTH " + authenticate(lines, kKey) + "\r";
  char end[24];
  std::snprintf(end, sizeof end, "END %08x\r", crc32(text));
  return text + end;
}

// league.keys as the hub's and the member's would be, in one file: the
// member finds the hub's line, the hub its members'.
inline void write_keys() {
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + key_hex(kKey) + "\n21:1/101 " + key_hex(kKey) + "\n21:1/102 " +
                                   key_hex(kKeyOther) + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0600);
}

inline LeagueBody standings(uint32_t sequence) {
  LeagueBody b;
  b.kind = BodyKind::standings;
  b.league = "TORVAL01";
  b.from = kHub;
  b.sequence = sequence;
  b.boards = {{1, 900, kMember, "Pixel Palace", "Zed"}, {2, 12, kHub, "Hub Castle", "Hubby"}};
  b.members = {{kHub, "The Hub BBS"}, {kMember, "Member Board"}};
  return b;
}

inline LeagueBody scores(const FtnAddress& from, uint32_t sequence, uint32_t score) {
  LeagueBody b;
  b.kind = BodyKind::scores;
  b.league = "TORVAL01";
  b.from = from;
  b.sequence = sequence;
  b.scores = {{score, "Board of " + format_address(from), "Sysop"}};
  b.date = "2026-12-22";
  return b;
}

inline LeagueBody letter(const FtnAddress& from, uint32_t sequence, const FtnAddress& to, std::string subject = "Truce?") {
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
inline std::string arrived(const FtnAddress& orig, const FtnAddress& dest, const std::string& body,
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

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace exchange_tests
