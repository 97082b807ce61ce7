// PLACEHOLDER until the module lands: each command returns at once.
#include "game/bank.h"
void bank() {}
void charge() {}
void employ() {}
