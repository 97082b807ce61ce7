// FTN addresses and the FTS-0001 stored message (*.msg): the 190-byte
// header, the NUL-terminated body, and the kludge lines routing needs. The
// codec works on bytes; the exchange opens the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// zone:net/node.point; point 0 is the node itself.
struct FtnAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// Reads "zone:net/node" or "zone:net/node.point" (decimal, zone 1 to 32767,
// the others 0 to 32767), nothing before or after; nullopt otherwise.
std::optional<FtnAddress> parse_address(std::string_view text);
// "21:1/101", or "21:1/101.5" for a point.
std::string format_address(const FtnAddress& a);

// Message attribute bits.
constexpr uint16_t MSG_PRIVATE = 0x0001;
constexpr uint16_t MSG_CRASH = 0x0002;
constexpr uint16_t MSG_RECD = 0x0004;
constexpr uint16_t MSG_SENT = 0x0008;
constexpr uint16_t MSG_LOCAL = 0x0100;

constexpr size_t MSG_HEADER_SIZE = 190;
// Where the attribute word sits in the header (the exchange sets Recd there).
constexpr size_t MSG_ATTR_OFFSET = 186;

struct NetMsg {
  std::string from, to, subject, date;  // header fields, without their NULs
  uint16_t times_read = 0;
  uint16_t dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0;
  uint16_t dest_zone = 0, orig_zone = 0, dest_point = 0, orig_point = 0;
  uint16_t reply_to = 0, attr = 0, next_reply = 0;
  std::string body;  // up to (not with) the terminating NUL
};

// The file's bytes: the header (each text field NUL-padded, cut to leave room
// for its NUL), the body and one NUL.
std::string encode_msg(const NetMsg& m);

// Reads a stored message. Text fields end at their first NUL (tossers leave
// garbage behind it) or at the field's end; the body ends at the first NUL
// or at the end of the bytes. False, with the reason, when the bytes are
// shorter than a header.
bool decode_msg(std::string_view bytes, NetMsg& m, std::string& why);

// The subject (up to its NUL) and the attribute word from a message's
// header alone, for a look at a file before it is read whole. False when
// the bytes are shorter than a header.
bool peek_msg(std::string_view header, std::string_view& subject, uint16_t& attr);

// The value of the first kludge line "^A<name> value" or "^A<name>: value"
// in `body`, the blank after the name (and the colon) dropped; nullopt when
// there is none.
std::optional<std::string> msg_kludge(std::string_view body, std::string_view name);

// Origin and destination as the kludges give them: ^AINTL "<dest> <orig>"
// (zone:net/node each) with the points of ^ATOPT and ^AFMPT. False when the
// message has no well-formed INTL, or a malformed TOPT/FMPT.
bool msg_route(std::string_view body, FtnAddress& dest, FtnAddress& orig);

// The kludges an outgoing message carries: INTL, FMPT/TOPT for points and
// MSGID with `msgid` as its 8 hex digits; each line ends with CR.
std::string route_kludges(const FtnAddress& dest, const FtnAddress& orig, uint32_t msgid);

// "22 Dec 26  07:00:00": the header's date form.
std::string msg_date(int year, int month, int day, int hour, int minute, int second);
