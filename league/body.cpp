// SCORES, STANDINGS and MAIL: writing them, and reading them from the network.
#include "league/body.h"

#include <algorithm>
#include <array>
#include <cstdio>

// The blank itself is dropped, so "S 1200 My Board|Ann" gives "S" and leaves "1200 My Board|Ann".
// Two blanks in a row give an empty word, which the number and address checks then see. A line
// with no blank leaves `rest` empty, so "L" and "L " read the same.
std::string_view next_word(std::string_view& rest) {
  size_t blank = rest.find(' ');
  std::string_view w = rest.substr(0, blank);
  rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  return w;
}

namespace {

// zlib's CRC-32 eight bytes a step (slicing by eight): a hub's run sums
// a megabyte of bodies, a byte a step took four times the instructions.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
// Built on the first call and shared afterwards; the static local makes that first build happen
// once even with several threads.
const CrcTables& crc_tables() {
  static const CrcTables tables = [] {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // The bitwise, low-bit-first form of the CRC: one shift for each bit of the byte, with the
      // polynomial mixed in when a 1 falls out.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // t[k][i] is the CRC of byte i followed by k zero bytes, each table derived from the one
    // before. crc32 relies on this to handle eight bytes independently and XOR the results.
    for (size_t k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  return tables;
}

std::string u32(uint32_t v) { return std::to_string(v); }

// A decimal number in [lo, hi], digits only, no leading zeros beyond "0".
bool number(std::string_view s, uint64_t lo, uint64_t hi, uint64_t& out) {
  // The ten-digit cap comes before the arithmetic: UINT32_MAX has ten digits, and the largest
  // ten-digit value still fits easily in 64 bits, so `v` cannot overflow. `out` is left alone
  // unless the whole check passes.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// These words must stay the ones parse_first_line compares against, or a written body could not be
// read back.
const char* kind_name(BodyKind k) {
  return k == BodyKind::scores ? "SCORES" : k == BodyKind::standings ? "STANDINGS" : "MAIL";
}

// Where a MAIL's lines have got to: O may only follow the first line, then
// F, T and J once each in that order, then the L lines.
enum class MailStep { start, relayed, from, to, subject };

// Appends at most `max` characters of `name` to `out`, cleaned: control
// bytes become blanks, '|' becomes '!'.
void append_clean(std::string& out, std::string_view name, size_t max) {
  // Only the newly added part is cleaned, since `out` already holds the line's earlier fields.
  // Each byte is replaced one for one, so the length that append_names worked out still holds.
  size_t start = out.size();
  out.append(name.substr(0, max));
  for (size_t i = start; i < out.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(out[i]);
    if (u < 32 || u == 127) out[i] = ' ';
    else if (u == '|') out[i] = '!';
  }
}

// Appends " <board>|<handle>" to the line `out` holds from `line_start` on,
// the names cut so that the line stays within LEAGUE_LINE_MAX.
void append_names(std::string& out, size_t line_start, std::string_view board, std::string_view handle) {
  // Counts from `line_start`, because `out` usually holds earlier lines as well.
  size_t prefix = out.size() - line_start;
  // The line is prefix, blank, board, '|', handle.
  size_t room = LEAGUE_LINE_MAX > prefix + 2 ? LEAGUE_LINE_MAX - prefix - 2 : 0;
  size_t b = std::min(board.size(), LEAGUE_NAME_MAX), h = std::min(handle.size(), LEAGUE_NAME_MAX);
  if (b == 0) {
    board = "?";  // a board always has a name on the wire
    b = 1;
  }
  // The handle gives way first and the board only when it alone exceeds the room. For "S
  // 4294967295" the prefix is 12, so the room is 79 - 12 - 2 = 65; two 35-character names become a
  // board of 35 and a handle of 30.
  if (b + h > room) {
    b = std::min(b, room);
    h = room - b;
  }
  out += ' ';
  append_clean(out, board, b);
  out += '|';
  append_clean(out, handle, h);
}

// "<board>|<handle>" from the network: exactly one '|', names within the cap.
bool parse_names(std::string_view field, std::string& board, std::string& handle, std::string& why) {
  // Takes the whole remainder of a line, so names may contain blanks. An empty handle is accepted,
  // an empty board is not. The outputs are written only after every check has passed.
  size_t bar = field.find('|');
  if (bar == std::string_view::npos) {
    why = "no '|' between board and handle";
    return false;
  }
  std::string_view b = field.substr(0, bar), h = field.substr(bar + 1);
  if (h.find('|') != std::string_view::npos) {
    why = "'|' in a name";
    return false;
  }
  if (b.empty()) {
    why = "empty board name";
    return false;
  }
  if (b.size() > LEAGUE_NAME_MAX || h.size() > LEAGUE_NAME_MAX) {
    why = "name longer than " + std::to_string(LEAGUE_NAME_MAX) + " characters";
    return false;
  }
  board = std::string(b);
  handle = std::string(h);
  return true;
}

bool valid_date(std::string_view d) {
  // The length is tested first so that the fixed positions below lie inside the view. Month and
  // day are checked as plain ranges, 1 to 12 and 1 to 31.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  int month = (d[5] - '0') * 10 + (d[6] - '0'), day = (d[8] - '0') * 10 + (d[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Each tag checks `step` and then moves it on, which enforces both the order and the single use of
// O, F, T and J. L leaves `step` where it is, so it may repeat.
bool parse_mail_line(std::string_view tag, std::string_view rest, LeagueBody& b, MailStep& step, std::string& why) {
  auto fail = [&](const std::string& what) {
    why = what;
    return false;
  };
  if (tag == "O") {
    std::optional<FtnAddress> a = parse_address(rest);
    if (step != MailStep::start || !a) return fail("bad or misplaced O line");
    b.relayed_from = *a;
    step = MailStep::relayed;
    return true;
  }
  if (tag == "F") {
    if (step != MailStep::start && step != MailStep::relayed) return fail("misplaced F line");
    if (!parse_names(rest, b.from_board, b.from_handle, why)) return false;
    step = MailStep::from;
    return true;
  }
  if (tag == "T") {
    if (step != MailStep::from) return fail("misplaced T line");
    // next_word takes the address off the front, leaving just the names in `rest` for parse_names.
    std::optional<FtnAddress> a = parse_address(next_word(rest));
    if (!a) return fail("bad recipient address");
    b.to = *a;
    if (!parse_names(rest, b.to_board, b.to_handle, why)) return false;
    step = MailStep::to;
    return true;
  }
  if (tag == "J") {
    if (step != MailStep::to) return fail("misplaced J line");
    if (rest.size() > LEAGUE_SUBJECT_MAX) return fail("subject longer than " + std::to_string(LEAGUE_SUBJECT_MAX));
    b.subject = std::string(rest);
    step = MailStep::subject;
    return true;
  }
  if (tag == "L") {
    if (step != MailStep::subject) return fail("misplaced L line");
    // Tested before the append, so the vector never grows past its cap whatever the sender
    // repeats.
    if (b.text.size() >= LEAGUE_TEXT_LINES) return fail("more than " + std::to_string(LEAGUE_TEXT_LINES) + " lines of text");
    if (rest.size() > LEAGUE_TEXT_MAX) return fail("text line longer than " + std::to_string(LEAGUE_TEXT_MAX));
    b.text.emplace_back(rest);
    return true;
  }
  // At most ten characters of the tag are quoted, which keeps the reason short for a long unknown
  // line.
  return fail("unknown line '" + std::string(tag.substr(0, 10)) + "'");
}

// Handles the lines between the first line and AUTH. The tags allowed depend on b.kind, so
// parse_first_line must have run; a tag belonging to another kind ends up as unknown.
bool parse_line(std::string_view line, LeagueBody& b, MailStep& step, std::string& why) {
  std::string_view rest = line;
  std::string_view tag = next_word(rest);
  uint64_t n = 0;
  if (b.kind == BodyKind::mail) return parse_mail_line(tag, rest, b, step, why);
  if (b.kind == BodyKind::scores && tag == "S") {
    if (b.scores.size() >= LEAGUE_SCORES_MAX) {
      why = "more than " + std::to_string(LEAGUE_SCORES_MAX) + " scores";
      return false;
    }
    ScoreLine s;
    if (!number(next_word(rest), 0, UINT32_MAX, n)) {
      why = "bad score";
      return false;
    }
    s.score = static_cast<uint32_t>(n);
    if (!parse_names(rest, s.board, s.handle, why)) return false;
    b.scores.push_back(std::move(s));
    return true;
  }
  if (b.kind == BodyKind::scores && tag == "D") {
    // The date is still empty until a D line is accepted, so a second one is refused here.
    // parse_body refuses a SCORES that had none.
    if (!b.date.empty() || !valid_date(rest)) {
      why = "bad or repeated date line";
      return false;
    }
    b.date = std::string(rest);
    return true;
  }
  if (b.kind == BodyKind::standings && tag == "B") {
    if (b.boards.size() >= LEAGUE_BOARDS_MAX) {
      why = "more than " + std::to_string(LEAGUE_BOARDS_MAX) + " boards";
      return false;
    }
    BoardLine r;
    // Ranks must run 1, 2, 3 without gaps or repeats: with two boards already read, only rank 3 is
    // accepted. This matches body_lines, which numbers by position.
    if (!number(next_word(rest), 1, LEAGUE_BOARDS_MAX, n) || n != b.boards.size() + 1) {
      why = "bad rank";
      return false;
    }
    r.rank = static_cast<int>(n);
    if (!number(next_word(rest), 0, UINT32_MAX, n)) {
      why = "bad score";
      return false;
    }
    r.score = static_cast<uint32_t>(n);
    std::optional<FtnAddress> a = parse_address(next_word(rest));
    if (!a) {
      why = "bad member address";
      return false;
    }
    r.member = *a;
    if (!parse_names(rest, r.board, r.handle, why)) return false;
    b.boards.push_back(std::move(r));
    return true;
  }
  if (b.kind == BodyKind::standings && tag == "M") {
    if (b.members.size() >= LEAGUE_MEMBERS_MAX) {
      why = "more than " + std::to_string(LEAGUE_MEMBERS_MAX) + " members";
      return false;
    }
    MemberLine m;
    std::optional<FtnAddress> a = parse_address(next_word(rest));
    // After the address is split off, all of `rest` is the BBS name, blanks included. It must not
    // be empty, which is why body_lines writes "?" for a nameless member.
    if (!a || rest.empty() || rest.size() > LEAGUE_BBS_NAME_MAX || rest.find('|') != std::string_view::npos) {
      why = "bad member line";
      return false;
    }
    m.address = *a;
    m.bbs_name = std::string(rest);
    b.members.push_back(std::move(m));
    return true;
  }
  why = "unknown line '" + std::string(tag.substr(0, 10)) + "'";
  return false;
}

// Expects "TORVAL 2 <league> <kind> <address> <sequence>" and nothing more. It sets b.kind, which
// decides how parse_line reads the lines that follow.
bool parse_first_line(std::string_view line, LeagueBody& b, std::string& why) {
  std::string_view rest = line;
  uint64_t n = 0;
  if (next_word(rest) != "TORVAL" || next_word(rest) != "2") {
    why = "not a league message of format 2";
    return false;
  }
  // The words are taken in this order because each declarator is complete before the next begins;
  // the same calls as arguments of one function would have no fixed order.
  std::string_view league = next_word(rest), kind = next_word(rest), from = next_word(rest), seq = next_word(rest);
  if (!valid_league_name(league)) {
    why = "bad league name";
    return false;
  }
  b.league = std::string(league);
  if (kind == "SCORES") b.kind = BodyKind::scores;
  else if (kind == "STANDINGS") b.kind = BodyKind::standings;
  else if (kind == "MAIL") b.kind = BodyKind::mail;
  else {
    why = "unknown kind";
    return false;
  }
  std::optional<FtnAddress> a = parse_address(from);
  if (!a) {
    why = "bad sender address";
    return false;
  }
  b.from = *a;
  // Sequence numbers start at 1, so 0 is refused, as is any further word after the number.
  if (!number(seq, 1, UINT32_MAX, n) || !rest.empty()) {
    why = "bad sequence number";
    return false;
  }
  b.sequence = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

uint32_t crc32(std::string_view bytes, uint32_t crc) {
  const CrcTables& t = crc_tables();
  // Inverting on entry undoes the inversion of the previous result, so sums chain: crc32(b,
  // crc32(a)) equals the CRC of a followed by b. Empty input returns `crc` unchanged.
  crc = ~crc;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  // Assembles the value byte by byte, so the result depends neither on the machine's byte order
  // nor on the alignment of `bytes`.
  auto le32 = [](const unsigned char* q) {
    return static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 | static_cast<uint32_t>(q[2]) << 16 |
           static_cast<uint32_t>(q[3]) << 24;
  };
  // The running CRC is folded into the first four bytes. The first byte has seven more after it in
  // the step and so uses t[7]; the eighth has none and uses t[0].
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t a = crc ^ le32(p), b = le32(p + 4);
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^
          t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
  }
  // The remaining zero to seven bytes go through the ordinary one-byte step.
  for (; n > 0; ++p, --n) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string clean_name(std::string_view name, size_t max) {
  std::string out;
  append_clean(out, name, max);
  return out;
}

// Unlike clean_name this keeps '|', which has no meaning in a subject or text line. The cut comes
// before the trim, so the result may be shorter than `max`; "Hi" followed by a tab becomes "Hi".
std::string clean_text(std::string_view text, size_t max) {
  std::string out;
  for (unsigned char c : text) {
    if (out.size() >= max) break;
    out += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool valid_league_name(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

std::string body_lines(const LeagueBody& b) {
  std::string text;
  // Only an estimate to avoid repeated growth; the string still grows if a body needs more.
  text.reserve(96 + LEAGUE_LINE_MAX * (b.kind == BodyKind::scores    ? b.scores.size()
                                       : b.kind == BodyKind::mail    ? 5 + b.text.size()
                                                                     : b.boards.size() + b.members.size()));
  text += "TORVAL 2 " + b.league + " " + kind_name(b.kind) + " " + format_address(b.from) + " " + u32(b.sequence);
  text += '\r';
  if (b.kind == BodyKind::scores) {
    // Stops at the same cap that makes parse_line refuse a body, so a longer list is shortened
    // instead of being rejected by the receiver.
    for (size_t i = 0; i < b.scores.size() && i < LEAGUE_SCORES_MAX; ++i) {
      size_t start = text.size();
      text += "S ";
      text += u32(b.scores[i].score);
      append_names(text, start, b.scores[i].board, b.scores[i].handle);
      text += '\r';
    }
    // The caller must have filled in `date`: an empty one gives a D line that parse_line refuses.
    text += "D " + b.date + "\r";
  } else if (b.kind == BodyKind::mail) {
    if (b.relayed_from) text += "O " + format_address(*b.relayed_from) + "\r";
    // `start` is taken anew for each line, because append_names measures the line's length from
    // it. "F" has no blank after it since append_names adds one.
    size_t start = text.size();
    text += "F";
    append_names(text, start, b.from_board, b.from_handle);
    text += '\r';
    start = text.size();
    text += "T " + format_address(b.to);
    append_names(text, start, b.to_board, b.to_handle);
    text += '\r';
    std::string subject = clean_text(b.subject, LEAGUE_SUBJECT_MAX);
    // An empty subject is written as a bare "J" so that no line ends in a blank; the parser reads
    // it back as an empty subject. Empty text lines are treated likewise.
    text += subject.empty() ? "J\r" : "J " + subject + "\r";
    for (size_t i = 0; i < b.text.size() && i < LEAGUE_TEXT_LINES; ++i) {
      std::string t = clean_text(b.text[i], LEAGUE_TEXT_MAX);
      text += t.empty() ? "L\r" : "L " + t + "\r";
    }
  } else {
    for (size_t i = 0; i < b.boards.size() && i < LEAGUE_BOARDS_MAX; ++i) {
      const BoardLine& r = b.boards[i];
      size_t start = text.size();
      text += "B ";
      // The rank comes from the position in the vector, not from r.rank, so `boards` must already
      // be in standing order.
      text += std::to_string(i + 1);
      text += ' ';
      text += u32(r.score);
      text += ' ';
      text += format_address(r.member);
      append_names(text, start, r.board, r.handle);
      text += '\r';
    }
    for (size_t i = 0; i < b.members.size() && i < LEAGUE_MEMBERS_MAX; ++i) {
      std::string prefix = "M " + format_address(b.members[i].address) + " ";
      // What the address leaves of the line; the name is cut to this or to its own cap, whichever
      // is smaller.
      size_t room = LEAGUE_LINE_MAX - prefix.size();
      std::string name = clean_name(b.members[i].bbs_name, std::min(room, LEAGUE_BBS_NAME_MAX));
      if (name.empty()) name = "?";
      text += prefix;
      text += name;
      text += '\r';
    }
  }
  return text;
}

// The authenticator covers `lines` alone, while the CRC goes on over the AUTH line too.
// `lines_crc` must belong to exactly these `lines`, or the receiver finds a bad CRC.
std::string seal_body(std::string_view lines, uint32_t lines_crc, const LeagueKey& key) {
  std::string auth = "AUTH " + authenticate(lines, key) + "\r";
  char end[24];
  std::snprintf(end, sizeof end, "END %08x\r", crc32(auth, lines_crc));
  std::string out;
  out.reserve(lines.size() + auth.size() + 16);
  out.append(lines);
  out += auth;
  out += end;
  return out;
}

std::string write_body(const LeagueBody& b, const LeagueKey& key) {
  std::string lines = body_lines(b);
  return seal_body(lines, crc32(lines), key);
}

// Goes through the bytes once, line by line, keeping the running CRC and a copy of the text. The
// order is first line, the kind's lines, AUTH, END. `b` is reset at the start but filled along the
// way, so after a false return it may hold part of a body and should not be used.
bool parse_body(std::string_view bytes, LeagueBody& b, std::string& why) {
  b = LeagueBody{};
  if (bytes.size() > LEAGUE_MSG_MAX) {
    why = "body larger than " + std::to_string(LEAGUE_MSG_MAX) + " bytes";
    return false;
  }
  uint32_t crc = 0;
  bool first = true, ended = false, authed = false;
  MailStep step = MailStep::start;
  std::string text;  // every text line so far, each with its CR
  size_t lines = 0, at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\r', at);
    // A last line without a CR is still taken as a whole line.
    std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    // A tosser that writes CR LF: the LF belongs to the line end.
    if (end != std::string_view::npos && at < bytes.size() && bytes[at] == '\n') ++at;
    // Must come before the control-byte check, which would refuse the ^A. Skipping here also keeps
    // kludges out of the line count, the CRC and the signed text, and allows them after END. A
    // season line is cut to 200 characters, and a later one replaces an earlier.
    if (!line.empty() && line[0] == '\x01') {  // kludge: routing's, or the league season's
      if (line.substr(1, 14) == "TORVAL-SEASON ") b.season_kludge = std::string(line.substr(1, 200));
      continue;
    }
    for (unsigned char c : line)
      if (c < 32 || c == 127) {
        why = "control byte " + std::to_string(c) + " in the text";
        return false;
      }
    // Empty lines may follow END; anything else but a kludge is refused.
    if (ended) {
      if (!line.empty()) {
        why = "text after END";
        return false;
      }
      continue;
    }
    // A letter's line is "L " and up to 78 characters of text.
    size_t longest = line.substr(0, 2) == "L " ? 2 + LEAGUE_TEXT_MAX : LEAGUE_LINE_MAX;
    if (line.size() > longest) {
      why = "line longer than " + std::to_string(longest) + " characters";
      return false;
    }
    // Counts the first line, AUTH and END as well. A full STANDINGS needs 1 + 100 + 100 + 2 = 203
    // lines, within the limit of 204.
    if (++lines > LEAGUE_BOARDS_MAX + LEAGUE_MEMBERS_MAX + 4) {
      why = "too many lines";
      return false;
    }
    if (line.substr(0, 4) == "END ") {
      if (!authed) {
        why = first ? "END before the first line" : "no AUTH line";
        return false;
      }
      char want[12];
      // At this point `crc` covers every line up to and including AUTH, each with its CR, because
      // the END line never reaches the update at the bottom of the loop. This is the same span
      // seal_body sums.
      std::snprintf(want, sizeof want, "%08x", crc);
      std::string_view got = line.substr(4);
      if (got.size() != 8 || got.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        why = "bad END line";
        return false;
      }
      // `want` is printed in lower case, so the digits received are lowered first and either case
      // matches.
      std::string lower(got);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != want) {
        why = "bad CRC";
        return false;
      }
      ended = true;
      continue;
    }
    // END was dealt with above, so any other line after AUTH stops here.
    if (authed) {
      why = "text after AUTH";
      return false;
    }
    if (!first && line.substr(0, 5) == "AUTH ") {
      std::string_view hex = line.substr(5);
      if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        why = "bad AUTH line";
        return false;
      }
      // Copied before the AUTH line is added to `text`, so it holds exactly the bytes seal_body
      // authenticated. Only the form of the digits is checked here; the comparison with a key is
      // left to the exchange.
      b.signed_text = text;
      b.auth = std::string(hex);
      authed = true;
    } else if (!(first ? parse_first_line(line, b, why) : parse_line(line, b, step, why))) {
      return false;
    }
    first = false;
    // Sums the line with a plain CR whatever ended it, so a body whose line ends became CR LF on
    // the way still matches its CRC and its authenticator.
    crc = crc32(line, crc);
    crc = crc32("\r", crc);
    text.append(line);
    text += '\r';
  }
  // Without this a body cut off between two lines would pass, since the CRC is compared only when
  // END is met.
  if (!ended) {
    why = first ? "empty body" : "no END line";
    return false;
  }
  if (b.kind == BodyKind::scores && b.date.empty()) {
    why = "no date line";
    return false;
  }
  // Relies on MailStep being declared in the order of the lines. A letter with no L lines is
  // accepted.
  if (b.kind == BodyKind::mail && step < MailStep::subject) {
    why = "a letter without its F, T and J lines";
    return false;
  }
  return true;
}
