// The board's scripted life: work events (msgsa.dat), viruses (msgsv.dat,
// virus.dat), mail problems (msgsr.dat) and chat pages.
// A data file that is missing or holds no records gives no event of its
// kind; nothing here fails.
#pragma once

#include <cstdint>

int16_t count_actions();
int16_t count_vtext();
int16_t count_msgsr();
int16_t vlcount();
void read_actions(int actno);
void read_vtext(int vnum);
void read_msgsr(int actno);
void actions();
void virus_det();
void vscan();
void viruslist();
void readmail();
void prob_mail();
void ans_chat();
// A pause of sec x 0.15 ms (none with --no-delay); output is flushed first.
void delay1(int sec);
