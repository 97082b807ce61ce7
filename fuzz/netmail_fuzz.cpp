// Stored messages from any bytes, as a tosser could leave them: the header
// decodes within its fields, the route comes only from well-formed kludges,
// and whatever body the parser takes keeps the caps and writes back to a
// body it takes again.
#include <cstdint>
#include <string>

#include "league/body.h"
#include "league/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NetMsg m;
  std::string why;
  if (!decode_msg(bytes, m, why)) return 0;
  if (m.from.size() > 36 || m.to.size() > 36 || m.subject.size() > 72 || m.date.size() > 20) __builtin_trap();
  if (m.body.find('\0') != std::string::npos) __builtin_trap();
  NetMsg again;
  if (!decode_msg(encode_msg(m), again, why) || again.body != m.body || again.attr != m.attr) __builtin_trap();
  FtnAddress dest, orig;
  if (msg_route(m.body, dest, orig) && (dest.zone == 0 || orig.zone == 0)) __builtin_trap();
  LeagueBody b;
  if (!parse_body(m.body, b, why)) return 0;
  if (b.scores.size() > LEAGUE_SCORES_MAX || b.boards.size() > LEAGUE_BOARDS_MAX ||
      b.members.size() > LEAGUE_MEMBERS_MAX)
    __builtin_trap();
  for (const ScoreLine& s : b.scores)
    if (s.board.find('|') != std::string::npos || s.handle.find('|') != std::string::npos) __builtin_trap();
  if (b.text.size() > LEAGUE_TEXT_LINES || b.subject.size() > LEAGUE_SUBJECT_MAX) __builtin_trap();
  for (const std::string& l : b.text)
    if (l.size() > LEAGUE_TEXT_MAX) __builtin_trap();
  LeagueBody b2;
  if (!parse_body(write_body(b, LeagueKey{}), b2, why) || b2.scores != b.scores || b2.boards != b.boards ||
      b2.relayed_from != b.relayed_from || b2.to != b.to)
    __builtin_trap();
  // What the parser took is what the authenticator covered.
  if (!authentic(b2.signed_text, b2.auth, LeagueKey{})) __builtin_trap();
  return 0;
}
