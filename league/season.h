// The league's season: a race of `league-season-days` days that the hub
// keeps (torval.cfg's league-season-days and league-season-start, or the
// day the hub first saw them) and tells every member with its STANDINGS, so
// that all of them count down to one end; the last STANDINGS of a season
// are marked final and every BBS keeps that table.
//
// The season travels in a kludge line of the STANDINGS message,
//   ^ATORVAL-SEASON <number> <first yyyy-mm-dd> <end yyyy-mm-dd> OPEN|FINAL <64 hex>
// whose authenticator, under the pair's key, covers the line's words, a CR
// and every text line that the body's AUTH covers. A reader of an older
// release skips kludge lines, so it takes the STANDINGS as before and
// knows nothing of seasons; a line that fails its check is ignored (and
// logged) and the STANDINGS are taken all the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/body.h"
#include "league/keys.h"

struct LeagueSeason {
  int number = 0;     // 0: no season
  std::string first;  // its first day, yyyy-mm-dd
  std::string end;    // the day after its last
  bool final = false;
  bool operator==(const LeagueSeason&) const = default;
};

// The final table of the last season that ended, as the hub sent it.
struct LeagueFinal {
  LeagueSeason season;
  std::vector<BoardLine> boards;  // its top ten
  std::vector<MemberLine> bbses;  // the BBSes they name
};

// At most this many boards make a final table.
constexpr size_t LEAGUE_FINAL_MAX = 10;

// The kludge line (without ^A and CR) for `s`, signed over `lines`.
std::string season_kludge(const LeagueSeason& s, std::string_view lines, const LeagueKey& key);
// Reads a kludge line's words (after "^A"); false with the reason for a
// malformed one. `signed_part` gets what the authenticator covers before
// the CR and the lines, `auth` its hex digits.
bool parse_season_kludge(std::string_view kludge, LeagueSeason& s, std::string& signed_part,
                         std::string& auth, std::string& why);

// Days since 1970 of yyyy-mm-dd, -1 when it is no date; and back.
int league_day(std::string_view iso);
std::string league_iso(int day);
