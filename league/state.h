// league.dat: what a BBS keeps of its league between runs. Text lines, so
// a sysop can read it; written through a temporary file and a rename.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/body.h"
#include "league/msg.h"
#include "league/season.h"

// What was taken from one sender. Netmail does not keep order: a letter
// may come after a STANDINGS numbered later. So a sequence below the
// highest is still taken once, within a window of the 64 numbers below it
// (`seen`: bit k set when highest-1-k was taken); a replay, or one older
// than the window, is refused. A SCORES or STANDINGS older than the newest
// one taken (`newest_table`) is refused too: it would put older standings
// in place of newer ones.
struct SenderMark {
  FtnAddress address;
  uint32_t sequence = 0;      // the highest taken from that address
  uint64_t seen = 0;          // the window below it
  uint32_t newest_table = 0;  // the highest SCORES or STANDINGS taken
};
constexpr uint32_t LEAGUE_SEQUENCE_WINDOW = 64;

struct MemberScores {
  FtnAddress address;
  std::string date;  // as the SCORES said
  std::vector<ScoreLine> scores;
};

// A message numbered but not yet in the netmail folder (the folder refused
// it, the disk was full): the next run writes it first. SCORES and
// STANDINGS are written afresh from what is latest when they go; a letter
// is kept as it will travel.
struct PendingMsg {
  FtnAddress to;
  BodyKind kind = BodyKind::scores;
  uint32_t sequence = 0;
  std::string body;  // MAIL: the signed body, its lines ending with CR
};
// At most this many wait; past it a run takes no more letters to pass on.
constexpr size_t LEAGUE_OUTBOX_MAX = 2000;

struct LeagueState {
  std::string league;
  uint32_t next_sequence = 1;          // of the next message we write
  std::string scores_sent;             // a member: date of its last SCORES
  std::vector<SenderMark> taken;
  std::vector<MemberScores> members;   // the hub: each member's latest SCORES
  std::vector<BoardLine> boards;       // the latest standings
  std::vector<MemberLine> bbses;       // and the BBSes they name
  std::vector<PendingMsg> outbox;      // in the order they go out
  // League seasons. The hub: the day it first saw them (without a start
  // of torval.cfg's), the last season it ended, the round that carries
  // that season's final table. Everyone: the season the latest standings
  // told, and the last final table.
  std::string season_seen;
  int season_ended = 0;
  uint32_t final_sequence = 0;
  LeagueSeason season;
  LeagueFinal final;
};

std::string encode_state(const LeagueState& s);
// False, with the line, for a file this code did not write.
bool decode_state(std::string_view bytes, LeagueState& s, std::string& why);

// The highest sequence taken from `a`, 0 when none was.
uint32_t last_taken(const LeagueState& s, const FtnAddress& a);
// Notes `sequence` (of a SCORES or STANDINGS when `table`) as taken.
void mark_taken(LeagueState& s, const FtnAddress& a, uint32_t sequence, bool table = false);
// Why a message numbered `sequence` from `a` is not to be taken (a replay,
// older than the window, a jump of more than LEAGUE_SEQUENCE_STEP, older
// standings than those taken), or "" when it is. `replay` tells a number
// taken already (no notice answers it: the letter was delivered).
std::string sequence_refusal(const LeagueState& s, const FtnAddress& a, uint32_t sequence, bool table,
                             bool* replay = nullptr);
