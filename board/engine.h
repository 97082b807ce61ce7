// The engine of moves: what a move costs, the game clock, the board's life
// between prompts, the fifteen numbered changes every event goes through,
// the score, and the board report.
// Pure rules on the caller's record; nothing here touches a file or fails.
#pragma once

#include <cstdint>

// The board's counts are ints, 16 bits wide, and so are their sums and
// products: every module works such a figure out through this one helper,
// so a figure never has two values in one visit.
inline int16_t i16(int32_t v) { return static_cast<int16_t>(v); }

// Charges a command: one draw on the staff's pool while it holds work,
// else `numacts` of the player's own actions.
void UseActions(int numacts);
// One tick of the game clock (skill level, mail, virus/chat/subscription
// countdowns).
void advance();
// Runs before every main-menu prompt: lines, overload, chat, income.
void status();
// Change `idx` (0..14) with `val`; `opflag` non-zero shows its text.
void act_change(int idx, int val, int opflag);
void upskore(int sk);
void downskore(int sk);
// The report of the board in othr (the own board when othr.plyrnum is
// plyr.plyrnum; another player's costs plyr 1 in funds).
void report();
void not_enough();
