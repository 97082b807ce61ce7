// torval --check: reads text.dat and the data files in the current folder
// and reports every problem a sysop can fix, one line each with the file and
// the line number. The checks take the files' bytes.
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

// torval.cfg's bytes, by the start-up's own parser: unknown keys, bad
// values, settings that exclude each other; with a league set, its keys,
// its netmail folder, the hub's league.members and league.dat too.
void check_torval_cfg(std::string_view bytes, CheckReport& report);

// apd.dat: a whole number of actions from 1 to 32767, as the door takes it.
void check_apd_dat(std::string_view bytes, CheckReport& report);
// The game folder as a whole: `notes` gets the encoding found for each file
// a sysop edits ("text.dat: UTF-8, read as CP437"), and `report` each
// character such a file holds that CP437 lacks, a bad apd.dat, and every
// file the folder's owner (the BBS's user) cannot read and write, with the
// command that mends it.
void check_folder_files(CheckReport& report, std::vector<std::string>& notes);

// Checks every file of the game folder, prints the problems and a summary
// to `out`, and returns the exit code: 0 when clean, 1 otherwise.
int run_check(std::ostream& out);
