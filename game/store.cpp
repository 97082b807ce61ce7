// PLACEHOLDER until the module lands: each command returns at once.
#include "game/store.h"
void store() {}
void buy_bbs_sw() {}
void buy_computer() {}
void buy_modems() {}
void buy_harddrive() {}
void phone_co() {}
