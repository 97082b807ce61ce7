// A thief already in debt who is caught: half of nothing is nothing, so the
// debt stays as it is. Halving a negative sum would pay the thief for
// getting caught.
#include <string>

#include "crimes_fixture.h"
#include "personal/crimes.h"
#include "support/harness.h"
#include "world/globals.h"

namespace {

using namespace crimes_tests;

TEST_F(CrimesTest, CaughtInDebtPaysNothingAndWaivesNoNegativeFine) {
  alice.funds = -80;
  alice.education[0] = 0;
  alice.education[1] = 0;
  start();
  keys("Y" + kPickBob + " ");
  hack();
  EXPECT_FLOAT_EQ(plyr.funds, -80) << "caught hacking";
  EXPECT_TRUE(contains("<0531>0")) << output();

  plyr.actions = 100;
  keys("Y ");
  draws({5});
  shoplift();
  ASSERT_TRUE(showed("0515"));
  EXPECT_FLOAT_EQ(plyr.funds, -80) << "caught shoplifting";
}

}  // namespace
