// Code page 437, the byte set every text of the game is written in, and
// its translation for callers whose terminal speaks UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Translates CP437 bytes to UTF-8. Control bytes below 0x20 (ESC, CR, LF)
// pass unchanged so ANSI sequences keep working.
std::string cp437_to_utf8(std::string_view cp437);

// The Unicode code point of one CP437 byte (the PC glyph for control bytes).
uint32_t cp437_code_point(unsigned char byte);

// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void put_utf8(std::string& out, uint32_t cp);
