// The bank's deal, the users' charges, and hiring staff.
// Nothing here fails: a move without the money or the actions for it is
// refused on screen and changes nothing.
#pragma once

void bank();
void charge();
void employ();
