// Leaving the game (main menu Q) and the top-ten list.
// A caller's record that cannot be written at Q is told on screen and
// logged, and the visit ends with error level 1.
#pragma once

#include "records/record.h"
#include "records/usersfile.h"

// Asks to leave; on Y writes plyr, shows the top ten and ends the visit
// with error level 0 (does not return). Any other answer returns.
void q2bbs();
void topten();
// topten, giving the pass of the players file the list was made from.
PlayerScan show_topten();
void toptenrecord(int i);
