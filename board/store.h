// The store: BBS software, computers, modems, hard drives and the phone
// company.
// A purchase the caller cannot afford, or a count past a field's limit, is
// refused on screen and changes nothing.
#pragma once

#include <cstdint>

#include "records/record.h"

// How many more modems `r` may hold: the three classes are added up as one
// 16-bit int wherever they are counted (status, the lines in use), so their
// sum stays within 32767. 0 or less when there is no room. The store and the
// crimes that take modems both hold to it.
int32_t modem_room(const tUserRecord& r);

void store();
void buy_bbs_sw();
void buy_computer();
void buy_modems();
void buy_harddrive();
void phone_co();
