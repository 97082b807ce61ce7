// The store: BBS software, computers, modems, hard drives and the phone
// company.
// A purchase the caller cannot afford, or a count past a field's limit, is
// refused on screen and changes nothing.
#pragma once

void store();
void buy_bbs_sw();
void buy_computer();
void buy_modems();
void buy_harddrive();
void phone_co();
