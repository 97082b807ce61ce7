// What a crime tells: every attempt that reached a victim's system is in
// the victim's away report (the thief named only when caught), the record
// marks only what did damage (-1 in hackin[1] for the rude ANSI alone), and
// a crime against the thief's own board tells nobody and pays nothing.
#include <string>
#include <vector>

#include "game/rollover.h"
#include "personal/crimes.h"
#include "personal/crimes_fixture.h"
#include "personal/personal.h"
#include "social/news.h"
#include "world/gamedb.h"

namespace crimes_tests {
namespace {

class ToldTest : public CrimesTest {
 protected:
  void SetUp() override {
    CrimesTest::SetUp();
    finddate(&today);
    alice.laston = bob.laston = carol.laston = today;
    livecnt = 3;
  }
  // A visit of the player in `slot`: the record as the file holds it, the
  // welcome, and the save at its end.
  void visit(int n) {
    plyr = slot(n);
    keys("");
    welcome_report();
    ASSERT_EQ(saveplyr(&plyr, n), 1);
  }
  std::vector<NewsItem> news_today() const { return news_between(game_day(), game_day()); }
};

// Insured, the caller burgles and hacks their own board and calls again:
// nothing is paid, nothing is told, and the money stays where it was.
TEST_F(ToldTest, CrimesAgainstTheOwnBoardPayNothingAndTellNobody) {
  alice.funds = 1000;
  alice.education[0] = 5.3f;
  alice.education[1] = 5.0f;
  alice.bbs_sw = 2;
  alice.users_f = 60;
  start();
  keys("IY" "UBYALICE\rYA" "Q");
  draws({});
  personal();
  EXPECT_EQ(plyr.insurance, 7);
  keys("YALICE\rYA");
  draws({0, 4, 59});
  hack();
  ASSERT_EQ(saveplyr(&plyr, 0), 1);
  float funds = slot(0).funds;

  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    visit(0);
    EXPECT_TRUE(showed("0811")) << "no break-in: " << testing::PrintToString(shown());
    EXPECT_FALSE(showed("0813"));
    EXPECT_FALSE(showed("1106"));
    EXPECT_FLOAT_EQ(plyr.funds, funds);
    EXPECT_EQ(plyr.insurance, 7);
  }
  for (int16_t h : slot(0).hackin) EXPECT_EQ(h, 0);
  EXPECT_TRUE(news_today().empty());
  EXPECT_TRUE(take_away("Alice", false).empty());
}

// Each way an attempt on Bob can end without damage: one event for Bob,
// his record untouched, the thief named only when caught.
TEST_F(ToldTest, EveryAttemptThatReachedTheVictimIsToldToIt) {
  struct Attempt {
    const char* what;
    float edu0, edu1;
    int16_t security;
    std::vector<int> draws;
    std::string keys;
    void (*crime)();
    NewsKind told;
    bool named;
  };
  const Attempt attempts[] = {
      {"hacker without education", 0.4f, 0.5f, 0, {}, "Y" + kPickBob + " ", hack, NewsKind::hack_failed, true},
      {"first roll", 2.0f, 0, 3, {2}, "Y" + kPickBob, hack, NewsKind::hack_failed, false},
      {"security as high as the education", 2.0f, 0, 2, {0}, "Y" + kPickBob, hack, NewsKind::hack_failed,
       false},
      {"second roll", 5.3f, 0, 3, {0, 2}, "Y" + kPickBob + "A", hack, NewsKind::hack_failed, false},
      {"a hack that changed nothing", 5.3f, 0, 3, {0, 4}, "Y" + kPickBob + "E", hack, NewsKind::hack_nothing,
       false},
      {"burglar caught", 0, 3.0f, 0, {}, "Y" + kPickBob, burgle, NewsKind::burgle_failed, true},
      {"burglar who took nothing", 0, 5.0f, 0, {}, "Y" + kPickBob + "Q", burgle, NewsKind::burgle_nothing, false},
  };
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.what);
    alice.education[0] = a.edu0;
    alice.education[1] = a.edu1;
    bob.security = a.security;
    start();
    take_away("Bob");
    const std::string before = encode_record(slot(1));
    keys(a.keys);
    draws(a.draws);
    a.crime();
    std::vector<NewsItem> told = take_away("Bob", false);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, a.told);
    EXPECT_EQ(told[0].a, "Bobs BBS");
    EXPECT_EQ(told[0].b, a.named ? "Alice" : "");
    EXPECT_EQ(encode_record(slot(1)), before) << "the record is not the telling's place";
  }
  copy_data_file("text.dat");
  EXPECT_EQ(news_plain(take_away("Bob", false).at(0)), "  A burglar got into Bobs BBS and left empty-handed.");
}

TEST_F(ToldTest, HeldOffWithoutANameWhenTheThiefWasNotCaught) {
  copy_data_file("text.dat");
  NewsItem it;
  it.kind = NewsKind::hack_failed;
  it.a = "Bobs BBS";
  EXPECT_EQ(news_plain(it), "  Bobs BBS held off a hacker.");
  it.b = "Alice";
  EXPECT_EQ(news_plain(it), "  Bobs BBS held off a hacker: Alice.");
}

// Only the rude ANSI leaves -1 in hackin[1] and shows 0816; other damage
// is counted in hackin[3]; an old record's -1 stays a rude ANSI when a
// hack lands on it.
TEST_F(ToldTest, TheWelcomeTellsTheRudeAnsiOnlyAfterOne) {
  const struct {
    const char* choice;
    int16_t old_mark;
    int16_t mark, count;
    bool rude;
  } cases[] = {{"D", 0, -1, 0, true}, {"A", 0, 0, 1, false}, {"A", -1, -1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + " on " + std::to_string(c.old_mark));
    alice.education[0] = 5.3f;
    bob.security = 3;
    bob.users_f = 60;
    bob.hackin[1] = c.old_mark;
    start();
    keys("Y" + kPickBob + c.choice);
    draws({0, 4, 59});
    hack();
    EXPECT_EQ(slot(1).hackin[1], c.mark);
    EXPECT_EQ(slot(1).hackin[3], c.count);
    visit(1);
    EXPECT_TRUE(showed("0812"));
    EXPECT_EQ(showed("0816"), c.rude);
    for (int16_t h : slot(1).hackin) EXPECT_EQ(h, 0) << "told once";
  }
}

}  // namespace
}  // namespace crimes_tests
