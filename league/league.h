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
#include "league/season.h"

#include "league/keys.h"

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

// The league season the latest standings told (number 0: none) and the
// last final table kept, from league.dat. False, with the reason, when
// league.dat cannot be read; a missing one gives neither and true.
bool league_seasons(const LeagueConfig& c, LeagueSeason& current, LeagueFinal& last_final, std::string& why);

// True when `row` is the board `bbsname`/`sysopname` of this BBS (names as
// a writer cleans and cuts them).
bool league_row_is(const LeagueConfig& c, const LeagueRow& row, const char* bbsname, const char* sysopname);

// A letter between players of two BBSes of the league.
struct LeagueMail {
  FtnAddress from_bbs;
  std::string from_board, from_handle;
  FtnAddress to_bbs;
  std::string to_board, to_handle;
  std::string subject;
  std::vector<std::string> text;
};

enum class Delivery { delivered, no_such_player, mailbox_full, failed };

// The subjects of the notices a BBS sends back for a letter it could not
// deliver; a notice is never answered with another.
extern const char* const LEAGUE_NO_SUCH_PLAYER;
extern const char* const LEAGUE_MAILBOX_FULL;
// The subject of the notice for a signed letter refused on its way (out of
// its sender's window of sequence numbers, for another BBS, ...).
extern const char* const LEAGUE_LETTER_REFUSED;

// Where the exchange delivers letters for this BBS's players. Unset: no
// mailbox (a letter that arrives is answered as for no such player).
struct LeagueMailbox {
  // Into the mailbox of the player `to_board`/`to_handle` names; `failed`
  // (with the reason) leaves the message for the next run.
  std::function<Delivery(const LeagueMail&, std::string& why)> deliver;
};

// What one run of the exchange needs from outside.
struct LeagueRunInput {
  LeagueConfig config;
  // The best boards of this BBS's players file, best first.
  std::vector<ScoreLine> local;
  std::time_t now = 0;
  // Gets one line per message read, refused or written, and per problem.
  std::function<void(const std::string&)> log;
  LeagueMailbox mail;
  // Given the standings as the run found them and as it left them, after a
  // run that succeeded and found standings (unset: not asked).
  std::function<void(const std::vector<LeagueRow>& before, const std::vector<LeagueRow>& after)> standings_moved;
  // Given the final table of a league season that ended in this run (the
  // hub ended it, or its final standings arrived), once league.dat keeps
  // it (unset: not asked).
  std::function<void(const LeagueFinal&)> season_ended;
};

// Reads new league netmail addressed to us, takes what it trusts (and
// marks it Recd), moves refused league mail to bad/ in the netmail folder,
// writes what is due (a member's daily SCORES, the hub's STANDINGS after new
// SCORES) and saves league.dat. False, with the reason, only when the
// netmail folder or league.dat cannot be used.
bool league_exchange(const LeagueRunInput& in, std::string& why);

// A letter from a player here to a player of another BBS of the league:
// numbered, signed and kept in league.dat's outbox, then written into the
// netmail folder for the tosser (or by the next run, when the folder fails
// now). `from_bbs` is set to this BBS. False, with the reason for the
// player, when the letter cannot go: no league key for the way it takes, a
// BBS that is no member, league.dat unusable.
bool league_post(const LeagueConfig& c, LeagueMail m, std::time_t now, const std::function<void(const std::string&)>& log,
                 std::string& why);

// The hub's `--league-key ADDRESS`: a new key for the listed member (or a
// changed one), stored in league.keys; `hex` is the key, to be shown once.
bool league_make_key(const LeagueConfig& c, const FtnAddress& member, std::string& hex, std::string& why);
// A member's `--league-key HUB`: stores the key the hub's sysop gave.
bool league_enter_key(const LeagueConfig& c, const FtnAddress& hub, std::string_view hex, std::string& why);
// `--league-reset ADDRESS`: forgets the last sequence taken from `a`, so
// the sender's next message is taken whatever its number. `forgotten` is
// the number that was kept (0: none).
bool league_reset(const LeagueConfig& c, const FtnAddress& a, uint32_t& forgotten, std::string& why);
