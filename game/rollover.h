// The welcome report at every start-up, the periodic phone bill, and the
// daily roll-over on the first visit of a calendar day.
// Nothing here fails: a record that cannot be written keeps its changes in
// the caller's copy for the next save.
#pragma once

#include <string_view>

#include "records/record.h"

// Days since plyr.laston (into inum); shows "0800" when more than 1.
void get_time_diff();
// The second half of start-up: report, bill, roll-over, chat countdown.
void welcome_report();
