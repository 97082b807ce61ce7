// The money lines of torval.log for the day's small costs, and names as the
// sysop greps them: in UTF-8.
#include <gtest/gtest.h>

#include "board/engine.h"
#include "game/rollover.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "world/globals.h"

namespace {

class MoneyLogTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
  }
  static std::string log() { return read_file("torval.log"); }
};

TEST_F(MoneyLogTest, ThePremiumAndTheRumourMillAreMoneyLines) {
  // "Jos\x82": the record's CP437 for José.
  write_players({make_player("Jos\x82", "Jos\x82's Board", "Pepe"), make_player("Bob", "Bob's Board", "Bobby")});
  ASSERT_EQ(readplyr(&plyr, 0), 1);
  plyr.funds = 500;
  plyr.insurance = 5;
  plyr.laston = {1990, 1, 1};  // the first visit of a new day
  finddate(&today);
  draws({0, 0, 0, 0, 0, 0, 0, 0});
  welcome_report();
  EXPECT_NE(log().find("money: insurance: the day's premium by 'Jos\xC3\xA9' (board 'Jos\xC3\xA9's Board'): money $500 -> $499\n"),
            std::string::npos)
      << log();

  ASSERT_EQ(readplyr(&othr, 1), 1);
  report();
  EXPECT_NE(log().find("money: rumour mill: a look at board 'Bob's Board' by 'Jos\xC3\xA9' (board 'Jos\xC3\xA9's Board'): "
                       "money $499 -> $498\n"),
            std::string::npos)
      << log();
}

}  // namespace
