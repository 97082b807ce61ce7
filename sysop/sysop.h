// The sysop menu: the paged player list, adding and deleting players, the
// player editor and the packing of users.dat.
// A record that cannot be read or written is told to the sysop and left
// as it was; an online player's record is never renumbered or deleted.
#pragma once

#include <string>

#include "records/pack.h"

void sysopmenu();
void pickplyr();
void plyredit(int i);
// pack_users, with plyrcnt set to the records kept when it packed.
PackResult pack_players(std::string& error);
// pack_players for the sysop menu: tells the sysop when it could not run,
// and logs what it did.
void pack_plyr();
