// The texts this door added to text.dat after the game's own release, each
// with the English that data/text.dat ships. A sysop who upgrades keeps
// their own text.dat, which has none of them; `text` and `gettext` fall back
// on these rows when text.dat has no line of the key, so those screens never
// go blank. Keys of the game's own text.dat have no row: a missing one shows
// nothing, as it always has. Nothing here can fail.
//
// To add a text: put its line(s) into data/text.dat, its role into
// docs/TEXTS.md and its English into that file's table of the keys the door
// added, and the same text (without the key and separator) as row(s) of the
// table in builtin_texts.cpp; tests hold the table to data/text.dat and to
// that list.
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
