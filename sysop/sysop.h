// The sysop menu: the paged player list, adding and deleting players, the
// player editor and the packing of users.dat.
#pragma once

#include <string>

void sysopmenu();
void pickplyr();
void plyredit(int i);
// Packing rewrites users.dat without the records marked deleted (status 3),
// renumbering the rest. It is pending whenever the file holds a deleted
// record: a delete while someone was online could not pack.
bool pack_pending();

enum class PackResult {
  packed,
  packed_unflushed,  // packed, but the folder was not flushed: `error` says so
  players_online,    // refused: a slot is marked in use on another node
  failed,            // `error` names the file and the reason; users.dat is unchanged
};
// Packs users.dat, with the whole file locked from its read to the rename.
// No screen: the sysop menu and the maintenance run both call it.
// Afterwards plyrcnt holds the records kept.
PackResult pack_players(std::string& error);
// pack_players for the sysop menu: tells the sysop when it could not run,
// and logs what it did.
void pack_plyr();

// The file operations packing goes through; tests replace one to make it
// fail. The defaults are the system calls.
struct PackOps {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
extern PackOps pack_ops;
