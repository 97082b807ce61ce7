// The game's draw: its ranges, its scaling, and the scripted generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/bank.h"
#include "personal/crimes.h"
#include "board/engine.h"
#include "board/events.h"
#include "world/globals.h"
#include "personal/personal.h"
#include "world/rng.h"
#include "board/store.h"
#include "support/harness.h"

namespace {

TEST(Rng, DrawsStayInTheirRange) {
  rng_unscript();
  rng_seed(12345);
  for (int n : {1, 2, 9, 100, 32767, 196608}) {
    for (int i = 0; i < 2000; ++i) {
      int v = random(n);
      ASSERT_GE(v, 0) << n;
      ASSERT_LT(v, n) << n;
    }
  }
  EXPECT_EQ(random(0), 0);
  for (int i = 0; i < 2000; ++i) {
    int v = random(-9);  // a negative bound truncates toward zero
    ASSERT_LE(v, 0);
    ASSERT_GE(v, -8);
  }
}

TEST(Rng, ScalesTheFifteenBitDraw) {
  rng_unscript();
  rng_seed(1);
  int r = rng_rand();
  rng_seed(1);
  EXPECT_EQ(random(100), r * 100 / 32768);
  for (int i = 0; i < 1000; ++i) ASSERT_LE(rng_rand(), 32767);
}

TEST(Rng, ScriptGivesItsDrawsInOrderClampedToTheBound) {
  rng_script({5, 40, -3, 7});
  EXPECT_EQ(random(9), 5);
  EXPECT_EQ(random(10), 9);   // clamped
  EXPECT_EQ(random(10), 0);   // clamped
  EXPECT_EQ(random(-5), 0);   // 7 is outside -4..0
  EXPECT_FALSE(rng_script_exhausted());
  EXPECT_EQ(random(3), 0);
  EXPECT_TRUE(rng_script_exhausted());
  EXPECT_EQ(rng_calls(), 5);
  rng_unscript();
}

// The script clamps a draw into [0, n - 1], so a draw of n - 1 or less
// never shows a bound that is too large. Here every draw is scripted far
// above any bound: each comes out as its own bound less one, and the
// results below follow from the bounds the rules give. Draws that are only
// compared with a threshold (random(100) < 21 and the like) show no bound
// this way; the start-up chat countdown has its own cases in the roll-over
// tests.
class RandomBound : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0471", "~IN"}, {"0481", "~LG"}, {"0570", "~IN"}, {"0875", "[~TS]"}});
    write_players({make_player("Pat"), make_player("Victim")});
    plyr = make_player("Pat");
    plyr.plyrnum = 0;
    othr = make_player("Victim");
    othr.plyrnum = 1;
    plyrcnt = 2;
  }
  int count_of(const std::string& key) const {
    std::vector<std::string> k = shown_keys();
    return static_cast<int>(std::count(k.begin(), k.end(), key));
  }
  int times_shown(const std::string& s) const {
    const std::string out = output();
    int n = 0;
    for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 1)) ++n;
    return n;
  }
};

TEST_F(RandomBound, TheLargestDrawOfEachBound) {
  struct Case {
    const char* draw;  // as the rules give it
    std::function<void()> run;
    std::function<std::vector<int>()> result;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"staff work: random(9) + 1", [this] { plyr.employee_actions = 20; UseActions(1); },
       [this] { return std::vector<int>{plyr.employee_actions}; }, {11}},
      {"busy lines: random(users_f) div 8, random(users_p) div 8",
       [this] {
         plyr.users_f = 304;  // 303 div 8 is 37, 304 div 8 is 38
         plyr.users_p = 305;
         plyr.mspeed = {1, 0, 0};
         status();
       },
       [this] { return std::vector<int>{plyr.users_f, plyr.users_p}; }, {304 - 37, 305 - 38}},
      {"change 1: random(6 x (skill + 1))", [this] { plyr.skill_lev = 1; act_change(1, 0, 0); },
       [this] { return std::vector<int>{plyr.users_f}; }, {11}},
      {"change 2: random((users_f + 1) div 5)", [this] { plyr.users_f = 49; act_change(2, 0, 0); },
       [this] { return std::vector<int>{plyr.users_f, plyr.users_p}; }, {40, 9}},
      {"change 3: random((users_f + 1) div 10)", [this] { plyr.users_f = 99; act_change(3, 0, 0); },
       [this] { return std::vector<int>{plyr.users_f}; }, {90}},
      {"change 4: random((users_p + 1) div 10)", [this] { plyr.users_p = 99; act_change(4, 0, 0); },
       [this] { return std::vector<int>{plyr.users_p}; }, {90}},
      {"charging: random(users_f div 2), then random(users_f - subscribers)",
       [this] {
         plyr.users_f = 100;
         keys("Y1");
         charge();
       },
       [this] { return std::vector<int>{plyr.users_p, plyr.users_f}; }, {49, 100 - 49 - 50}},
      {"work event: random(actcount) + 1",
       [this] {
         write_file("msgsa.dat", "!@#\n0\n0\nwork one\n!@#\n0\n0\nwork two\n");
         actcount = 2;
         virusscan = 0;
         actions();
       },
       [this] { return std::vector<int>{contains("work two"), contains("work one")}; }, {1, 0}},
      {"virus event: random(vtxtcount) + 1",
       [this] {
         write_file("msgsv.dat", "!@#\n0\n0\nvirus one\n!@#\n0\n0\nvirus two\n");
         vtxtcount = 2;
         virus_det();
       },
       [this] { return std::vector<int>{contains("virus two"), contains("virus one")}; }, {1, 0}},
      {"quick scan: random(virusscan x 3), random(6) + 1 names, random(vlcnt)",
       [this] {
         // A fourth name past the count shows a bound one too large.
         write_file("virus.dat", "Stoned\nJoshi\nCascade\nMichelangelo\n");
         vlcnt = 3;
         virusscan = 10;  // 29 is above 10: found
         vscan();
       },
       [this] { return std::vector<int>{count_of("0026"), count_of("0875"), times_shown("[Cascade]")}; },
       {1, 6, 6}},
      {"deep scan: random(virusscan x 3 div 2), then random(5) + 5",
       [this] {
         plyr.hd_size = 3;
         virusscan = 3;  // 3 is not above 3: nothing found
         keys("Y");
         vscan();
       },
       [this] { return std::vector<int>{count_of("0026"), virusscan}; }, {0, 3 - 9}},
      {"mail done: random((skill + 1) x 2) new users",
       [this] {
         plyr.msgs_waiting = 5;
         plyr.skill_lev = 2;
         keys("Y");
         readmail();  // 99 is not below 21: no problem
       },
       [this] { return std::vector<int>{plyr.users_f}; }, {5}},
      {"mail problems: random(3) + 1, random(msgsrcount) + 1, random(7) reward",
       [this] {
         write_file("msgsr.dat", "!@#\n0\n0\nproblem one\n!@#\n0\n0\nproblem two\n");
         msgsrcount = 2;
         plyr.msgs_waiting = 5;
         plyr.users_f = 100;  // the seventh reward is none; the sixth would move users
         keys("PPP");
         prob_mail();
       },
       [this] {
         return std::vector<int>{count_of("0291"), contains("problem two"), contains("problem one"),
                                 plyr.users_f, plyr.users_p};
       },
       {3, 1, 0, 100, 0}},
      {"chat answered: random(4), then the countdown -random(APD div 3)",
       [this] {
         chatstat = 0;
         ans_chat();
       },
       [this] { return std::vector<int>{count_of("0314"), chatstat}; }, {1, -32 + 1}},
      {"school: random(classes_available + 1) open, random(5) grade",
       [this] {
         plyr.funds = 100;
         keys("1\r1\rY ");
         takeclass(4);
       },
       [this] { return std::vector<int>{contains("<0471>5"), contains("<0481>F")}; }, {1, 1}},
      {"hacker: random(80) + 10 actions",
       [this] {
         plyr.funds = 5000;
         keys("Y");
         visit_hacker();
       },
       [this] { return std::vector<int>{plyr.actions}; }, {100 - 89}},
      {"hard knocks: random(51) + 100 actions", [this] { keys("N"); hardknocks(); },
       [this] { return std::vector<int>{contains("<0570>150")}; }, {1}},
      {"repair story: random(9)",
       [this] {
         plyr.pacbell_broke = 1;
         keys("SQ");
         phone_co();
       },
       [this] { return std::vector<int>{count_of("0250"), count_of("0249")}; }, {1, 0}},
      {"hacking: random(own education), random(users) div 6",
       [this] {
         plyr.education[0] = 10;
         plyr.skore_now = 1000;
         othr.users_f = 60;  // 59 div 6 is 9, 60 div 6 is 10
         keys("A");
         hacking();
       },
       [this] { return std::vector<int>{static_cast<int>(plyr.skore_now) - 1000, othr.users_f}; }, {2 * 9, 60 - 9}},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    if (!first) {  // each case on a fresh folder and fresh globals
      TearDown();
      SetUp();
    }
    first = false;
    draws(std::vector<int>(64, 32767));
    c.run();
    EXPECT_EQ(c.result(), c.want);
    EXPECT_FALSE(rng_script_exhausted());
  }
}

}  // namespace
