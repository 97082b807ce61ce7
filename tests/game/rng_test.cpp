// The game's draw: its ranges, its scaling, and the scripted generator.
#include <gtest/gtest.h>

#include "game/rng.h"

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

}  // namespace
