// The bodies the league's netmail carries: SCORES (member to hub),
// STANDINGS (hub to each member) and MAIL (a player's letter, member to hub
// to member), text lines ending with CR, the first naming the format, the
// league, the kind, the sender and a sequence number; then "AUTH" with the
// sender's authenticator of every line before it, and "END" with the CRC-32
// of every text line before that. Writers clean what they put in; the
// parser takes bytes from the network and refuses whole anything it would
// not have written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/keys.h"
#include "league/msg.h"

// Caps on what a body may hold.
constexpr size_t LEAGUE_LINE_MAX = 79;       // characters of one text line
constexpr size_t LEAGUE_NAME_MAX = 35;       // board names and handles (the record's fields)
constexpr size_t LEAGUE_BBS_NAME_MAX = 40;   // a member BBS's name
constexpr size_t LEAGUE_SCORES_MAX = 50;     // S lines of one SCORES
constexpr size_t LEAGUE_BOARDS_MAX = 100;    // B lines of one STANDINGS
constexpr size_t LEAGUE_MEMBERS_MAX = 100;   // M lines of one STANDINGS
constexpr size_t LEAGUE_MSG_MAX = 64 * 1024; // bytes of a whole message file
constexpr size_t LEAGUE_SUBJECT_MAX = 40;    // a letter's subject
constexpr size_t LEAGUE_TEXT_LINES = 40;     // a letter's lines
constexpr size_t LEAGUE_TEXT_MAX = 78;       // characters of one of them ("L " before it)
// How far one sender's sequence may move forward in one message.
constexpr uint32_t LEAGUE_SEQUENCE_STEP = 1000;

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

enum class BodyKind { scores, standings, mail };

struct LeagueBody {
  BodyKind kind = BodyKind::scores;
  std::string league;
  FtnAddress from;
  uint32_t sequence = 0;
  std::vector<ScoreLine> scores;    // SCORES
  std::string date;                 // SCORES: yyyy-mm-dd
  std::vector<BoardLine> boards;    // STANDINGS
  std::vector<MemberLine> members;  // STANDINGS
  // MAIL: the BBS the letter was written on when the hub passes it on (the
  // first line then names the hub), the sender on that BBS, the recipient.
  std::optional<FtnAddress> relayed_from;
  std::string from_board, from_handle;
  FtnAddress to;
  std::string to_board, to_handle;
  std::string subject;
  std::vector<std::string> text;
  // What the parser read for the exchange to check: the bytes the
  // authenticator covers and the authenticator's hex digits.
  std::string signed_text, auth;
  // STANDINGS: the league season's kludge line as it came (league/season.h),
  // without its ^A; checked by the exchange, not by the parser.
  std::string season_kludge;
};

// The BBS a letter was written on: `relayed_from` or the first line's.
inline FtnAddress mail_origin(const LeagueBody& b) { return b.relayed_from ? *b.relayed_from : b.from; }

// zlib's CRC-32 of `bytes`, continuing from `crc` (0 to start).
uint32_t crc32(std::string_view bytes, uint32_t crc = 0);

// A name as it may travel: control bytes become blanks, '|' becomes '!',
// cut to `max` characters.
std::string clean_name(std::string_view name, size_t max);
// A letter's subject or line as it may travel: control bytes become blanks,
// cut to `max` characters, blanks at the end dropped (a tosser may drop
// them, and the authenticator would no longer match).
std::string clean_text(std::string_view text, size_t max);

// True for a league name: 1 to 8 capital letters and digits.
bool valid_league_name(std::string_view name);

// Splits off the next blank-separated word of a line of the league's files
// and bodies (all of `rest` when it holds no blank).
std::string_view next_word(std::string_view& rest);

// The body's text lines, each ending with CR, then AUTH under `key` and END
// with the CRC. Names and texts are cleaned, and a line's name field is cut
// so the line stays within LEAGUE_LINE_MAX; lines past the caps are left
// out.
std::string write_body(const LeagueBody& body, const LeagueKey& key);
// The two halves of write_body: the text lines, the same for every
// recipient, and the AUTH and END lines under one recipient's key;
// `lines_crc` is crc32(lines), summed once for all the recipients.
std::string body_lines(const LeagueBody& body);
std::string seal_body(std::string_view lines, uint32_t lines_crc, const LeagueKey& key);

// Reads a body from the network: the message's body bytes, kludge lines
// (starting with ^A) anywhere and outside the CRC. False, with the reason in
// `why`, for anything malformed: a control byte outside line ends and kludge
// lines, a line too long, a count past its cap, a number out of range, a
// '|' inside a name, a missing or wrong END line. Says nothing about whether
// the sender is trusted: that is the exchange's to decide.
bool parse_body(std::string_view bytes, LeagueBody& body, std::string& why);
