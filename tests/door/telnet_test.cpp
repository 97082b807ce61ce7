// The telnet filter on byte streams as a caller's client sends them:
// negotiation anywhere between keys, split across reads at any byte.
#include "door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa",
                  SE = "\xf0";
const std::string NAWS = "\x1f", ECHO_ = "\x01", TTYPE = "\x18";

std::string keys_of(TelnetFilter& f, const std::vector<std::string>& reads) {
  std::string keys;
  for (const auto& r : reads) f.receive(r, keys);
  return keys;
}

// Every split of `wire` into two reads gives the same keys as one read.
void expect_same_at_every_split(const std::string& wire, const std::string& keys) {
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    TelnetFilter f;
    EXPECT_EQ(keys_of(f, {wire.substr(0, cut), wire.substr(cut)}), keys) << "cut at " << cut;
  }
}

TEST(TelnetFilter, StripsNegotiationBetweenKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"a" + IAC + WILL + NAWS + "b", "ab"},
      {"a" + IAC + DO + ECHO_ + IAC + DONT + TTYPE + "b" + IAC + WONT + TTYPE, "ab"},
      {"x" + IAC + IAC + "y", "x\xffy"},
      {IAC + SB + NAWS + "\x00\x50\x00\x19"s + IAC + SE + "q", "q"},
      // A subnegotiation may carry IAC IAC inside; it stays inside.
      {IAC + SB + TTYPE + "\x00" "AN" + IAC + IAC + "SI" + IAC + SE + "z", "z"},
      {"1" + IAC + "\xf1" + "2" + IAC + "\xf9" + "3", "123"},  // NOP, GA
      // Enter as clients send it; the kit folds these, the filter keeps them.
      {"a\r\0b\r\nc"s, "a\r\0b\r\nc"s},
      {"\x1b[A", "\x1b[A"},
      // A broken subnegotiation is dropped, not the keys after it.
      {"a" + IAC + SB + "X\0"s + IAC + WILL + NAWS + "bc", "abc"},
      // Compression runs from server to client only; a client that asks
      // for it the other way must not turn the keys after it into garbage.
      {"a" + IAC + SB + "\x56" + IAC + SE + "bc", "abc"},
  };
  for (const auto& [wire, keys] : cases) {
    SCOPED_TRACE(testing::PrintToString(wire));
    expect_same_at_every_split(wire, keys);
  }
}

// Waiting for the peer: any telnet command turns the link to telnet, and
// the command is no key; until one comes, a 0xFF is the caller's byte.
TEST(TelnetFilter, WaitingForThePeerSwitchesOnItsFirstCommand) {
  const std::string NOP = "\xf1", AYT = "\xf6";
  struct Case {
    std::string wire, keys;
    bool telnet;
  };
  const Case cases[] = {
      {"a" + IAC + SB + NAWS + "\x00\x50\x00\x19"s + IAC + SE + "b", "ab", true},
      {"a" + IAC + NOP + "b", "ab", true},
      {"a" + IAC + AYT + "b", "ab", true},
      {"a" + IAC + WILL + NAWS + "b", "ab", true},
      {"a\xff" "Bc", "a\xff" "Bc", false},  // a raw peer's 0xFF and the byte after it
      {"abc", "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.wire));
    for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
      TelnetFilter f(true);
      EXPECT_EQ(keys_of(f, {c.wire.substr(0, cut), c.wire.substr(cut)}), c.keys) << "cut at " << cut;
      EXPECT_EQ(f.speaks_telnet(), c.telnet) << "cut at " << cut;
    }
  }
}

TEST(TelnetFilter, NawsGivesWindowSizeEvenWhenSplit) {
  TelnetFilter f;
  EXPECT_EQ(f.rows(), 0);
  std::string keys = keys_of(f, {"k" + IAC + SB, NAWS + "\x00"s, "\x84\x00"s, "\x32" + IAC, SE + "m"});
  EXPECT_EQ(keys, "km");
  EXPECT_EQ(f.cols(), 132);
  EXPECT_EQ(f.rows(), 50);
  // A zero (unknown) dimension keeps what was known.
  keys_of(f, {IAC + SB + NAWS + "\x00\x50\x00\x00"s + IAC + SE});
  EXPECT_EQ(f.cols(), 80);
  EXPECT_EQ(f.rows(), 50);
  keys_of(f, {IAC + SB + NAWS + "\x00\x00\x00\x28"s + IAC + SE});
  EXPECT_EQ(f.cols(), 80);
  EXPECT_EQ(f.rows(), 40);
}

TEST(TelnetFilter, AnswersNegotiationWithoutLooping) {
  TelnetFilter f;
  EXPECT_EQ(f.greeting(), IAC + DO + NAWS);
  keys_of(f, {IAC + WILL + NAWS});  // the answer to our DO: no reply
  EXPECT_EQ(f.take_replies(), "");
  keys_of(f, {IAC + DO + ECHO_ + IAC + DO + TTYPE});
  EXPECT_EQ(f.take_replies(), IAC + WILL + ECHO_ + IAC + WONT + TTYPE);
  keys_of(f, {IAC + DO + ECHO_});  // already on: nothing more
  EXPECT_EQ(f.take_replies(), "");
}

TEST(TelnetFilter, EscapesFFAndRoundTripsEveryByte) {
  TelnetFilter out;
  EXPECT_EQ(out.escape("a\xff" "b\xff\xff"), "a\xff\xff" "b\xff\xff\xff\xff");
  EXPECT_EQ(out.escape("\r\n\x1b[0m"), "\r\n\x1b[0m");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TelnetFilter in;
  EXPECT_EQ(keys_of(in, {out.escape(all)}), all);
}

}  // namespace
