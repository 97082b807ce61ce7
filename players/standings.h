// The game's side of the inter-BBS league: main-menu N's league table and
// `torval --league`, the run the BBS's event starts after mail is tossed.
// Without a league, or with league files that cannot be read, N shows a
// notice instead of the table; the run logs what it could not do and gives
// its exit code.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "league/league.h"
#include "league/msg.h"
#include "world/gamedb.h"

// True when torval.cfg in the game folder sets a league.
bool league_configured();

// Main-menu N with a league set: the league table, the caller's board
// marked, names from other BBSes shown as they stand. Spends nothing;
// league settings, league.keys or league.dat that cannot be used show
// "not set up right" (1150) and are logged.
void league_standings();

// `torval --league`: the exchange, with this BBS's best boards read from
// users.dat (never written). Each log line goes to torval.log and `out`.
// 0 on success, 1 when torval.cfg, the netmail folder or league.dat cannot
// be used.
int run_league(std::ostream& out);

// After a run brought new standings: every board of this BBS whose place
// moved from `before` to `after` makes the news, and its player is told at
// the next visit. Boards new to the table, or gone from it, are not told.
void tell_league_moves(const LeagueConfig& c, const std::vector<LeagueRow>& before,
                       const std::vector<LeagueRow>& after);

// `torval --league-key ADDRESS`: on the hub, makes (or changes) the key of
// the listed member and prints it once to `out`; on a member, reads the
// hub's key (64 hex digits, one line) from `in` and stores it. The key
// never goes to the log. 0 on success, 1 otherwise (the reason logged).
int run_league_key(const char* address, std::istream& in, std::ostream& out);

// `torval --league-reset ADDRESS`: forgets the last sequence taken from
// that sender (logged with the number forgotten), so it can rejoin after
// losing its league.dat. 0 on success, 1 otherwise.
int run_league_reset(const char* address, std::ostream& out);

// A player of another BBS of the league, as a letter addresses them.
struct LeaguePlayer {
  FtnAddress bbs;
  std::string board, handle;
};

// With a league set: the player of another BBS that `typed` names, either
// "handle@BBS name" (the BBS as the standings name it, letter case
// ignored) or a board of the standings that is not this BBS's. False when
// it names none; `no_bbs` tells a "@" whose BBS is not in the league.
bool league_player(const std::string& typed, LeaguePlayer& who, bool& no_bbs);

// The player of another BBS who wrote `from` (a letter the league brought:
// its `bbs` starts with the BBS's address); false for a sender of this BBS.
bool league_sender(const MailSender& from, LeaguePlayer& who);

// Sends a letter from the caller (plyr) to `to` through the league; false
// when it cannot go now, the reason logged.
bool league_letter(const LeaguePlayer& to, const std::string& subject, const std::vector<std::string>& body);
