// Packing users.dat: the records marked deleted go and the others are
// renumbered, in a new file (users.out) renamed over the old one while the
// whole file is locked, and only while no player is online. A pack that
// fails for any reason leaves users.dat as it was and says why.
#pragma once

#include <cstdint>
#include <string>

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
// No screen: the sysop menu and the maintenance run both call it. `kept`
// is the number of records the packed file holds.
PackResult pack_users(std::string& error, int16_t& kept);
// The file operations packing and the new game go through; tests replace
// one to make it fail or to pause it. The defaults are the system calls.
struct PackOps {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
extern PackOps pack_ops;
