// Money as torval.log writes it: whole dollars with the sign in front of
// the "$" ("-$130"), and one wording for a change of the caller's money,
// so that every line that moves money reads the same and a sysop can grep
// "money " to follow a player's funds. Nothing here fails.
#pragma once

#include <string>

// "$1234", "-$130"; a value beyond what a long holds shows its end.
std::string money_text(float funds);
// "money $1000 -> $870".
std::string money_change(float before, float after);
// One line in torval.log when the caller's money moved since `before`:
// "money: <what> by 'Real Name' (board 'Board'): money $1000 -> $870".
// Nothing when plyr.funds still equals `before`.
void log_money(const std::string& what, float before);
