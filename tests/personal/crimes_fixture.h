// The fixture of the crimes' tests: a users.dat of three players, Alice
// the thief and caller, Bob and Carol her victims.
#pragma once

#include <string>
#include <vector>

#include "records/usersfile.h"
#include "support/harness.h"
#include "world/globals.h"

// A named namespace, not an anonymous one: the shoplifting, hacking and
// burglary tests share one fixture type across their files.
namespace crimes_tests {

// The thief is Alice in slot 0; Bob (slot 1) and Carol (slot 2) are victims.
class CrimesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0531", "~TF"}, {"0590", "~IN"}, {"0591", "~IN"}});
    alice = make_player("Alice");
    bob = make_player("Bob");
    carol = make_player("Carol");
  }
  // Writes the three players and makes Alice the caller.
  void start() {
    write_players({alice, bob, carol});
    plyrcnt = 3;
    plyr = alice;
    plyr.plyrnum = 0;
  }
  static tUserRecord slot(int n) {
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, n), 1);
    return r;
  }
  int count_of(const std::string& s) const {
    std::string out = output();
    int n = 0;
    for (size_t p = out.find(s); p != std::string::npos; p = out.find(s, p + 1)) ++n;
    return n;
  }

  tUserRecord alice, bob, carol;
};

using Keys = std::vector<std::string>;
inline const std::string kBetter = "You already have better than what you can find in here.";
inline const std::string kNothing = "You find nothing of value here.";
inline const std::string kFailedHack = "Sorry.  You failed to hack into this BBS.";

// Picks Bob's board at findBBS's prompt.
inline const std::string kPickBob = "BOB\rY";
inline const std::string kPickCarol = "CAROL\rY";

}  // namespace crimes_tests
