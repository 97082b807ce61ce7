// PLACEHOLDER until the module lands: each command returns at once.
#include "game/leave.h"
void q2bbs() {}
void topten() {}
void toptenrecord(int) {}
