// Leaving the game (main menu Q) and the top-ten list.
#pragma once

// Asks to leave; on Y writes plyr, shows the top ten and ends the visit
// with error level 0 (does not return). Any other answer returns.
void q2bbs();
void topten();
void toptenrecord(int i);
