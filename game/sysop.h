// The sysop menu: the paged player list, adding and deleting players, the
// player editor and the packing of users.dat.
#pragma once

void sysopmenu();
void pickplyr();
void plyredit(int i);
// Rewrites users.dat without the records marked deleted (status 3),
// renumbering the rest. Refused while a player is online on any node. On
// any failure a message names the file and the reason, and users.dat is
// left exactly as it was.
void pack_plyr();

// The file operations packing goes through; tests replace one to make it
// fail. The defaults are the system calls.
struct PackOps {
  int (*rename)(const char* from, const char* to);
  int (*fsync)(int fd);
};
extern PackOps pack_ops;
