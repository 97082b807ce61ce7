// PLACEHOLDER until the module lands: each command returns at once.
#include "game/sysop.h"
void sysopmenu() {}
void pickplyr() {}
void pack_plyr() {}
void plyredit(int) {}
