// The game's side of the inter-BBS league: main-menu N's league table and
// `torval --league`, the run the BBS's event starts after mail is tossed.
// Without a league, or with league files that cannot be read, N shows a
// notice instead of the table; the run logs what it could not do and gives
// its exit code.
#pragma once

#include <ostream>

// True when torval.cfg in the game folder sets a league.
bool league_configured();

// Main-menu N with a league set: the league table, the caller's board
// marked. Spends nothing; a league.dat that cannot be read shows the
// no-standings line and is logged.
void league_standings();

// `torval --league`: the exchange, with this BBS's best boards read from
// users.dat (never written). Each log line goes to torval.log and `out`.
// 0 on success, 1 when torval.cfg, the netmail folder or league.dat cannot
// be used.
int run_league(std::ostream& out);
