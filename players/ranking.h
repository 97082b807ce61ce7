// Ranking by score, the list of boards, the load on the caller's lines,
// the board search, and unique board names and handles. Every list and
// lookup rereads the players file, so it sees what other nodes wrote.
// A players file that cannot be read gives no boards: empty lists, and a
// search that finds nothing.
#pragma once

#include <cstdint>

#include "records/record.h"
#include "records/usersfile.h"

struct tUserIdx {
  int32_t skore;   // skore_now, or -1 in an entry that holds no player
  int16_t recno;   // the player's slot
};

extern tUserIdx UsersIdx[255];

// Writes plyr, then rebuilds UsersIdx from the file (highest score first).
void sort_users();
// sort_users, giving the pass it ranked: a list that shows the ranked
// records takes them from it, so the rows are the records as ranked and the
// file is read once per list.
PlayerScan ranked_pass();
// How many places a walk of the ranking covers: the players the last
// ranking found (deleted records are none), at most plyrcnt
// and 255.
int ranked_count();
// The 0-based place of record `plyrno`, or -1.
int rankplyr(int plyrno);
void bbslist();
void users_online();
// Lets the player pick a board by part of its name: its place, with its
// record in othr, or -1 when the player gives up.
int findBBS();
void change_title();
void change_handle();
// The rule of both: a name is taken when another player (another real
// name) holds exactly it, letter case counting. The sysop's editor asks the
// same.
bool name_clash(const char* theirs, const char* their_realname, const char* wanted, const char* my_realname);
// Board names, handles and the board search take ASCII only. An answer
// that holds more is refused whole with "1470", which names each character
// beyond ASCII in it (TS), rather than losing them unseen; true when the
// answer is plain. Read such answers with the range 32 to 255.
bool plain_name(const char* answer);
