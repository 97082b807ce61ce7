// The sysop menu's and the editor's inputs and messages. Number inputs take
// the digits 0 to 9 only; an empty input is 0. Nothing here fails: a
// dropped line ends the run through the kit, like any other input.
#pragma once

#include <cstdint>

// A message the sysop has to see before the screen is cleared again: shown
// with runmci, then a key is waited for.
void tell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// At most `digits` digits, as a 32-bit strtol gives them: ten digits can
// exceed it, and then it saturates.
int32_t read_number(int digits);
// The digits typed, in full (ten digits fit): the editor refuses a value
// its field cannot hold rather than store another one.
int64_t read_wide(int digits);
float read_float(int digits);
// Records that read whole, from slot 0 on.
int16_t count_slots();
