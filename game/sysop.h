// The sysop menu: the paged player list, adding and deleting players, the
// player editor and the packing of users.dat.
#pragma once

#include <string>

void sysopmenu();
void pickplyr();
void plyredit(int i);
// Rewrites users.dat without the records marked deleted (status 3),
// renumbering the rest. Refused while a player is online on any node. On
// any failure a message names the file and the reason, and users.dat is
// left exactly as it was.
void pack_plyr();

// Packing is pending whenever the file holds a deleted record: a delete
// while someone was online could not pack.
bool pack_pending();

enum class PackResult {
  packed,
  packed_unflushed,  // packed, but the folder was not flushed: `error` says so
  players_online,    // refused: a slot is marked in use on another node
  failed,            // `error` names the file and the reason; users.dat is unchanged
};
// The pack itself, with nothing shown: the sysop menu and the nightly
// maintenance both go through it. Afterwards plyrcnt holds the records kept.
PackResult pack_players(std::string& error);

// The file operations packing goes through; tests replace one to make it
// fail. The defaults are the system calls.
struct PackOps {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
extern PackOps pack_ops;
