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
