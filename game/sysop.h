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

// What a pack of users.dat did: `busy` (a player is online: nothing done),
// `failed` (users.dat unchanged; `message` says which file and why) or
// `packed` (`message` is empty, or says that the folder could not be
// flushed after the rename).
struct PackResult {
  enum Outcome { packed, busy, failed } outcome = failed;
  int kept = 0;
  int dropped = 0;
  std::string message;
};
// The pack itself, with nothing shown: the sysop menu and the nightly
// maintenance both go through it.
PackResult pack_users_file();

// The file operations packing goes through; tests replace one to make it
// fail. The defaults are the system calls.
struct PackOps {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
extern PackOps pack_ops;
