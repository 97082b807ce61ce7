// PLACEHOLDER until the module lands: each command returns at once.
#include "game/crimes.h"
void use_skill() {}
void shoplift() {}
void robbank() {}
void hack() {}
void hacking() {}
void burgle() {}
void inspect() {}
