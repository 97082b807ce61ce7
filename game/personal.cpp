// PLACEHOLDER until the module lands: each command returns at once.
#include "game/personal.h"
void personal() {}
void buy_insurance() {}
void learn() {}
void school() {}
void hardknocks() {}
void hire_tutor() {}
void visit_hacker() {}
void bribe() {}
void security_menu() {}
void buy_security() {}
void buy_alarm() {}
void takeclass(int) {}
