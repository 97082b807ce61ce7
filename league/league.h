// The inter-BBS league: the one header the game uses. The league's end of
// FTN netmail (the .msg codec, the SCORES and STANDINGS bodies, league.dat,
// the exchange) lives in league/ and knows nothing of the caller's screen;
// the BBS's own tosser and mailer carry the mail.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "league/body.h"
#include "league/config.h"
#include "league/msg.h"

// The file the league keeps its state in, in the game folder.
extern const char* LEAGUE_FILE;

// One row of the league table, as the game shows it.
struct LeagueRow {
  int rank = 0;
  uint32_t score = 0;
  FtnAddress member;
  std::string board, handle, bbs_name;
};

// The latest standings from league.dat, best first, each row with the name
// of its BBS. False, with the reason, when league.dat cannot be read; a
// missing league.dat gives no rows and true.
bool league_table(const LeagueConfig& c, std::vector<LeagueRow>& rows, std::string& why);

// True when `row` is the board `bbsname`/`sysopname` of this BBS (names as
// a writer cleans and cuts them).
bool league_row_is(const LeagueConfig& c, const LeagueRow& row, const char* bbsname, const char* sysopname);

// What one run of the exchange needs from outside.
struct LeagueRunInput {
  LeagueConfig config;
  // The best boards of this BBS's players file, best first.
  std::vector<ScoreLine> local;
  std::time_t now = 0;
  // Gets one line per message read, refused or written, and per problem.
  std::function<void(const std::string&)> log;
};

// Reads new league netmail addressed to us, takes what it trusts (and
// marks it Recd), moves refused league mail to bad/ in the netmail folder,
// writes what is due (a member's daily SCORES, the hub's STANDINGS after new
// SCORES) and saves league.dat. False, with the reason, only when the
// netmail folder or league.dat cannot be used.
bool league_exchange(const LeagueRunInput& in, std::string& why);
