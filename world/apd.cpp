// apd.dat: the actions a player gets each day.
#include "world/apd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "world/datafile.h"

namespace {

constexpr int16_t kDefaultApd = 100;
// The first line is read into a 20-byte buffer: 19 characters at most.
constexpr size_t kApdLineChars = 19;

// atol as the 16-bit C libraries did it: blanks, a sign, digits; no digits
// give 0. The running value wraps, so the low 16 bits are those of the
// number as written, however long it is.
int16_t atol_low16(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint16_t value = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(s[i] - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

}  // namespace

int16_t parse_apd(std::string_view bytes) {
  bytes = before_ctrl_z(bytes);
  // An empty file has no first line to read; it means the usual day.
  if (bytes.empty()) return kDefaultApd;
  size_t end = bytes.find('\n');
  std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
  return atol_low16(line.substr(0, kApdLineChars));
}

std::string apd_problem(std::string_view bytes) {
  bytes = before_ctrl_z(bytes);
  if (bytes.empty()) return "";
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  bool digits = !line.empty() && line.size() <= 5 &&
                std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
  long value = digits ? std::stol(std::string(line)) : 0;
  if (digits && value >= 1 && value <= 32767) return "";
  std::string shown(line.substr(0, 40));
  return "apd.dat line 1: '" + shown + "' is no whole number of actions from 1 to 32767";
}

int16_t readapd() {
  std::optional<std::string> bytes = load_text_file("apd.dat");
  return bytes ? parse_apd(*bytes) : kDefaultApd;
}
