// The text.dat keys the program shows.
#pragma once

#include <string>
#include <vector>

struct KeyRange {
  int first, last;
};

// Every key, ranges expanded, in ascending order of their groups.
std::vector<std::string> shown_text_keys();
// The keys the code names one by one.
std::vector<std::string> single_text_keys();
// The ranges the code picks from by number.
std::vector<KeyRange> text_key_ranges();
