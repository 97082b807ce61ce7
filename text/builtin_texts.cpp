// The door's own texts and the lookup of their rows.
#include "text/builtin_texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A rule of 78 horizontal-line characters (CP437 196).
#define RULE78 \
  "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4" \
  "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4" \
  "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"

// Rows in ascending order of key; each text exactly as its data/text.dat
// line after the key and separator (CP437 bytes, ESC as \x1b).
const BuiltinText kRows[] = {
    // Start-up: the caller is already in the game on another node.
    {"0940", "\x1b[1;31mYou are already playing Torval III on another node. One node at a time!~CR\x1b[0m"},
    // Status: every line out of order; the staff's pool runs dry.
    {"0950",
     "~CR\x1b[1;31mEvery line you have is out of order! Nobody can call. A service call fixes"
     "~CR\x1b[1;31mthem: S, E, then S."},
    {"0951", "~CR\x1b[1;31mYour staff has run out of work for now, so you pitch in yourself (1 action)."},
    // The league table (N).
    {"0970", "~CR~CR\x1b[1;37m  League ~TS: the boards of every BBS~CR\x1b[0;34m" RULE78 "~CR"},
    {"0970", "\x1b[1;30m   #  Board                          BBS                      Score~CR"},
    {"0971", "\x1b[1;36m ~I2  "},
    {"0972", "\x1b[1;37m~TS "},
    {"0973", "\x1b[0;32m~TS"},
    {"0974", "\x1b[1;36m~TS"},
    {"0975", "\x1b[1;33m < you\x1b[0;32m~CR"},
    {"0976", "\x1b[0;32m~CR"},
    {"0977", "\x1b[0;32m  No league standings yet: they arrive with the hub's next netmail.~CR"},
    {"0978", "\x1b[0;34m" RULE78 "\x1b[0;32m~CR"},
    // N, when torval.cfg's league settings or league.dat cannot be used.
    {"1150", "\x1b[0;32m  The league is not set up right: the sysop finds the cause in torval.log.~CR"},
};

#undef RULE78

}  // namespace

std::span<const BuiltinText> builtin_texts() { return kRows; }

std::span<const BuiltinText> builtin_text(const char* key) {
  auto less = [](const BuiltinText& a, const BuiltinText& b) { return std::strcmp(a.key, b.key) < 0; };
  auto range = std::equal_range(std::begin(kRows), std::end(kRows), BuiltinText{key, ""}, less);
  return {range.first, range.second};
}
