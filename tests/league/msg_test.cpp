// The stored-message codec against bytes laid out by hand, field by field.
#include <gtest/gtest.h>

#include "league/msg.h"

namespace {

std::string padded(const std::string& s, size_t n) {
  std::string f = s;
  f.resize(n, '\0');
  return f;
}

std::string le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A netmail from 21:1/101.7 to 21:1/100, Private|Local, as the header's
// fields stand one after another.
const std::string kBody = "\x01INTL 21:1/100 21:1/101\r\x01" "FMPT 7\r\x01MSGID: 21:1/101.7 0badf00d\rHello\r";
std::string fixture() {
  return padded("Torval III", 36) + padded("Sysop", 36) + padded("TORVAL TORVAL01", 72) +
         padded("22 Dec 26  07:05:09", 20) + le16(0) /*times read*/ + le16(100) /*dest node*/ +
         le16(101) /*orig node*/ + le16(0) /*cost*/ + le16(1) /*orig net*/ + le16(1) /*dest net*/ +
         le16(21) /*dest zone*/ + le16(21) /*orig zone*/ + le16(0) /*dest point*/ + le16(7) /*orig point*/ +
         le16(0) /*reply to*/ + std::string("\x01\x01", 2) /*attribute: Private|Local*/ + le16(0) /*next reply*/ +
         kBody + std::string(1, '\0');
}

NetMsg fixture_msg() {
  NetMsg m;
  m.from = "Torval III";
  m.to = "Sysop";
  m.subject = "TORVAL TORVAL01";
  m.date = msg_date(2026, 12, 22, 7, 5, 9);
  m.dest_node = 100;
  m.orig_node = 101;
  m.orig_net = 1;
  m.dest_net = 1;
  m.dest_zone = 21;
  m.orig_zone = 21;
  m.orig_point = 7;
  m.attr = MSG_PRIVATE | MSG_LOCAL;
  m.body = kBody;
  return m;
}

TEST(MsgCodec, WritesTheHandMadeBytes) {
  ASSERT_EQ(fixture().size(), MSG_HEADER_SIZE + kBody.size() + 1);
  EXPECT_EQ(encode_msg(fixture_msg()), fixture());
  EXPECT_EQ(fixture().substr(MSG_ATTR_OFFSET, 2), std::string("\x01\x01", 2));
}

TEST(MsgCodec, ReadsTheHandMadeBytes) {
  NetMsg m;
  std::string why;
  ASSERT_TRUE(decode_msg(fixture(), m, why)) << why;
  NetMsg want = fixture_msg();
  EXPECT_EQ(m.from, want.from);
  EXPECT_EQ(m.to, want.to);
  EXPECT_EQ(m.subject, want.subject);
  EXPECT_EQ(m.date, "22 Dec 26  07:05:09");
  EXPECT_EQ(m.body, kBody);
  EXPECT_EQ(encode_msg(m), fixture());
}

// crashmail leaves whatever was in memory behind a name's NUL, and a body
// may run to the end of the file without one.
TEST(MsgCodec, FieldsEndAtTheirFirstNul) {
  std::string bytes = fixture();
  bytes.replace(11, 5, "\xf5\xfd\x7f\x01X");
  bytes.pop_back();
  NetMsg m;
  std::string why;
  ASSERT_TRUE(decode_msg(bytes, m, why));
  EXPECT_EQ(m.from, "Torval III");
  EXPECT_EQ(m.body, kBody);
  // A full-width field has no NUL at all; the next field is not read into it.
  bytes.replace(0, 36, std::string(36, 'A'));
  ASSERT_TRUE(decode_msg(bytes, m, why));
  EXPECT_EQ(m.from, std::string(36, 'A'));
  EXPECT_EQ(m.to, "Sysop");
  // Encoding cuts a field to leave room for its NUL.
  EXPECT_EQ(encode_msg(m).substr(0, 36), std::string(35, 'A') + '\0');
}

TEST(MsgCodec, RefusesLessThanAHeader) {
  NetMsg m;
  std::string why;
  EXPECT_FALSE(decode_msg(fixture().substr(0, MSG_HEADER_SIZE - 1), m, why));
  EXPECT_NE(why.find("189 bytes"), std::string::npos);
  EXPECT_TRUE(decode_msg(fixture().substr(0, MSG_HEADER_SIZE), m, why));
  EXPECT_EQ(m.body, "");
}

TEST(MsgCodec, RouteComesFromTheKludges) {
  FtnAddress dest, orig;
  ASSERT_TRUE(msg_route(kBody, dest, orig));
  EXPECT_EQ(dest, (FtnAddress{21, 1, 100, 0}));
  EXPECT_EQ(orig, (FtnAddress{21, 1, 101, 7}));
  EXPECT_EQ(route_kludges(FtnAddress{21, 1, 100, 3}, FtnAddress{21, 1, 101, 7}, 0xbadf00d),
            "\x01INTL 21:1/100 21:1/101\r\x01" "FMPT 7\r\x01TOPT 3\r\x01MSGID: 21:1/101.7 0badf00d\r");
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {"Hello\r", false},                                      // no INTL
      {"\x01INTL 21:1/100\r", false},                          // one address
      {"\x01INTL 21:1/100.1 21:1/101\r", false},               // a point inside INTL
      {"\x01INTL 21:1/100 21:1/101\r\x01TOPT x\r", false},     // bad point
      {"\x01INTLX 21:1/100 21:1/101\r", false},                // another kludge
      {"x\r\x01INTL 21:1/100 21:1/101\r\x01TOPT 2\r", true},   // anywhere in the body
  };
  for (const Case& c : cases) EXPECT_EQ(msg_route(c.body, dest, orig), c.ok) << c.body;
  EXPECT_EQ(dest.point, 2);
}

// A tosser that ends lines with CR LF (the bodies are read that way too):
// the points on the lines after the first still count, so mail for a point
// is not taken for the node's.
TEST(MsgCodec, RouteWithCrLfLineEnds) {
  FtnAddress dest, orig;
  ASSERT_TRUE(msg_route("\x01INTL 21:1/100 21:1/101\r\n\x01TOPT 3\r\n\x01" "FMPT 7\r\nTORVAL\r\n", dest, orig));
  EXPECT_EQ(dest, (FtnAddress{21, 1, 100, 3}));
  EXPECT_EQ(orig, (FtnAddress{21, 1, 101, 7}));
  EXPECT_EQ(msg_kludge("Hi\r\n\x01MSGID: 21:1/101 0badf00d\r\n", "MSGID"), "21:1/101 0badf00d");
}

// The look at a file's header before it is read whole.
TEST(MsgCodec, PeeksSubjectAndAttributeFromTheHeaderAlone) {
  std::string header = fixture().substr(0, MSG_HEADER_SIZE);
  std::string_view subject;
  uint16_t attr = 0;
  ASSERT_TRUE(peek_msg(header, subject, attr));
  EXPECT_EQ(subject, "TORVAL TORVAL01");
  EXPECT_EQ(attr, MSG_PRIVATE | MSG_LOCAL);
  header.replace(72, 72, std::string(72, 'S'));  // no NUL: the field's end ends it
  ASSERT_TRUE(peek_msg(header, subject, attr));
  EXPECT_EQ(subject, std::string(72, 'S'));
  EXPECT_FALSE(peek_msg(header.substr(0, MSG_HEADER_SIZE - 1), subject, attr));
}

TEST(FtnAddresses, ParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"21:1/101", true},   {"2:5020/1042.15", true}, {"0:1/1", false},    {"21:1", false},
               {"21/1:1", false},    {"21:1/101.", false},     {"21:1/x", false},   {"21:1/101 ", false},
               {"21:1/32768", false}, {"+21:1/1", false},      {"21:1/101@fidonet", false}, {"", false},
               {"32767:32767/32767.32767", true}, {"1:0/0", true}};
  for (const Case& c : cases) {
    auto a = parse_address(c.text);
    EXPECT_EQ(a.has_value(), c.ok) << c.text;
    if (a) {
      EXPECT_EQ(format_address(*a), c.text);
    }
  }
}

}  // namespace
