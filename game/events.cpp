// PLACEHOLDER until the module lands: each command returns at once.
#include "game/events.h"

void actions() {}
void virus_det() {}
void vscan() {}
void viruslist() {}
void readmail() {}
void prob_mail() {}
void ans_chat() {}
int16_t count_actions() { return 0; }
int16_t count_vtext() { return 0; }
int16_t count_msgsr() { return 0; }
int16_t vlcount() { return -1; }
void read_actions(int) {}
void read_vtext(int) {}
void read_msgsr(int) {}
void delay1(int) {}
