// The bank's deal, the users' charges, and hiring staff.
#pragma once

void bank();
void charge();
void employ();
