// league.dat says what is due before a message is written and what was
// written after: when that second write fails, the messages are taken back
// from the folder, so the next run sends each once, under its number.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "league/folder.h"
#include "league/league.h"
#include "league/state.h"
#include "support/harness.h"

#include "exchange_fixture.h"

namespace {

using namespace exchange_tests;

int renames = 0;
// The state's second rename of a run fails, as on a disk that just filled.
int second_rename_fails(const char* from, const char* to) {
  if (++renames == 2) {
    errno = ENOSPC;
    return -1;
  }
  return std::rename(from, to);
}

int msgs_in_netmail() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("netmail"))
    if (e.path().extension() == ".msg") ++n;
  return n;
}

TEST_F(ExchangeTest, AStateWriteFailingAfterTheMessageSendsNoDuplicate) {
  renames = 0;
  league_state_rename = second_rename_fails;
  EXPECT_FALSE(run(member_config()));
  league_state_rename = std::rename;
  EXPECT_NE(why_.find("1 message(s) taken back"), std::string::npos) << why_ << "\n" << log_;
  EXPECT_EQ(msgs_in_netmail(), 0) << "nothing went out";

  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay + 60)) << why_;
  EXPECT_TRUE(logged("wrote 2.msg to 21:1/100: SCORES 1, 1 boards")) << log_;
  log_.clear();
  ASSERT_TRUE(run(member_config(), kDay + 120)) << why_;
  EXPECT_EQ(log_, "") << "sent once";
  EXPECT_EQ(msgs_in_netmail(), 1);
  EXPECT_EQ(written("2.msg").sequence, 1u);
}

}  // namespace
