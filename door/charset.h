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
// The CP437 byte from 128 up that shows code point `cp`, or 0 when none
// does (code points below 128 are ASCII and give 0 too).
int cp437_from_code_point(uint32_t cp);

// How far the bytes `seq` (begun by a byte from 0x80 up) spell one UTF-8
// character: more (well-formed so far, not yet whole), whole (`cp` set),
// or broken (no well-formed character begins so: an overlong form, a
// surrogate, past U+10FFFF, or a byte that cannot stand there).
enum class Utf8Seq { more, whole, broken };
Utf8Seq utf8_sequence(std::string_view seq, uint32_t& cp);

// Translates CP437 bytes to 7-bit ASCII: line and box characters become
// - = | and + (corners, tees, crosses), blocks and the square #, the
// middle dots '.', the check mark 'v', and every other byte above 127 '?'.
// Bytes below 128 pass unchanged.
std::string cp437_to_ascii(std::string_view cp437);
char cp437_ascii_char(unsigned char byte);

// Appends the UTF-8 form of a code point of the Basic Multilingual Plane.
void put_utf8(std::string& out, uint32_t cp);
