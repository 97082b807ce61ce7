// The league season's kludge line and its dates.
#include "league/season.h"

#include "door/cmdline.h"

namespace {
// The blank at the end belongs to the tag, so what follows it starts right at the season's number.
constexpr std::string_view kTag = "TORVAL-SEASON ";

// Both the writer and the reader get the signed words from here. The reader rebuilds them from the
// parsed values, so "007" in a line is checked as "7".
std::string words_of(const LeagueSeason& s) {
  return std::string(kTag) + std::to_string(s.number) + " " + s.first + " " + s.end +
         (s.final ? " FINAL" : " OPEN");
}

}  // namespace

int league_day(std::string_view iso) { return day_of_iso(iso); }

std::string league_iso(int day) { return iso_day(day); }

std::string season_kludge(const LeagueSeason& s, std::string_view lines, const LeagueKey& key) {
  std::string words = words_of(s);
  return words + " " + authenticate(words + "\r" + std::string(lines), key);
}

// Checks the form only: the caller has to compare `auth` with `signed_part`, a CR and the text
// lines. `s` is filled after the last test, so a refused line leaves it at number 0, no season.
bool parse_season_kludge(std::string_view kludge, LeagueSeason& s, std::string& signed_part,
                         std::string& auth, std::string& why) {
  s = LeagueSeason{};
  if (kludge.size() > 120 || kludge.substr(0, kTag.size()) != kTag) {
    why = "not a season line";
    return false;
  }
  std::string_view rest = kludge.substr(kTag.size());
  std::string_view number = next_word(rest), first = next_word(rest), end = next_word(rest), flag = next_word(rest),
                   hex = rest;
  long n = 0;
  // Six digits at most keep stol in range, and 0 is refused because it stands for no season.
  if (number.empty() || number.size() > 6 ||
      number.find_first_not_of("0123456789") != std::string_view::npos ||
      (n = std::stol(std::string(number))) < 1) {
    why = "bad season number";
    return false;
  }
  // An `end` that is no date gives -1 and fails the second test.
  if (league_day(first) < 0 || league_day(end) <= league_day(first)) {
    why = "bad season dates";
    return false;
  }
  if (flag != "OPEN" && flag != "FINAL") {
    why = "season neither OPEN nor FINAL";
    return false;
  }
  if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    why = "bad season authenticator";
    return false;
  }
  s.number = static_cast<int>(n);
  s.first = std::string(first);
  s.end = std::string(end);
  s.final = flag == "FINAL";
  signed_part = words_of(s);
  auth = std::string(hex);
  return true;
}
