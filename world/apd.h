// apd.dat, the optional file that sets the actions per day. A file that
// cannot be opened, or is empty, gives the usual 100; its first line is read
// as the DOS C library's atol read it into a 16-bit int.
#pragma once

#include <cstdint>
#include <string_view>

// Actions per day from apd.dat; 100 when it cannot be opened.
int16_t readapd();
// The parsing half of readapd, on the file's bytes.
int16_t parse_apd(std::string_view bytes);
// What is wrong with apd.dat's bytes for the door ("apd.dat line 1: 'lots'
// is no whole number of actions from 1 to 32767"), or "" when the first
// line holds such a number (blanks around it allowed) or the file is empty
// (the usual 100). A number the 16-bit read would wrap, 0 or less would
// give every player a day of no actions, or of some other number.
std::string apd_problem(std::string_view bytes);
