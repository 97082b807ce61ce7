// The game's state for one visit: the caller's record, the scratch record,
// the counts loaded at start-up, the clock of the running game, and the text
// parameters that substitution codes read. One caller per process, so these
// are plain globals, as every part of the game expects.
// Nothing here fails.
#pragma once

#include <cstdint>

#include "records/record.h"

extern tUserRecord plyr;  // the caller
extern tUserRecord othr;  // scratch record of another player
extern int16_t plyrcnt;   // records in the players file
extern int16_t livecnt;   // of them the players: records not deleted
extern dt today;

extern int16_t CONFIG_ACTIONS_PER_DAY;
extern int16_t actcount;
extern int16_t vtxtcount;
extern int16_t msgsrcount;
extern int16_t vlcnt;

// The running game's clock (not stored).
extern int16_t virusscan;
extern int16_t chatstat;
extern int16_t subscribe_arrive;

// Text parameters: set just before showing a text whose codes read them.
extern int16_t inum;
extern int16_t inum2;
extern char LG;
extern char TS[81];
extern float TFloat;
extern int32_t TLong;

// Today's date from the system clock (local time).
void finddate(dt* tday);
// Tests fix the date finddate gives (a day number, days since 1970); a
// negative one gives the system's date again. reset_globals clears it.
void set_game_day_for_tests(int day);

// Sets TS from `s`, cut to its 80 characters.
void set_TS(const char* s);

// Puts every global back to its start value (tests).
void reset_globals();
