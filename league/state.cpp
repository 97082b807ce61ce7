// league.dat's codec.
#include "league/state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The state's own lines reuse the bodies' line forms, so one parser (with
// its caps and name checks) reads both.
bool parse_lines_as(BodyKind kind, const std::string& league, const std::string& lines, LeagueBody& b,
                    std::string& why) {
  // Only the kind and the league matter here; the other fields are fixed values that give the
  // parser a complete first line.
  LeagueBody head;
  head.kind = kind;
  head.league = league;
  head.from = FtnAddress{1, 0, 0, 0};
  head.sequence = 1;
  head.date = "2000-01-01";
  std::string text = body_lines(head);
  text.resize(text.find('\r') + 1);  // the first line only
  text += lines;
  // This date ends up in b.date, so decode_state takes only the scores from the result and keeps
  // the date of the C line.
  if (kind == BodyKind::scores) text += "D 2000-01-01\r";
  // The parser wants an authenticator's place; nobody checks this one.
  std::string whole = text + "AUTH " + std::string(64, '0') + "\r";
  char end[24];
  // The checksum covers everything before the END line, the AUTH line included, so it has to be
  // computed last.
  std::snprintf(end, sizeof end, "END %08x\r", crc32(whole));
  return parse_body(whole + end, b, why);
}

bool number(std::string_view s, uint32_t& out) {
  // UINT32_MAX has ten digits, so a longer string cannot fit, and ten digits never overflow the
  // 64-bit sum. `out` is left alone on failure.
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// The lines of a written body from `at` on while they start with `tag`,
// each ending with LF as league.dat's lines do; `at` moves past them.
void append_lines(std::string& out, std::string& body, size_t& at, std::string_view tag) {
  // The CRs are replaced in `body` itself, but only in the lines passed over, so a second call
  // with the next tag still finds its own lines ending with CR.
  size_t from = at;
  while (at < body.size() && body.compare(at, tag.size(), tag) == 0) at = body.find('\r', at) + 1;
  std::replace(body.begin() + static_cast<std::ptrdiff_t>(from), body.begin() + static_cast<std::ptrdiff_t>(at), '\r',
               '\n');
  out.append(body, from, at - from);
}

}  // namespace

// The order of lines matters to decode_state: S lines belong to the C line before them, q lines to
// the Q line before them. Fields that are empty or 0 get no line and come back as their defaults.
std::string encode_state(const LeagueState& s) {
  std::string out = "TORVAL-LEAGUE 1 " + s.league + "\n";
  out.reserve(64 * 1024 + s.members.size() * (20 + LEAGUE_SCORES_MAX * 64));
  out += "N " + std::to_string(s.next_sequence) + "\n";
  if (!s.scores_sent.empty()) out += "D " + s.scores_sent + "\n";
  for (const SenderMark& t : s.taken) {
    char window[24];
    std::snprintf(window, sizeof window, "%016llx", static_cast<unsigned long long>(t.seen));
    out += "T " + format_address(t.address) + " " + std::to_string(t.sequence) + " " + window + " " +
           std::to_string(t.newest_table) + "\n";
  }
  // The S, B and M lines as a body carries them, so that one writer cleans
  // and cuts the names for both.
  LeagueBody b;
  b.kind = BodyKind::scores;
  b.league = s.league;
  b.sequence = 1;
  for (const MemberScores& m : s.members) {
    b.from = m.address;
    b.scores = m.scores;
    b.date = m.date;
    out += "C " + format_address(m.address) + " " + m.date + "\n";
    // The S lines of the body, as they travel (no key: nothing is sent).
    std::string body = body_lines(b);
    // Skips the body's own first line, which decode_state makes anew through parse_lines_as.
    size_t at = body.find('\r') + 1;
    append_lines(out, body, at, "S ");
  }
  LeagueBody st;
  st.kind = BodyKind::standings;
  st.league = s.league;
  st.from = FtnAddress{1, 0, 0, 0};
  st.sequence = 1;
  st.boards = s.boards;
  st.members = s.bbses;
  std::string body = body_lines(st);
  size_t at = body.find('\r') + 1;
  // B before M, as `at` only moves forward and stops at the first line with another tag.
  append_lines(out, body, at, "B ");
  append_lines(out, body, at, "M ");
  if (!s.season_seen.empty()) out += "Y " + s.season_seen + "\n";
  if (s.season_ended > 0) out += "E " + std::to_string(s.season_ended) + "\n";
  if (s.final_sequence > 0) out += "Z " + std::to_string(s.final_sequence) + "\n";
  auto season_line = [](const char* tag, const LeagueSeason& x) {
    return std::string(tag) + " " + std::to_string(x.number) + " " + x.first + " " + x.end +
           (x.final ? " FINAL" : " OPEN") + "\n";
  };
  if (s.season.number > 0) out += season_line("P", s.season);
  if (s.final.season.number > 0) {
    out += season_line("F", s.final.season);
    // The final table as standings' lines, tagged G and H instead of B and M.
    LeagueBody fin = st;
    // The copy keeps the kind, league and sequence of `st`; only the two tables are replaced.
    fin.boards = s.final.boards;
    fin.members = s.final.bbses;
    std::string lines = body_lines(fin), part;
    size_t from = lines.find('\r') + 1;
    append_lines(part, lines, from, "B ");
    append_lines(part, lines, from, "M ");
    // Each line in `part` ends with LF, so the step past the last one lands on part.size() and
    // ends the loop.
    for (size_t i = 0; i < part.size(); i = part.find('\n', i) + 1) part[i] = part[i] == 'B' ? 'G' : 'H';
    out += part;
  }
  // Messages numbered but not yet in the netmail folder; a letter's lines
  // as they will travel.
  for (const PendingMsg& p : s.outbox) {
    const char* kind = p.kind == BodyKind::scores ? "SCORES" : p.kind == BodyKind::standings ? "STANDINGS" : "MAIL";
    out += "Q " + format_address(p.to) + " " + kind + " " + std::to_string(p.sequence) + "\n";
    for (size_t from = 0; from < p.body.size();) {
      size_t end = p.body.find('\r', from);
      // A last line without a CR is still written; decode_state gives it one when it reads the
      // line back.
      if (end == std::string::npos) end = p.body.size();
      out += "q " + p.body.substr(from, end - from) + "\n";
      from = end + 1;
    }
  }
  return out;
}

// Works in two passes: the loop reads the simple lines and gathers the table lines with CR
// endings, then parse_lines_as reads each gathered table as a body. After a failure `s` may be
// partly filled and must not be used.
bool decode_state(std::string_view bytes, LeagueState& s, std::string& why) {
  s = LeagueState{};
  int line_no = 0;
  std::string standings_lines, final_lines;
  std::vector<std::string> score_lines;  // per member, in order
  auto fail = [&](const std::string& what) {
    why = "line " + std::to_string(line_no) + ": " + what;
    return false;
  };
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    // Blank lines count too, so the number in a message matches the file. It also means that the
    // header has to be on the very first line.
    ++line_no;
    if (line.empty()) continue;
    std::string_view rest = line;
    std::string_view tag = next_word(rest);
    if (line_no == 1) {
      if (tag != "TORVAL-LEAGUE" || next_word(rest) != "1" || !valid_league_name(rest))
        return fail("not a league.dat of this version");
      s.league = std::string(rest);
      continue;
    }
    if (tag == "N") {
      if (!number(rest, s.next_sequence) || s.next_sequence == 0) return fail("bad sequence");
    } else if (tag == "D") {
      s.scores_sent = std::string(rest.substr(0, 10));
    } else if (tag == "T") {
      std::optional<FtnAddress> a = parse_address(next_word(rest));
      uint32_t seq = 0;
      if (!a || !number(next_word(rest), seq)) return fail("bad sender line");
      // A line of an older version holds the highest number only: every
      // number below it counts as taken, as it did then.
      SenderMark t{*a, seq, ~uint64_t{0}, seq};
      if (!rest.empty()) {
        std::string_view window = next_word(rest);
        char* end = nullptr;
        std::string w(window);
        t.seen = std::strtoull(w.c_str(), &end, 16);
        // `*end` is not NUL when something other than hex digits follows. A newest table above the
        // highest sequence contradicts itself, since a table taken is also a sequence taken.
        if (w.empty() || w.size() > 16 || *end || !number(rest, t.newest_table) || t.newest_table > seq)
          return fail("bad sender line");
      }
      // A later line for the same address replaces the earlier one, because mark_of stops at the
      // first match.
      std::erase_if(s.taken, [&](const SenderMark& m) { return m.address == *a; });
      s.taken.push_back(t);
    } else if (tag == "C") {
      std::optional<FtnAddress> a = parse_address(next_word(rest));
      if (!a || s.members.size() >= LEAGUE_MEMBERS_MAX) return fail("bad member line");
      s.members.push_back({*a, std::string(rest.substr(0, 10)), {}});
      // Grows in step with s.members, so that index i means the same member in both after the
      // loop.
      score_lines.emplace_back();
    } else if (tag == "S") {
      if (score_lines.empty()) return fail("scores before a member line");
      score_lines.back().append(line).push_back('\r');
    } else if (tag == "B" || tag == "M") {
      standings_lines.append(line).push_back('\r');
    } else if (tag == "Y") {
      if (league_day(rest) < 0) return fail("bad season day");
      s.season_seen = std::string(rest);
    } else if (tag == "E" || tag == "Z") {
      uint32_t n = 0;
      if (!number(rest, n)) return fail("bad season number");
      if (tag == "E")
        s.season_ended = static_cast<int>(std::min<uint32_t>(n, 1000000));
      else
        s.final_sequence = n;
    } else if (tag == "P" || tag == "F") {
      LeagueSeason& x = tag == "P" ? s.season : s.final.season;
      uint32_t n = 0;
      // Read ahead of the big test because the words must be taken in order, whichever of them
      // turns out bad. What stays in `rest` is the flag.
      bool numbered = number(next_word(rest), n);
      std::string_view first = next_word(rest);
      std::string_view end = next_word(rest);
      if (!numbered || n == 0 || n > 1000000 || league_day(first) < 0 || league_day(end) < 0 ||
          (rest != "OPEN" && rest != "FINAL"))
        return fail("bad season line");
      x = {static_cast<int>(n), std::string(first), std::string(end), rest == "FINAL"};
    } else if (tag == "G" || tag == "H") {
      // Undoes the tags encode_state gave the final table, as the body parser knows only B and M.
      final_lines.append(tag == "G" ? "B" : "M").append(line.substr(1)).push_back('\r');
    } else if (tag == "Q") {
      std::optional<FtnAddress> a = parse_address(next_word(rest));
      std::string_view kind = next_word(rest);
      PendingMsg p;
      // An unknown word falls to mail here and is refused below, where mail must be spelled MAIL.
      p.kind = kind == "SCORES" ? BodyKind::scores : kind == "STANDINGS" ? BodyKind::standings : BodyKind::mail;
      if (!a || (p.kind == BodyKind::mail && kind != "MAIL") || !number(rest, p.sequence) || p.sequence == 0 ||
          s.outbox.size() >= LEAGUE_OUTBOX_MAX)
        return fail("bad pending message");
      p.to = *a;
      s.outbox.push_back(std::move(p));
    } else if (tag == "q") {
      // Only a letter keeps its text; a waiting SCORES or STANDINGS has no q lines.
      if (s.outbox.empty() || s.outbox.back().kind != BodyKind::mail || rest.size() > 2 + LEAGUE_TEXT_MAX)
        return fail("bad pending line");
      // Unsigned, so that bytes from 128 up pass instead of counting as negative and below 32.
      for (unsigned char c : rest)
        if (c < 32 || c == 127) return fail("bad pending line");
      s.outbox.back().body += std::string(rest) + "\r";
    } else {
      return fail("unknown line");
    }
  }
  // A file of blank lines has a line count but no league, hence both tests.
  if (line_no == 0 || s.league.empty()) return fail("empty");
  for (size_t i = 0; i < s.members.size(); ++i) {
    LeagueBody b;
    // Runs for a member without S lines too. `why` gets the parser's reason first and then the
    // member's address in front, as line numbers are of no use here.
    if (!parse_lines_as(BodyKind::scores, s.league, score_lines[i], b, why)) {
      why = "scores of " + format_address(s.members[i].address) + ": " + why;
      return false;
    }
    s.members[i].scores = std::move(b.scores);
  }
  LeagueBody b;
  if (!parse_lines_as(BodyKind::standings, s.league, standings_lines, b, why)) {
    why = "standings: " + why;
    return false;
  }
  s.boards = std::move(b.boards);
  s.bbses = std::move(b.members);
  // Without G or H lines the final tables stay empty, even when an F line named a season.
  if (!final_lines.empty()) {
    LeagueBody f;
    if (!parse_lines_as(BodyKind::standings, s.league, final_lines, f, why)) {
      why = "final table: " + why;
      return false;
    }
    s.final.boards = std::move(f.boards);
    s.final.bbses = std::move(f.members);
  }
  return true;
}

namespace {

// The one mark a sender has (decode_state and mark_taken keep no second).
const SenderMark* mark_of(const LeagueState& s, const FtnAddress& a) {
  for (const SenderMark& t : s.taken)
    if (t.address == a) return &t;
  return nullptr;
}

SenderMark* mark_of(LeagueState& s, const FtnAddress& a) {
  // as_const picks the overload above; without it this one would call itself. Dropping const is
  // sound because `s` came in as non-const.
  return const_cast<SenderMark*>(mark_of(std::as_const(s), a));
}

}  // namespace

uint32_t last_taken(const LeagueState& s, const FtnAddress& a) {
  const SenderMark* t = mark_of(s, a);
  return t ? t->sequence : 0;
}

// Records without judging, so ask sequence_refusal first. A new sender starts from highest 0 and
// goes through the same branch as a higher number.
void mark_taken(LeagueState& s, const FtnAddress& a, uint32_t sequence, bool table) {
  SenderMark* t = mark_of(s, a);
  if (!t) {
    s.taken.push_back({a, 0, 0, 0});
    t = &s.taken.back();
  }
  if (sequence > t->sequence) {
    uint32_t shift = sequence - t->sequence;
    // Bits are counted from the highest number, so a new highest moves them all. With highest 10
    // and 9 taken (bit 0), taking 13 shifts by 3 and puts 9 at bit 3. A shift of 64 or more is
    // undefined for a 64-bit value, so it gives 0 here.
    uint64_t moved = shift >= LEAGUE_SEQUENCE_WINDOW ? 0 : t->seen << shift;
    // The old highest is now below the new one, `shift` places down.
    if (t->sequence > 0 && shift <= LEAGUE_SEQUENCE_WINDOW) moved |= uint64_t{1} << (shift - 1);
    t->seen = moved;
    t->sequence = sequence;
  } else if (sequence < t->sequence && t->sequence - 1 - sequence < LEAGUE_SEQUENCE_WINDOW) {
    // A late number fills its gap: with highest 13, number 11 sets bit 1. The highest itself does
    // not change.
    t->seen |= uint64_t{1} << (t->sequence - 1 - sequence);
  }
  // The larger of the two, so noting an older number cannot lower the mark.
  if (table) t->newest_table = std::max(t->newest_table, sequence);
}

// Changes nothing in the state; once the message is accepted, mark_taken has to be called or the
// same number would pass again.
std::string sequence_refusal(const LeagueState& s, const FtnAddress& a, uint32_t sequence, bool table,
                             bool* replay) {
  if (replay) *replay = false;
  const SenderMark* t = mark_of(s, a);
  uint32_t last = t ? t->sequence : 0;
  if (sequence > last) {
    // A sender with nothing taken yet may start at any number above 0; the limit on jumps holds
    // from the second message on.
    if (last > 0 && sequence - last > LEAGUE_SEQUENCE_STEP)
      return "sequence " + std::to_string(sequence) + " jumps more than " + std::to_string(LEAGUE_SEQUENCE_STEP) +
             " past " + std::to_string(last);
  } else {
    uint32_t below = last - sequence;  // 0: the highest itself
    // `t` is null only when `last` is 0, and then only sequence 0 gets here, with `below` 0, so
    // `t` is never read as null. With highest 13, number 11 is 2 below and tested at bit 1, the
    // place where mark_taken puts it.
    bool taken = below == 0 || (below <= LEAGUE_SEQUENCE_WINDOW && (t->seen >> (below - 1) & 1));
    if (taken) {
      if (replay) *replay = true;
      return "sequence " + std::to_string(sequence) + " taken already";
    }
    if (below > LEAGUE_SEQUENCE_WINDOW)
      return "old sequence " + std::to_string(sequence) + " (last taken " + std::to_string(last) + ", more than " +
             std::to_string(LEAGUE_SEQUENCE_WINDOW) + " before)";
  }
  // Reached by numbers that are new in themselves. If 13 was a table and 12 comes late, 12 passes
  // as a letter but not as a table. `replay` stays false, as 12 was never taken.
  if (table && t && sequence <= t->newest_table)
    return "older than the one taken (" + std::to_string(t->newest_table) + ")";
  return "";
}
