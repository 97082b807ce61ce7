// The news the standings make by themselves, so that a quiet day still has
// some: a board entering or leaving the top ten and every move within it,
// a new best score of the BBS, a board's milestones (users and score, passed
// during a visit of its own; at most one item a board a day, a second one
// that day is not told); and the day's callers, for D's digest of
// yesterday.
//
// What was last seen lives in the store (world/gamedb.h), so that a move is
// told once, whichever node sees it first. Nothing here fails: with the
// store out of order nothing is written or told (the store logs why).
#pragma once

#include "records/usersfile.h"

// Compares the boards of `pass` with the standings the news last saw and
// posts what changed, and the milestone the caller's board has passed
// since visit_begins. The first look of all only remembers.
void news_of_the_standings(const PlayerScan& pass);
// The caller's visit begins: it counts among today's callers, and the
// board's users and score now are what its milestones are measured from.
void visit_begins();
// Counts the caller's score now for the digest (the day's first call keeps
// the score the day began with).
void count_visit();
// D's first line: yesterday's callers and the board whose score rose most.
void show_digest();

// The milestones that make news.
inline constexpr int USER_MILESTONES[] = {50, 100, 250, 500, 1000};
inline constexpr long SCORE_MILESTONES[] = {100, 250, 500, 1000, 2500};
