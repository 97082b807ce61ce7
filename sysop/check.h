// torval --check: reads text.dat, the data files and the league's files in
// the current folder and reports every problem a sysop can fix, one line
// each with the file and the line number. The checks take the files' bytes.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct CheckReport {
  std::vector<std::string> problems;  // "file:line: message"
  void add(const std::string& file, int line, const std::string& message);
};

void check_text_dat(std::string_view bytes, CheckReport& report);
// msgsa.dat, msgsv.dat or msgsr.dat, by `name`.
void check_record_file(const std::string& name, std::string_view bytes, CheckReport& report);
void check_virus_dat(std::string_view bytes, CheckReport& report);
void check_cpu_dat(std::string_view bytes, CheckReport& report);
// torval.cfg's league settings (the line of a bad one), league.keys (its
// mode, its lines, a key for every member or for the hub), league.members
// and league.dat, in the current folder; nothing without a league.
void check_league(CheckReport& report);

// Checks every file of the game folder, prints the problems and a summary
// to `out`, and returns the exit code: 0 when clean, 1 otherwise.
int run_check(std::ostream& out);
