// The kit's options: from the command line and from the sysop's optional
// torval.cfg. Both parsers take what they read (argv, the file's bytes) and
// return a result; only od_parse_cmd_line turns an error into an exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/od.h"

// Every kit setting; an empty optional means "not given here", so a
// command line can be laid over a config file (merge_kit_options).
struct KitOptions {
  std::optional<bool> local;
  std::optional<std::string> user;
  std::optional<std::string> dropfile;
  std::optional<bool> stdio;
  std::optional<int> socket_fd;
  std::optional<bool> raw;
  // Telnet handling on an inherited socket, whatever the drop file says.
  std::optional<bool> telnet;
  // --connect: the host and port the door connects back to (ENiGMA's
  // socket mode).
  std::optional<std::string> connect_host;
  std::optional<int> connect_port;
  // The player is named by the drop file's alias line, not the real name.
  std::optional<bool> alias;
  std::optional<int> node;
  std::optional<int> time_minutes;
  std::optional<CharsetMode> charset;
  std::optional<std::string> bbs_name;
  std::optional<bool> no_delay;
  std::optional<uint32_t> seed;
  std::optional<int> inactivity_seconds;
  std::optional<int> hold_seconds;
  std::optional<int> write_timeout_seconds;
  std::optional<int> lock_timeout_seconds;
  std::optional<int> log_max_kb;
  std::optional<int> log_keep;
  std::optional<int> purge_days;
  std::optional<int> news_days;
  std::optional<int> mail_days;
  std::optional<int> mail_per_sender;
  // Seasons: their length in days (0: none) and the first one's first day.
  std::optional<int> season_days;
  std::optional<std::string> season_start;  // YYYY-MM-DD, a real date
  bool help = false;
  bool version = false;
};

struct CmdLineResult {
  KitOptions options;
  // Arguments that were neither options nor option values, in order.
  std::vector<std::string> free_args;
  // Empty on success; otherwise one line naming the bad argument.
  std::string error;
};

// Reads GNU-style options (`-N 2`, `-N2`, `--node 2`, `--node=2`; `--` ends
// the options). Stops at the first bad argument and says why in `error`;
// nothing is printed.
CmdLineResult parse_kit_options(int argc, const char* const* argv);

struct ConfigResult {
  KitOptions options;
  // Empty on success; otherwise "<file> line N: ..." for the first bad line.
  std::string error;
  // Every problem, by line (0: the file as a whole), for torval --check.
  struct Problem {
    int line;
    std::string message;
  };
  std::vector<Problem> problems;
};

// Reads a torval.cfg: one `keyword value` per line (an `=` between them is
// allowed), `#` or `;` starts a comment, blank lines are skipped. Keywords
// are the long option names that make sense for a whole installation: node,
// time, charset, bbs-name, no-delay, seed, inactivity, hold, write-timeout,
// lock-timeout, dropfile, stdio, raw, telnet, player-name, log-max-kb,
// log-keep, purge-days, news-days, mail-days, mail-per-sender, season-days,
// season-start. Keywords starting with
// "league" are skipped: the league reads them.
// `file_name` only labels the error.
ConfigResult parse_kit_config(std::string_view bytes, std::string_view file_name);

// `over` wins wherever it gives a value.
KitOptions merge_kit_options(const KitOptions& base, const KitOptions& over);

// The options as --help lists them.
std::string kit_usage();

// The options in force after od_parse_cmd_line (config file and command
// line merged); od_init reads them.
const KitOptions& od_kit_options();

// True for "YYYY-MM-DD" naming a day of the calendar; its parts in y, m, d.
bool parse_iso_date(std::string_view v, int& y, int& m, int& d);
// Days since 1970 of such a date; -1 when it is none.
int day_of_iso(std::string_view iso);
// "YYYY-MM-DD" of a day since 1970.
std::string iso_day(int day);
