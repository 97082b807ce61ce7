// The FTS-0001 stored-message codec.
#include "league/msg.h"

#include <cstdio>

namespace {

// Turns stored netmail messages into bytes and back, and reads and writes addresses and the
// control lines that carry routing. encode_msg and decode_msg must agree on one layout: four text
// fields, thirteen words with the low byte first, then the body. The numbers of addresses and
// points are read by parse_u16, whose limit of five digits keeps the value below 100000 until the
// range check. msg_route reads back the addresses that route_kludges writes.
bool parse_u16(std::string_view s, uint32_t max, uint16_t& out) {
  if (s.empty() || s.size() > 5) return false;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > max) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

// The casts to unsigned char stop a byte of 0x80 or more from being sign-extended into the high
// bits. The bytes 0x65 0x00 read as 101.
uint16_t get16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

void put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}

// Keeps at most size - 1 bytes, so the field always ends in a NUL: 35 characters fit in a field of
// 36.
void put_field(std::string& b, const std::string& s, size_t size) {
  std::string f = s.substr(0, size - 1);
  f.resize(size, '\0');
  b += f;
}

std::string get_field(std::string_view b, size_t at, size_t size) {
  std::string_view f = b.substr(at, size);
  return std::string(f.substr(0, f.find('\0')));
}

// "zone:net/node" without a point, as INTL carries it.
std::optional<FtnAddress> parse_3d(std::string_view s) {
  if (s.find('.') != std::string_view::npos) return std::nullopt;
  return parse_address(s);
}

}  // namespace

std::optional<FtnAddress> parse_address(std::string_view text) {
  size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return std::nullopt;
  // In 21:1/101.5 the colon is at 2, the slash at 4 and the dot at 8, so the node is the three
  // characters from 5 on. A dot before the slash ends up in the zone or net, where parse_u16
  // refuses it.
  size_t dot = text.find('.', slash);
  FtnAddress a;
  std::string_view node = text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1);
  if (!parse_u16(text.substr(0, colon), 32767, a.zone) || a.zone == 0 ||
      !parse_u16(text.substr(colon + 1, slash - colon - 1), 32767, a.net) || !parse_u16(node, 32767, a.node))
    return std::nullopt;
  if (dot != std::string_view::npos && !parse_u16(text.substr(dot + 1), 32767, a.point)) return std::nullopt;
  return a;
}

std::string format_address(const FtnAddress& a) {
  // Written by hand: the league writes thousands of these a run, and
  // snprintf costs several times the digits.
  char buf[24];
  // Four numbers of at most five digits and three separators make 23 characters, which fit in buf.
  char* p = buf;
  // The digits come out lowest first and are copied in reverse; the do loop runs once even for 0,
  // so a zero is still written.
  auto put = [&p](unsigned v) {
    char digits[8];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    while (n) *p++ = digits[--n];
  };
  put(a.zone);
  *p++ = ':';
  put(a.net);
  *p++ = '/';
  put(a.node);
  if (a.point) {
    *p++ = '.';
    put(a.point);
  }
  return std::string(buf, p);
}

std::string encode_msg(const NetMsg& m) {
  std::string b;
  b.reserve(MSG_HEADER_SIZE + m.body.size() + 1);
  put_field(b, m.from, 36);
  put_field(b, m.to, 36);
  put_field(b, m.subject, 72);
  put_field(b, m.date, 20);
  // This order must match the words table in decode_msg. attr is the twelfth word, at 164 + 11 * 2
  // = 186, which is MSG_ATTR_OFFSET.
  for (uint16_t v : {m.times_read, m.dest_node, m.orig_node, m.cost, m.orig_net, m.dest_net, m.dest_zone,
                     m.orig_zone, m.dest_point, m.orig_point, m.reply_to, m.attr, m.next_reply})
    put16(b, v);
  b += m.body.substr(0, m.body.find('\0'));
  b += '\0';
  return b;
}

bool decode_msg(std::string_view bytes, NetMsg& m, std::string& why) {
  if (bytes.size() < MSG_HEADER_SIZE) {
    why = "shorter than a message header (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  m = NetMsg{};
  m.from = get_field(bytes, 0, 36);
  m.to = get_field(bytes, 36, 36);
  m.subject = get_field(bytes, 72, 72);
  m.date = get_field(bytes, 144, 20);
  uint16_t* words[] = {&m.times_read, &m.dest_node, &m.orig_node, &m.cost, &m.orig_net, &m.dest_net, &m.dest_zone,
                       &m.orig_zone, &m.dest_point, &m.orig_point, &m.reply_to, &m.attr, &m.next_reply};
  // The text fields take 36 + 36 + 72 + 20 = 164 bytes, and the thirteen words fill the other 26
  // of the header's 190.
  size_t at = 164;
  for (uint16_t* w : words) {
    *w = get16(bytes, at);
    at += 2;
  }
  std::string_view body = bytes.substr(MSG_HEADER_SIZE);
  m.body = std::string(body.substr(0, body.find('\0')));
  return true;
}

bool peek_msg(std::string_view header, std::string_view& subject, uint16_t& attr) {
  if (header.size() < MSG_HEADER_SIZE) return false;
  // subject is a view into header, so it lasts only as long as those bytes do.
  subject = header.substr(72, 72);
  subject = subject.substr(0, subject.find('\0'));
  attr = get16(header, MSG_ATTR_OFFSET);
  return true;
}

std::optional<std::string> msg_kludge(std::string_view body, std::string_view name) {
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('\r', at);
    std::string_view line = body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? body.size() : end + 1;
    // A tosser that writes CR LF: the LF belongs to the line end.
    if (!line.empty() && line[0] == '\n') line.remove_prefix(1);
    if (line.size() < 1 + name.size() || line[0] != '\x01' || line.substr(1, name.size()) != name) continue;
    std::string_view rest = line.substr(1 + name.size());
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    if (rest.empty() || rest[0] != ' ') continue;  // another kludge whose name starts the same
    rest.remove_prefix(1);
    return std::string(rest);
  }
  return std::nullopt;
}

bool msg_route(std::string_view body, FtnAddress& dest, FtnAddress& orig) {
  std::optional<std::string> intl = msg_kludge(body, "INTL");
  if (!intl) return false;
  size_t blank = intl->find(' ');
  if (blank == std::string::npos) return false;
  std::optional<FtnAddress> d = parse_3d(std::string_view(*intl).substr(0, blank));
  std::optional<FtnAddress> o = parse_3d(std::string_view(*intl).substr(blank + 1));
  if (!d || !o) return false;
  // parse_3d leaves the point at 0, and a message without TOPT or FMPT keeps it so. dest and orig
  // are assigned after the last check, so a refused message leaves them untouched.
  for (auto [kludge, addr] : {std::pair{"TOPT", &*d}, std::pair{"FMPT", &*o}}) {
    std::optional<std::string> pt = msg_kludge(body, kludge);
    if (pt && !parse_u16(*pt, 32767, addr->point)) return false;
  }
  dest = *d;
  orig = *o;
  return true;
}

std::string route_kludges(const FtnAddress& dest, const FtnAddress& orig, uint32_t msgid) {
  FtnAddress d3 = dest, o3 = orig;
  d3.point = o3.point = 0;
  std::string k = "\x01INTL " + format_address(d3) + " " + format_address(o3) + "\r";
  // The literal is split because F is a hex digit: joined, it would be read as part of the escape.
  if (orig.point) k += "\x01" "FMPT " + std::to_string(orig.point) + "\r";
  if (dest.point) k += "\x01TOPT " + std::to_string(dest.point) + "\r";
  char id[16];
  std::snprintf(id, sizeof id, "%08x", msgid);
  k += "\x01MSGID: " + format_address(orig) + " " + id + "\r";
  return k;
}

std::string msg_date(int year, int month, int day, int hour, int minute, int second) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[24];
  // (month + 11) % 12 turns 1 into 0 for Jan and 12 into 11 for Dec. Two-digit parts give 19
  // characters, which with the NUL just fill the header's date field of 20.
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", day % 100, kMonths[(month + 11) % 12], year % 100,
                hour % 100, minute % 100, second % 100);
  return buf;
}
