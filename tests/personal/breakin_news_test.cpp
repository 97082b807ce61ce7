// What a break-in leaves behind: the victim's report and the board's news
// name what was taken and call it what it was, and a hack that did no harm
// is news of a failure only, told to nobody.
#include <string>
#include <vector>

#include "personal/crimes.h"
#include "social/news.h"
#include "world/catalog.h"
#include "world/gamedb.h"

#include "crimes_fixture.h"

namespace {

using namespace crimes_tests;

TEST_F(CrimesTest, BurglaryIsToldAsABurglaryNamingWhatWent) {
  struct Case {
    const char* name;
    std::string key;
    std::string taken;
  } cases[] = {
      {"Modems", "A", "3 high-speed modem(s)"},
      {"Computer", "B", std::string("the computer (") + computer_at(4).cpuname + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gamedb_close();
    std::remove(GAMEDB_FILE);
    alice.education[1] = 5;
    alice.bbs_sw = 2;
    alice.cpu = 1;
    carol.mspeed.high = 5;
    carol.cpu = 4;
    start();
    keys("Y" + kPickCarol + c.key);
    burgle();
    std::vector<NewsItem> told = take_away("Carol");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, NewsKind::burgled);
    EXPECT_EQ(told[0].c, c.taken);
    std::vector<NewsItem> news = news_between(0, 1 << 30);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].kind, NewsKind::burgled);
    EXPECT_EQ(news[0].a, carol.bbsname);
    EXPECT_EQ(news[0].c, c.taken);
    EXPECT_EQ(slot(2).hackin[2], 1);
    EXPECT_EQ(slot(2).hackin[1], 0);
  }
}

// Thief education 5.3 + 0.4 against Bob's security: the second roll 4 gets
// in; what it did decides how Bob hears of it (he always does) and whether
// his record counts a damaging hack.
TEST_F(CrimesTest, HackThatDidNoHarmIsToldAsOneThatChangedNothing) {
  struct Case {
    const char* name;
    char key;
    int security, free_users;
    std::vector<int> draws;
    bool harm;
  } cases[] = {
      {"DroveNobodyAway", 'A', 3, 5, {0, 4, 4}, false},
      {"SecurityAlreadyZero", 'C', 0, 60, {0, 1}, false},
      {"DroveUsersAway", 'A', 3, 60, {0, 4, 59}, true},
      {"LoweredSecurity", 'C', 3, 60, {0, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gamedb_close();
    std::remove(GAMEDB_FILE);
    alice.education[0] = 5.3f;
    alice.education[1] = 0.4f;
    bob.security = static_cast<int16_t>(c.security);
    bob.users_f = static_cast<int16_t>(c.free_users);
    start();
    keys("Y" + kPickBob + std::string(1, c.key));
    draws(c.draws);
    hack();
    ASSERT_TRUE(showed("0587"));
    std::vector<NewsItem> news = news_between(0, 1 << 30);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].kind, c.harm ? NewsKind::hacked : NewsKind::hack_nothing);
    EXPECT_EQ(take_away("Bob").size(), 1u);
    EXPECT_EQ(slot(1).hackin[1], 0) << "no rude ANSI";
    EXPECT_EQ(slot(1).hackin[3], c.harm ? 1 : 0);
  }
}

}  // namespace
