// The end of a season: the final standings into the hall of fame, the news
// of the winner, each player's place told at their next visit, and the
// season's bookkeeping moved on. The nightly run ends a season that is due
// through the new game (admin.cpp); a new game started by hand may record
// its standings the same way. Nothing here starts or refuses a game.
#pragma once

#include <ctime>
#include <istream>
#include <ostream>
#include <string>

#include "records/record.h"

// What a new game records of the game it ends.
struct SeasonEnd {
  bool record = false;
  int number = 0;
  int first_day = 0, last_day = 0;  // days since 1970; first 0: unknown
  bool seasons = false;             // seasons are on: their bookkeeping moves on
  int next_first_day = 0;           // the first day of the season after it
  int today = 0;                    // the day it is ended on: the news's day
};

// The season end the nightly run of day `day` is due to make, or one with
// `record` false.
SeasonEnd season_end_due(const dt& day);
// A new game by hand on day `day` that records its standings: the current
// season (seasons on) or the next game's number after the hall's highest.
SeasonEnd season_end_by_hand(const dt& day);

// A new game by hand: asks "Record this game in the hall of fame? [y/N]"
// on `out` and reads the answer from `in` (unless `yes`, which records).
// True, with `end` for local day of `now`, when the game is to be recorded.
bool ask_to_record(bool yes, std::time_t now, std::istream& in, std::ostream& out, SeasonEnd& end);

// After the new game: records the players of `old_users` (the old
// users.dat's bytes) by score, keeps the season's bookkeeping, posts the
// winner to the news and leaves each player their place. Gives the log
// line ("season 3 ended: ..."); a store that fails is told on `err` and in
// the line.
std::string finish_season(const SeasonEnd& end, const std::string& old_users, std::ostream& err);
