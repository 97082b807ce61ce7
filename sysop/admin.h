// The sysop's command-line tools, run from a shell or the BBS's event
// scheduler instead of a visit: `torval --init DIR` (a new game folder),
// `torval --maintenance` (the nightly event) and `torval --new-game`.
// Each tells the sysop's terminal what it did and returns the exit code;
// nothing here reaches a caller.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>

#include "records/record.h"

// Where the shipped game files are: beside an installed binary
// (<prefix>/share/torval), the source tree's data/ for a binary still in
// its build folder, or the folder the build was configured to install to.
struct GameFiles {
  std::string data;   // empty when none of them holds text.dat
  std::string guide;  // the sysop's guide, SYSOP.md, when found
};
GameFiles find_game_files();

// Lays out a game folder in `dir` (made when missing) from `data`: copies
// every shipped file that `dir` does not hold yet, writes a commented
// torval.cfg when there is none, and prints the next steps. Never replaces
// a file that is there (an edited text.dat, users.dat, torval.cfg). 0 when
// every file is in place; 1 when a file could not be copied or written (the
// others are still copied), or when `data` is empty.
int run_init(const std::string& dir, const GameFiles& files, const std::string& program, std::ostream& out,
             std::ostream& err);

// The commented torval.cfg that --init writes.
std::string config_template();

// The nightly event, in the current folder. With a player online (a node
// mark in users.lck) it does nothing but say so. Otherwise: marks players
// whose last day of play is `purge_days` or more days before `day` as deleted (0:
// never; a player online is never purged), packs users.dat when it holds a
// deleted record, writes the bulletins, and logs one line. Nobody's day is
// rolled over. 0 unless a file could not be handled (then 1, with the file
// and the reason on `err`).
// Then keeps `news_days` days of the board's news and deletes netmail
// older than `mail_days` days (0: none); a store out of order is skipped
// (and logged by the store).
int run_maintenance(int purge_days, const dt& day, std::ostream& out, std::ostream& err, int news_days = 14,
                    int mail_days = 60);
// Tests pause the purge here: called with the slot of each player found
// idle, before the slot is marked and the record read again. Null
// otherwise.
extern void (*purge_seam)(int slot);

// Days from `from` to `to`; false when either is no calendar date.
bool days_between(int from_yr, int from_mn, int from_dy, int to_yr, int to_mn, int to_dy, long& days);

// Starts a new game in the current folder: asks on `in` unless `yes`,
// refuses while a player is online, copies users.dat to
// users-YYYYMMDD-HHMMSS.dat of local time `now` (never over an existing file), puts an empty
// users.dat in its place, writes the bulletins and logs it. 0 when the new
// game is started; 1 when refused, declined or a file could not be
// handled (users.dat is then unchanged).
// Before it, the sysop is asked "Record this game in the hall of fame?"
// (`yes` records); `season`, from the nightly run, records without
// asking. After it, the recorded game's players are in the hall of fame
// (sysop/season.h).
struct SeasonEnd;
int run_new_game(bool yes, std::time_t now, std::istream& in, std::ostream& out, std::ostream& err,
                 const SeasonEnd* season = nullptr);

// The entry of the tools from main: `argv` holds --init DIR, --maintenance
// or --new-game (with --yes); the kit's options and torval.cfg apply
// (purge-days, log-max-kb, node). Returns the exit code.
int run_tool(int argc, char** argv);
// Whether argv asks for one of the tools.
bool tool_requested(int argc, char** argv);
