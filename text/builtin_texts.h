// The texts this door added to text.dat after the game's own release, each
// with the English that data/text.dat ships. A sysop who upgrades keeps
// their own text.dat, which has none of them; `text` and `gettext` fall back
// on these rows when text.dat has no line of the key, so those screens never
// go blank. Keys of the game's own text.dat have no row: a missing one shows
// nothing, as it always has. Nothing here can fail.
//
// To add a text: put its line(s) into data/text.dat and docs/TEXTS.md, and
// the same text (without the key and separator) as row(s) of the table in
// builtin_texts.cpp; a test holds the table and data/text.dat to each other.
#pragma once

#include <span>

struct BuiltinText {
  const char* key;   // four digits
  const char* text;  // what follows the key and its separator: one text.dat line
};

// Every row, keys ascending; a key of several lines has several rows, in
// the order they are shown.
std::span<const BuiltinText> builtin_texts();
// The rows of `key` (an empty span when the door added no such key).
std::span<const BuiltinText> builtin_text(const char* key);
