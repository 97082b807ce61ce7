// Key input on a scripted connection: Enter folding, line input, answers,
// and the ends of a visit the kit decides on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "door/connection.h"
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

// A UTF-8 caller's characters arrive as the CP437 bytes the game keeps;
// one CP437 lacks, or a broken sequence, as '?'. Others get bytes as sent.
TEST_F(KitInput, Utf8CallersTypeCp437) {
  od_control.charset = CharsetMode::utf8;
  // a, e acute, a full block, the euro sign, a broken e acute, z, a stray byte
  keys("a\xc3\xa9\xe2\x96\x88\xe2\x82\xac\xc3z\x80\r");
  std::string got;
  for (int i = 0; i < 8; ++i) got += od_get_key(true);
  EXPECT_EQ(got, "a\x82\xdb??z?\r");
  od_control.charset = CharsetMode::cp437;
  keys("\xc3\xa9\r");
  got.clear();
  for (int i = 0; i < 3; ++i) got += od_get_key(true);
  EXPECT_EQ(got, "\xc3\xa9\r");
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
  od_control.hold_seconds = 0;  // the held last screen is KitClock's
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

// A caller on the kit's stepped clock: keys arrive at the given
// milliseconds, and every wait without a key moves the clock on by its
// whole time-out, at once. What the kit sends is kept with the time sent.
long long fake_ms = 0;
long long fake_clock() { return fake_ms; }

class ClockedCaller : public Connection {
 public:
  using Sent = std::vector<std::pair<long long, std::string>>;
  ClockedCaller(std::vector<std::pair<long long, char>> keys, std::shared_ptr<Sent> sent)
      : keys_(std::move(keys)), sent_(std::move(sent)) {}
  bool send(std::string_view bytes) override {
    sent_->emplace_back(fake_ms, std::string(bytes));
    return true;
  }
  Status receive(std::string& out, int timeout_ms) override {
    if (next_ < keys_.size() && keys_[next_].first <= fake_ms + timeout_ms) {
      fake_ms = std::max(fake_ms, keys_[next_].first);
      out += keys_[next_++].second;
      return Status::data;
    }
    fake_ms += timeout_ms;
    return Status::timeout;
  }

 private:
  std::vector<std::pair<long long, char>> keys_;
  size_t next_ = 0;
  std::shared_ptr<Sent> sent_;
};

class KitClock : public KitInput {
 protected:
  void SetUp() override {
    KitInput::SetUp();
    fake_ms = 1000000;  // any start: the kit counts from the attach
    od_set_clock(fake_clock);
  }
  void attach(std::vector<std::pair<long long, char>> keys = {}) {
    for (auto& k : keys) k.first += fake_ms;
    od_attach(std::make_unique<ClockedCaller>(std::move(keys), sent_));
    start_ = fake_ms;
  }
  // The times (from the attach) at which bytes holding `s` were sent.
  std::vector<long long> sent_at(const std::string& s) const {
    std::vector<long long> at;
    for (const auto& [ms, bytes] : *sent_)
      if (bytes.find(s) != std::string::npos) at.push_back(ms - start_);
    return at;
  }
  std::shared_ptr<ClockedCaller::Sent> sent_ = std::make_shared<ClockedCaller::Sent>();
  long long start_ = 0;
};

// Each warning shows once, within a second of that many minutes being
// left, however many keys come meanwhile; with four minutes left there is
// none yet.
TEST_F(KitClock, TimeLeftWarningsAtThreeTwoAndOneMinutes) {
  od_control.time_limit_minutes = 5;
  od_control.inactivity_seconds = 24 * 3600;
  attach({{90000, 'a'}, {150000, 'b'}, {170000, 'c'}, {250000, 'd'}});
  EXPECT_EQ(run_until_exit([] {
              for (;;) od_get_key(true);
            }),
            OD_EXIT_TIME_LIMIT);
  EXPECT_EQ(sent_at("minutes left").size() + sent_at("minute left").size(), 3u);
  const std::pair<const char*, long long> warnings[] = {
      {"[3 minutes left in this call]", 2 * 60000},
      {"[2 minutes left in this call]", 3 * 60000},
      {"[1 minute left in this call]", 4 * 60000},
      {"Your time is up", 5 * 60000},
  };
  for (const auto& [text, due] : warnings) {
    SCOPED_TRACE(text);
    std::vector<long long> at = sent_at(text);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_GE(at[0], due);
    EXPECT_LT(at[0], due + 1000);
  }
}

// Idle time counts from the last key; the end comes the grace time after
// the warning.
TEST_F(KitClock, InactivityEndsTheGraceTimeAfterTheWarning) {
  od_control.inactivity_seconds = 300;
  od_control.inactivity_grace_seconds = 60;
  attach({{0, 'a'}, {200000, 'b'}});
  EXPECT_EQ(od_get_key(true), 'a');
  EXPECT_EQ(od_get_key(true), 'b');
  EXPECT_EQ(run_until_exit([] { od_get_key(true); }), OD_EXIT_INACTIVITY);
  std::vector<long long> warned = sent_at("Are you still there?");
  std::vector<long long> ended = sent_at("No key for too long");
  ASSERT_EQ(warned.size(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_GE(warned[0], 200000 + 300000);
  EXPECT_LT(warned[0], 200000 + 301000);
  EXPECT_GE(ended[0], warned[0] + 60000);
  EXPECT_LT(ended[0], 200000 + 361000);
  // The end stays on the screen for the hold time, since no key comes.
  std::vector<long long> held = sent_at("[Press any key]");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0], ended[0]);
  EXPECT_NE(read_file("torval.log").find("end: inactivity, errorlevel 5"), std::string::npos);
}

// A screen shown right before the visit ends waits for a key, unless the
// caller already answered it, the line is gone, or the hold is off.
void failed_save() { od_exit_errorlevel(OD_EXIT_GAME_ERROR); }

TEST_F(KitInput, LastScreenIsHeldUnlessAnsweredOrGone) {
  struct Case {
    const char* what;
    bool answered;
    int errorlevel, hold;
    bool save_fails, held;
  };
  const Case cases[] = {
      {"shown, then the end", false, OD_EXIT_NORMAL, 10, false, true},
      {"shown, then a key, then the end", true, OD_EXIT_NORMAL, 10, false, false},
      {"shown, then the line dropped", false, OD_EXIT_CARRIER_LOST, 10, false, false},
      {"the line dropped and the save failed", false, OD_EXIT_CARRIER_LOST, 10, true, false},
      {"shown, then the end, with no hold", false, OD_EXIT_NORMAL, 0, false, false},
      {"time up", false, OD_EXIT_TIME_LIMIT, 10, false, true},
      {"time up and the save failed", false, OD_EXIT_TIME_LIMIT, 10, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    od_control.hold_seconds = c.hold;
    od_control.od_before_exit = c.save_fails ? failed_save : nullptr;
    keys("xy");
    od_disp_str("Goodbye.");
    if (c.answered) od_get_key(true);
    EXPECT_EQ(run_until_exit([&] { od_exit(c.errorlevel, false); }),
              c.save_fails ? OD_EXIT_GAME_ERROR : c.errorlevel);
    std::string out = output();
    EXPECT_EQ(out.find("[Press any key]") != std::string::npos, c.held) << out;
    EXPECT_EQ(out.find("[Press any key]") > out.find("Goodbye."), true);
    EXPECT_EQ(od_get_key(false), c.held || c.answered ? 'y' : 'x');  // the hold took one key
  }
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
