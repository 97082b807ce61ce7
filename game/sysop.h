// The sysop menu: the paged player list, adding and deleting players, the
// player editor and the packing of users.dat.
#pragma once

void sysopmenu();
void pickplyr();
void plyredit(int i);
void pack_plyr();
