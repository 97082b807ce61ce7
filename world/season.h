// This BBS's seasons: a race of `season-days` days (torval.cfg) that ends
// with a new game and a line in the hall of fame. The schedule is fixed by
// its first day (`season-start`, or the day seasons were first seen, kept
// in torval.db): season k runs from start + (k-1)*days to the day before
// start + k*days. A season ended early by hand lets the next one run to its
// own end on that schedule. Without seasons (0 days) nothing here shows.
#pragma once

#include <string>

// iso_day and day_of_iso, the dates of torval.cfg and of the screens.
#include "door/cmdline.h"

struct Season {
  bool on = false;     // season-days above 0 (and the store usable)
  bool begun = false;  // today is on or after the first season's first day
  int number = 0;      // the season being played
  int first_day = 0;   // its first day (days since 1970)
  int end_day = 0;     // the day after its last: the nightly run ends it then
  int days_left = 0;   // end_day - today; 0 or less: its end is overdue
  int due_number = 0;  // when ending it now: the number it is recorded as
};

// The season on day `today` (days since 1970), by torval.cfg's settings
// and the store's bookkeeping; the first look with seasons on keeps
// today as the day they were first seen (unless season-start is given).
Season season_on(int today);
