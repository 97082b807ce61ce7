// The hall of fame's screens: main-menu F (every season that ended, the
// newest first, each with its top ten, paged; no actions), the sysop menu's
// list of every row with deletion (logged), and the welcome's line about
// the season. Names come from players and other BBSes and are shown as
// they stand, never expanded. With the store out of order F says so.
#pragma once

#include <vector>

#include "world/gamedb.h"

// Main-menu F.
void hall_of_fame_screen();
// The welcome's line about this BBS's season on day `today` (days since
// 1970): the days left, the last week's warning; nothing without seasons.
void season_welcome(int today);
// The sysop menu's H: every row of the hall, 15 a page; D deletes one.
void sysop_hall_of_fame();
// The rows of the hall grouped by season (league, number and last day), in
// the order hall_of_fame gives them.
std::vector<std::vector<HallEntry>> hall_seasons(const std::vector<HallEntry>& rows);
