// Key input on a scripted connection: Enter folding, line input, answers,
// and the ends of a visit the kit decides on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "door/od.h"
#include "support/harness.h"

namespace {

using namespace std::string_literals;

class KitInput : public GameTest {};

TEST_F(KitInput, EveryEnterSpellingIsOneEnter) {
  keys("a\r\0b\r\nc\rd\ne\n\rf"s);
  std::string got;
  for (int i = 0; i < 12; ++i) got += od_get_key(true);
  EXPECT_EQ(got, "a\rb\rc\rd\re\r\rf");  // LF CR is two Enters
}

TEST_F(KitInput, InputStrKeepsRangeAndLengthAndBackspaces) {
  struct Case {
    std::string keys;
    int max;
    unsigned char lo, hi;
    std::string want, echo;
  };
  const Case cases[] = {
      {"Bob\r", 30, ' ', 127, "Bob", "Bob\r\n"},
      {"\r", 30, ' ', 127, "", "\r\n"},
      {"abc\bd\r", 30, ' ', 127, "abd", "abc\b \bd\r\n"},
      {"ab\x7f\x7f\x7f" "c\r", 30, ' ', 127, "c", "ab\b \b\b \bc\r\n"},  // DEL, one too many
      {"abcdef\r", 3, ' ', 127, "abc", "abc\r\n"},
      {"1a2 3\r", 10, '0', '9', "123", "123\r\n"},
      {"\x1b" "x\ty\r", 30, ' ', 127, "xy", "xy\r\n"},
      {"abc\r\nz", 30, ' ', 127, "abc", "abc\r\n"},  // the LF is not a second, empty line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    keys(c.keys);
    char buf[64];
    std::memset(buf, 'X', sizeof buf);
    od_input_str(buf, c.max, c.lo, c.hi);
    EXPECT_EQ(std::string(buf), c.want);
    EXPECT_EQ(output(), c.echo);
  }
  keys("abc\r\nz");
  char buf[8];
  od_input_str(buf, 5, ' ', 127);
  EXPECT_EQ(od_get_key(true), 'z');
}

TEST_F(KitInput, GetAnswerIgnoresCaseAndOtherKeys) {
  const std::tuple<const char*, const char*, char> cases[] = {
      {"xqy", "YN", 'Y'}, {"N", "yn", 'n'}, {"\r", "YN\r", '\r'}, {"?1", "123", '1'}, {"zq", "Qq", 'Q'},
  };
  for (const auto& [script, allowed, want] : cases) {
    keys(script);
    EXPECT_EQ(od_get_answer(allowed), want) << script << " in " << allowed;
  }
}

int hook_calls = 0;
void count_hook() { ++hook_calls; }

TEST_F(KitInput, IdleCallerIsWarnedThenEnded) {
  hook_calls = 0;
  od_control.od_before_exit = count_hook;
  od_control.inactivity_seconds = 1;
  od_control.inactivity_grace_seconds = 1;
  keys("a", ScriptedConnection::AtEnd::go_idle);
  EXPECT_EQ(od_get_key(true), 'a');
  EXPECT_EQ(run_until_exit([] { od_get_key(true); }), OD_EXIT_INACTIVITY);
  std::string out = output();
  size_t warn = out.find("Are you still there?");
  ASSERT_NE(warn, std::string::npos);
  EXPECT_NE(out.find("No key for too long", warn), std::string::npos);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_NE(read_file("torval.log").find("end: inactivity, errorlevel 5"), std::string::npos);
}

TEST_F(KitInput, HangUpAndTimeUpEndTheVisitThroughTheHook) {
  hook_calls = 0;
  od_control.od_before_exit = count_hook;
  keys("");
  EXPECT_EQ(run_until_exit([] { od_get_answer("YN"); }), OD_EXIT_CARRIER_LOST);
  EXPECT_EQ(hook_calls, 1);

  od_control.time_limit_minutes = 0;
  keys("y");
  EXPECT_EQ(run_until_exit([] { od_get_key(true); }), OD_EXIT_TIME_LIMIT);
  EXPECT_NE(output().find("Your time is up"), std::string::npos);
  EXPECT_EQ(hook_calls, 2);
}

TEST_F(KitInput, ShownBeforeEveryWait) {
  // Nothing the game showed may sit in a buffer while the caller is asked.
  auto conn = std::make_unique<ScriptedConnection>("y");
  auto sent = conn->output();
  od_attach(std::move(conn));
  od_printf("Play again? ");
  od_get_answer("YN");
  EXPECT_EQ(*sent, "Play again? ");
}

}  // namespace
