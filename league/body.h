// The bodies the league's netmail carries: SCORES (member to hub) and
// STANDINGS (hub to each member), text lines ending with CR, the first
// naming the league, the kind, the sender and a sequence number, the last
// "END" with the CRC-32 of every text line before it. Writers clean what
// they put in; the parser takes bytes from the network and refuses whole
// anything it would not have written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "league/msg.h"

// Caps on what a body may hold.
constexpr size_t LEAGUE_LINE_MAX = 79;       // characters of one text line
constexpr size_t LEAGUE_NAME_MAX = 35;       // board names and handles (the record's fields)
constexpr size_t LEAGUE_BBS_NAME_MAX = 40;   // a member BBS's name
constexpr size_t LEAGUE_SCORES_MAX = 50;     // S lines of one SCORES
constexpr size_t LEAGUE_BOARDS_MAX = 100;    // B lines of one STANDINGS
constexpr size_t LEAGUE_MEMBERS_MAX = 100;   // M lines of one STANDINGS
constexpr size_t LEAGUE_MSG_MAX = 64 * 1024; // bytes of a whole message file

struct ScoreLine {
  uint32_t score = 0;
  std::string board, handle;
  bool operator==(const ScoreLine&) const = default;
};

struct BoardLine {
  int rank = 0;  // 1 for the top
  uint32_t score = 0;
  FtnAddress member;
  std::string board, handle;
  bool operator==(const BoardLine&) const = default;
};

struct MemberLine {
  FtnAddress address;
  std::string bbs_name;
  bool operator==(const MemberLine&) const = default;
};

enum class BodyKind { scores, standings };

struct LeagueBody {
  BodyKind kind = BodyKind::scores;
  std::string league;
  FtnAddress from;
  uint32_t sequence = 0;
  std::vector<ScoreLine> scores;    // SCORES
  std::string date;                 // SCORES: yyyy-mm-dd
  std::vector<BoardLine> boards;    // STANDINGS
  std::vector<MemberLine> members;  // STANDINGS
};

// zlib's CRC-32 of `bytes`, continuing from `crc` (0 to start).
uint32_t crc32(std::string_view bytes, uint32_t crc = 0);

// A name as it may travel: control bytes become blanks, '|' becomes '!',
// cut to `max` characters.
std::string clean_name(std::string_view name, size_t max);

// True for a league name: 1 to 8 capital letters and digits.
bool valid_league_name(std::string_view name);

// The body's text lines, each ending with CR, then END and the CRC. Names
// are cleaned, and a line's name field is cut so the line stays within
// LEAGUE_LINE_MAX; lines past the caps are left out.
std::string write_body(const LeagueBody& body);

// Reads a body from the network: the message's body bytes, kludge lines
// (starting with ^A) anywhere and outside the CRC. False, with the reason in
// `why`, for anything malformed: a control byte outside line ends and kludge
// lines, a line too long, a count past its cap, a number out of range, a
// '|' inside a name, a missing or wrong END line. Says nothing about whether
// the sender is trusted: that is the exchange's to decide.
bool parse_body(std::string_view bytes, LeagueBody& body, std::string& why);
