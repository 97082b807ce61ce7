// The store: BBS software, computers, modems, hard drives and the phone
// company.
#pragma once

void store();
void buy_bbs_sw();
void buy_computer();
void buy_modems();
void buy_harddrive();
void phone_co();
