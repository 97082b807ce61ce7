// The text.dat keys the program shows, and for each what the game has put
// in place when it shows it: which text parameters hold a figure meant for
// that text, whether `othr` holds the player the text is about, whether
// `inum` is a modem row. The sysop's check holds every text to this.
#pragma once

#include <string>
#include <vector>

// What a key's caller sets before showing it (bits of ShownKey::sets).
enum KeySets : unsigned {
  SET_INUM = 1u << 0,     // ~IN
  SET_INUM2 = 1u << 1,    // ~I2
  SET_LG = 1u << 2,       // ~LG
  SET_TS = 1u << 3,       // ~TS
  SET_TFLOAT = 1u << 4,   // ~TF
  SET_TLONG = 1u << 5,    // ~TL
  SET_OTHR = 1u << 6,     // the bar codes: othr is the player the text is about
  SET_MODEM = 1u << 7,    // |MN |MO |MP: inum is the modem row being listed
  NO_PLYR = 1u << 8,      // shown where no caller plays (the sysop menu): no ~ player codes
};

struct ShownKey {
  const char* key;
  unsigned sets;
};

struct KeyRange {
  int first, last;
  unsigned sets;
};

// Every key, ranges expanded, in ascending order of their groups.
std::vector<std::string> shown_text_keys();
// The keys the code names one by one.
std::vector<std::string> single_text_keys();
// The ranges the code picks from by number.
std::vector<KeyRange> text_key_ranges();
// What is set when `key` is shown; false when the game never shows it.
bool key_sets(const std::string& key, unsigned& sets);
