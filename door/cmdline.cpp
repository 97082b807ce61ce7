// The kit's command line and torval.cfg: one table of options, read from
// argv or from the config file's lines.
#include "door/cmdline.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/cfgfile.h"
#include "door/fileio.h"
#include "door/kit_internal.h"

namespace {

// Parses a whole decimal number in [lo, hi]; false on anything else.
bool parse_number(std::string_view text, long long lo, long long hi, long long& out) {
  // Nineteen characters is the length of the largest long long, 9223372036854775807. Longer text
  // is refused before conversion, even a small number padded with zeros.
  if (text.empty() || text.size() > 19) return false;
  // strtoll needs a terminating NUL, which a string_view does not promise, hence the copy.
  std::string s(text);
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // `end` must have moved and must stand on the terminator: for "12x" it stops at the x, for "-"
  // it never leaves the start.
  if (errno != 0 || end == s.c_str() || *end != '\0' || v < lo || v > hi) return false;
  // strtoll takes leading blanks and a '+'; an option value must be digits.
  if (s[0] != '-' && (s[0] < '0' || s[0] > '9')) return false;
  // Written on success alone, so a caller's variable keeps its old value when false comes back.
  out = v;
  return true;
}

// Matches whole words in any letter case. Empty text matches neither list and gives false, so
// set_flag deals with it beforehand.
bool parse_yes_no(std::string_view text, bool& out) {
  std::string s;
  for (char c : text) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "yes" || s == "y" || s == "on" || s == "true" || s == "1") {
    out = true;
    return true;
  }
  if (s == "no" || s == "n" || s == "off" || s == "false" || s == "0") {
    out = false;
    return true;
  }
  return false;
}

// An error quotes what it was given; a control character in that (a line
// break inside an argument, a stray CR) would break the one line the
// sysop's terminal and the log show, so it is shown as '?'.
std::string one_line(std::string text) {
  // The cast matters where char is signed: without it CP437 bytes from 0x80 up would be negative,
  // count as below 0x20 and turn into '?'.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') c = '?';
  return text;
}

// Whether an option needs a value. `none` forbids one on the command line, but parse_kit_config
// still hands over what follows the keyword, so "raw no" works there.
enum class Arg { none, value };

// How one option stores its value; returns an error text, empty when fine.
using Apply = std::string (*)(KitOptions&, std::string_view value);

// One row of the option table. parse_options, parse_kit_config and kit_usage all work from these
// rows, so a new option needs its row here, a field in KitOptions and, to survive merging, a line
// in merge_kit_options.
struct OptionSpec {
  char short_name;        // 0: none
  const char* long_name;
  Arg arg;
  bool in_config;         // may appear in torval.cfg
  // A plain function pointer, so the table's lambdas can capture nothing; the options they change
  // come in as the first argument.
  Apply apply;
  const char* value_name; // for the usage
  const char* help;
};

// Stores a number in [lo, hi], or leaves the field as it was and returns a text with the limits:
// "1500" for time gives "time '1500' is not a number from 1 to 1440".
std::string set_int(std::optional<int>& field, std::string_view v, long long lo, long long hi,
                    const char* what) {
  long long n = 0;
  if (!parse_number(v, lo, hi, n))
    return std::string(what) + " '" + std::string(v) + "' is not a number from " + std::to_string(lo) +
           " to " + std::to_string(hi);
  // The cast loses nothing as long as lo and hi fit an int; the widest range in the table ends at
  // INT_MAX.
  field = static_cast<int>(n);
  return "";
}

// A flag on the command line has no value; in torval.cfg it says yes or no.
std::string set_flag(std::optional<bool>& field, std::string_view v) {
  // A keyword standing alone in torval.cfg also arrives with an empty value, so the line "stdio"
  // means the same as "stdio yes".
  if (v.empty()) {
    field = true;
    return "";
  }
  bool b = false;
  if (!parse_yes_no(v, b)) return "'" + std::string(v) + "' is not yes or no";
  field = b;
  return "";
}

// "PORT", "HOST:PORT" or "[IPV6]:PORT"; the host is looked up at connect time.
std::string set_connect(KitOptions& o, std::string_view v) {
  // A bare port keeps this loopback host; the two branches below replace both parts.
  std::string_view host = "127.0.0.1", port = v;
  // Brackets keep an IPv6 address's own colons apart from the port's. In "[::1]:2323" the "]:" is
  // at index 4, so the host is the 3 characters from index 1, "::1", and the port starts at index
  // 6.
  if (!v.empty() && v.front() == '[') {
    size_t close = v.find("]:");
    if (close == std::string_view::npos) return "'" + std::string(v) + "' is not [HOST]:PORT";
    host = v.substr(1, close - 1);
    port = v.substr(close + 2);
  } else if (size_t colon = v.rfind(':'); colon != std::string_view::npos) {
    // The split is at the last colon, so any earlier ones stay in the host.
    host = v.substr(0, colon);
    port = v.substr(colon + 1);
  }
  long long n = 0;
  // An empty host, as in ":2323" or "[]:2323", is an error and does not fall back to the loopback
  // address.
  if (host.empty() || !parse_number(port, 1, 65535, n))
    return "'" + std::string(v) + "' is not PORT or HOST:PORT (a port from 1 to 65535)";
  // Host and port are stored together, after both have passed, so neither is ever set here without
  // the other.
  o.connect_host = std::string(host);
  o.connect_port = static_cast<int>(n);
  return "";
}

// Both flags set in one place is a contradiction, not a choice.
std::string check_socket_mode(const KitOptions& o) {
  // Unset and "no" count alike, so "raw no" beside "telnet yes" is fine. The text starts with
  // "raw" because parse_options puts "options --" in front of it.
  if (o.raw.value_or(false) && o.telnet.value_or(false)) return "raw and telnet exclude each other";
  return "";
}

// The rows' order is the order of the usage text. Long names must be in lower case, since
// each_cfg_setting lowers the keyword before it is compared, and must not begin with "league",
// which parse_kit_config passes over.
const OptionSpec kOptions[] = {
    {'L', "local", Arg::none, false,
     [](KitOptions& o, std::string_view v) { return set_flag(o.local, v); }, nullptr,
     "play on this terminal, without a BBS"},
    {'U', "user", Arg::value, false,
     [](KitOptions& o, std::string_view v) -> std::string {
       // Reached with `--user=` or an empty argument; a missing value is reported by parse_options
       // before this runs.
       if (v.empty()) return "the caller's name is empty";
       o.user = std::string(v);
       return "";
     },
     "NAME", "the caller's name (local mode asks otherwise)"},
    {0, "alias", Arg::none, false, [](KitOptions& o, std::string_view v) { return set_flag(o.alias, v); },
     nullptr, "name the player by the drop file's alias"},
    {0, "player-name", Arg::value, true,
     [](KitOptions& o, std::string_view v) -> std::string {
       // The lowered copy is for comparing; the error quotes the value as it was written.
       std::string s;
       for (char c : v) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
       // Writes the same field as --alias, so on one command line the later of the two wins, and
       // --alias overrides a player-name from torval.cfg.
       if (s == "real") o.alias = false;
       else if (s == "alias") o.alias = true;
       else return "player-name '" + std::string(v) + "' is not real or alias";
       return "";
     },
     "real|alias", "drop-file name naming the player (default real)"},
    {'D', "dropfile", Arg::value, true,
     [](KitOptions& o, std::string_view v) -> std::string {
       if (v.empty()) return "the drop file's path is empty";
       o.dropfile = std::string(v);
       return "";
     },
     "PATH", "DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT"},
    {0, "stdio", Arg::none, true, [](KitOptions& o, std::string_view v) { return set_flag(o.stdio, v); },
     nullptr, "caller on stdin/stdout (the BBS does the telnet)"},
    {'S', "socket", Arg::value, false,
     [](KitOptions& o, std::string_view v) { return set_int(o.socket_fd, v, 0, INT_MAX, "socket"); }, "FD",
     "the caller is on this inherited socket"},
    {0, "raw", Arg::none, true, [](KitOptions& o, std::string_view v) { return set_flag(o.raw, v); },
     nullptr, "the socket carries no telnet (rlogin door networks)"},
    {0, "telnet", Arg::none, true, [](KitOptions& o, std::string_view v) { return set_flag(o.telnet, v); },
     nullptr, "the socket carries telnet (negotiate at once)"},
    {0, "connect", Arg::value, false, set_connect, "[HOST:]PORT",
     "connect back to PORT (ENiGMA socket; 127.0.0.1)"},
    {'N', "node", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.node, v, 1, 65535, "node"); }, "N",
     "node number"},
    {'T', "time", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.time_minutes, v, 1, 1440, "time"); }, "MIN",
     "time limit in minutes, instead of the drop file's"},
    {0, "charset", Arg::value, true,
     [](KitOptions& o, std::string_view v) -> std::string {
       std::string s;
       for (char c : v) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
       if (s == "cp437") o.charset = CharsetMode::cp437;
       else if (s == "utf8" || s == "utf-8") o.charset = CharsetMode::utf8;
       else if (s == "ascii") o.charset = CharsetMode::ascii;
       else return "charset '" + std::string(v) + "' is not cp437, utf8 or ascii";
       return "";
     },
     "cp437|utf8|ascii", "bytes sent to the caller (default cp437)"},
    {0, "bbs-name", Arg::value, true,
     [](KitOptions& o, std::string_view v) -> std::string {
       if (v.empty()) return "the BBS name is empty";
       o.bbs_name = std::string(v);
       return "";
     },
     "NAME", "the BBS's name, where the drop file has none"},
    {0, "no-delay", Arg::none, true,
     [](KitOptions& o, std::string_view v) { return set_flag(o.no_delay, v); }, nullptr,
     "no pauses in progress bars"},
    {0, "seed", Arg::value, true,
     [](KitOptions& o, std::string_view v) -> std::string {
       // The seed has the full unsigned 32-bit range, up to 4294967295, which set_int's int field
       // could not hold.
       long long n = 0;
       if (!parse_number(v, 0, UINT32_MAX, n)) return "seed '" + std::string(v) + "' is not a number";
       o.seed = static_cast<uint32_t>(n);
       return "";
     },
     "N", "fixed random seed (tests, bug reports)"},
    {0, "inactivity", Arg::value, true,
     [](KitOptions& o, std::string_view v) {
       return set_int(o.inactivity_seconds, v, 10, 86400, "inactivity");
     },
     "SEC", "idle seconds before a warning (default 300)"},
    {0, "hold", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.hold_seconds, v, 0, 60, "hold"); },
     "SEC", "the last screen's wait for a key (default 10)"},
    {0, "write-timeout", Arg::value, true,
     [](KitOptions& o, std::string_view v) {
       return set_int(o.write_timeout_seconds, v, 1, 3600, "write-timeout");
     },
     "SEC", "seconds output may wait on the caller (default 60)"},
    {0, "lock-timeout", Arg::value, true,
     [](KitOptions& o, std::string_view v) {
       return set_int(o.lock_timeout_seconds, v, 1, 3600, "lock-timeout");
     },
     "SEC", "seconds to wait for a node's lock (default 30)"},
    {0, "log-max-kb", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.log_max_kb, v, 1, 1048576, "log-max-kb"); },
     "KB", "a new torval.log past this size (default 1024)"},
    {0, "log-keep", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.log_keep, v, 0, 99, "log-keep"); }, "N",
     "old logs kept, torval.log.1 to .N (default 5)"},
    {0, "purge-days", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.purge_days, v, 0, 36500, "purge-days"); },
     "DAYS", "idle days before --maintenance purges (0: never)"},
    {0, "news-days", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.news_days, v, 1, 36500, "news-days"); },
     "DAYS", "days of news kept (default 14)"},
    {0, "mail-days", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.mail_days, v, 0, 36500, "mail-days"); },
     "DAYS", "days netmail is kept (default 60; 0: for ever)"},
    {0, "mail-per-sender", Arg::value, true,
     [](KitOptions& o, std::string_view v) {
       return set_int(o.mail_per_sender, v, 1, 50, "mail-per-sender");
     },
     "N", "unread letters one sender may leave (default 10)"},
    {0, "season-days", Arg::value, true,
     [](KitOptions& o, std::string_view v) { return set_int(o.season_days, v, 0, 36500, "season-days"); },
     "DAYS", "length of a season (default 0: no seasons)"},
    {0, "season-start", Arg::value, true,
     [](KitOptions& o, std::string_view v) -> std::string {
       // day_of_iso gives -1 for a bad date and 0 or more for a good one. The text itself is
       // stored, not the day number.
       if (day_of_iso(v) < 0) return "season-start '" + std::string(v) + "' is not a date YYYY-MM-DD";
       o.season_start = std::string(v);
       return "";
     },
     "YYYY-MM-DD", "the first season's first day"},
    {'h', "help", Arg::none, false,
     [](KitOptions& o, std::string_view) -> std::string {
       // Just notes the wish. od_parse_cmd_line acts on it after the whole line has been parsed,
       // so a mistake in another option is reported instead of the help.
       o.help = true;
       return "";
     },
     nullptr, "show this help"},
    {0, "version", Arg::none, false,
     [](KitOptions& o, std::string_view) -> std::string {
       o.version = true;
       return "";
     },
     nullptr, "the program and the game release it plays"},
};

// An exact comparison: --Node is unknown on the command line, while "Node" in torval.cfg is found
// because it has been lowered by then. The pointer is into the static table, so nobody frees it.
const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& o : kOptions)
    if (name == o.long_name) return &o;
  return nullptr;
}

// Letter case counts: -h is help and -H is unknown. The test of short_name keeps a zero character
// from matching the rows that have no letter.
const OptionSpec* find_short(char c) {
  for (const OptionSpec& o : kOptions)
    if (o.short_name && o.short_name == c) return &o;
  return nullptr;
}

// What od_parse_cmd_line leaves behind for od_free_args and od_kit_options, until the next parse
// or od_kit_reset_options.
std::vector<std::string> g_free_args;
KitOptions g_options;

}  // namespace

namespace {

// Walks argv from index 1, past the program's name, and returns at the first error; r.options then
// holds what was applied up to there.
CmdLineResult parse_options(int argc, const char* const* argv) {
  CmdLineResult r;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty argument, and so ends up among the free ones.
    std::string_view a = argv[i] ? argv[i] : "";
    // An empty argument and a lone "-" are free arguments, not options. Free arguments may stand
    // between options, as nothing but "--" ends the options.
    if (options_done || a.size() < 2 || a[0] != '-') {
      r.free_args.emplace_back(a);
      continue;
    }
    // The first "--" is dropped; everything after it is free, a second "--" included.
    if (a == "--") {
      options_done = true;
      continue;
    }
    const OptionSpec* found = nullptr;
    std::optional<std::string_view> value;  // given in the same argument
    std::string shown;                      // the option as the sysop wrote it
    if (a.substr(0, 2) == "--") {
      std::string_view body = a.substr(2);
      // Split at the first '=', so a value may contain more of them: `--bbs-name=A=B` gives "A=B".
      size_t eq = body.find('=');
      std::string_view name = body.substr(0, eq);
      // `--user=` sets an empty value, which differs from none at all: the next argument is not
      // taken in its place.
      if (eq != std::string_view::npos) value = body.substr(eq + 1);
      shown = "--" + std::string(name);
      found = find_long(name);
    } else {
      shown = std::string(a.substr(0, 2));
      found = find_short(a[1]);
      // The rest of a short option is its value: -N2 gives "2". Flags therefore cannot be joined:
      // -LU is -L with the value "U" and is refused below.
      if (a.size() > 2) value = a.substr(2);
    }
    if (!found) {
      r.error = "unknown option '" + shown + "'";
      return r;
    }
    if (found->arg == Arg::none) {
      // On the command line a flag can be turned on but not off; `--stdio=no` is an error.
      if (value) {
        r.error = "option '" + shown + "' takes no value";
        return r;
      }
      found->apply(r.options, "");
      continue;
    }
    if (!value) {
      if (i + 1 >= argc) {
        r.error = "option '" + shown + "' needs a value";
        return r;
      }
      // The next argument is used as it stands, even if it begins with '-'. The ++i keeps the loop
      // from reading it again as an option.
      value = std::string_view(argv[++i]);
    }
    std::string err = found->apply(r.options, *value);
    if (!err.empty()) {
      r.error = "option '" + shown + "': " + err;
      return r;
    }
  }
  // Checked after the loop because the two flags may come in any order and with other options
  // between them.
  if (std::string err = check_socket_mode(r.options); !err.empty()) r.error = "options --" + err;
  return r;
}

}  // namespace

// parse_options returns from many places; wrapping it cleans the error of control characters once
// for all of them.
CmdLineResult parse_kit_options(int argc, const char* const* argv) {
  CmdLineResult r = parse_options(argc, argv);
  r.error = one_line(std::move(r.error));
  return r;
}

// Reads the settings through the same table as the command line. A bad line does not end the
// reading: `error` keeps the first message with file and line, `problems` gets all of them. When a
// keyword is repeated, the later good line overwrites the earlier one.
ConfigResult parse_kit_config(std::string_view bytes, std::string_view file_name) {
  ConfigResult r;
  // The callback returns true on every path, bad lines too, so the reading goes on to the end of
  // the file and the result needs no check.
  each_cfg_setting(bytes, [&](int line_no, const std::string& keyword, std::string_view value) {
    // The league's keys are the league's to read (league/config.cpp).
    if (keyword.rfind("league", 0) == 0) return true;
    // Every bad line is noted (--check lists them all); the door stops at
    // the first.
    auto bad = [&](const std::string& message) {
      r.problems.push_back({line_no, message});
      if (r.error.empty()) r.error = std::string(file_name) + " line " + std::to_string(line_no) + ": " + message;
      return true;
    };
    // Keywords are the long names; "n 2" is not taken for "node 2". An option that belongs to the
    // command line alone is reported just like a misspelt one.
    const OptionSpec* found = find_long(keyword);
    if (!found || !found->in_config) return bad("unknown keyword '" + keyword + "'");
    // A flag may go without a value here; set_flag reads that as yes.
    if (found->arg == Arg::value && value.empty()) return bad("'" + keyword + "' needs a value");
    std::string err = found->apply(r.options, value);
    if (!err.empty()) return bad(err);
    return true;
  });
  if (std::string err = check_socket_mode(r.options); !err.empty()) {
    r.problems.push_back({0, err});
    if (r.error.empty()) r.error = std::string(file_name) + ": " + err;
  }
  r.error = one_line(std::move(r.error));
  for (auto& p : r.problems) p.message = one_line(std::move(p.message));
  return r;
}

// Lays `over` on `base`, field by field: a field set in `over` wins, an unset one leaves the
// base's value. An explicit "no" counts as set, so it does override.
KitOptions merge_kit_options(const KitOptions& base, const KitOptions& over) {
  // Starting from a copy means a field without a line below keeps the base's value and silently
  // ignores `over`.
  KitOptions m = base;
  auto lay = [](auto& dst, const auto& src) {
    if (src) dst = src;
  };
  lay(m.local, over.local);
  lay(m.user, over.user);
  lay(m.dropfile, over.dropfile);
  lay(m.stdio, over.stdio);
  lay(m.socket_fd, over.socket_fd);
  // One layer says how the socket speaks: --telnet on the command line
  // overrides "raw yes" in torval.cfg, and the other way round.
  if (over.raw || over.telnet) {
    // Both are copied, unset ones too: "raw yes" under --telnet gives raw unset and telnet true.
    // Laid one by one, both would be true, and check_socket_mode, which sees one layer at a time,
    // would not notice.
    m.raw = over.raw;
    m.telnet = over.telnet;
  }
  // set_connect fills host and port together, so these two lines cannot mix one layer's host with
  // the other's port.
  lay(m.connect_host, over.connect_host);
  lay(m.connect_port, over.connect_port);
  lay(m.alias, over.alias);
  lay(m.node, over.node);
  lay(m.time_minutes, over.time_minutes);
  lay(m.charset, over.charset);
  lay(m.bbs_name, over.bbs_name);
  lay(m.no_delay, over.no_delay);
  lay(m.seed, over.seed);
  lay(m.inactivity_seconds, over.inactivity_seconds);
  lay(m.hold_seconds, over.hold_seconds);
  lay(m.write_timeout_seconds, over.write_timeout_seconds);
  lay(m.lock_timeout_seconds, over.lock_timeout_seconds);
  lay(m.log_max_kb, over.log_max_kb);
  lay(m.log_keep, over.log_keep);
  lay(m.purge_days, over.purge_days);
  lay(m.news_days, over.news_days);
  lay(m.mail_days, over.mail_days);
  lay(m.mail_per_sender, over.mail_per_sender);
  lay(m.season_days, over.season_days);
  lay(m.season_start, over.season_start);
  // These are joined with "or" and not laid: a request in either layer is enough.
  m.help = base.help || over.help;
  m.version = base.version || over.version;
  return m;
}

// Takes exactly ten characters, YYYY-MM-DD. y, m and d are already written when the digits are
// right but the day does not exist, so they mean nothing unless true comes back.
bool parse_iso_date(std::string_view v, int& y, int& m, int& d) {
  if (v.size() != 10 || v[4] != '-' || v[7] != '-') return false;
  // The eight digit positions; 4 and 7 are the dashes tested above.
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (v[i] < '0' || v[i] > '9') return false;
  y = (v[0] - '0') * 1000 + (v[1] - '0') * 100 + (v[2] - '0') * 10 + (v[3] - '0');
  m = (v[5] - '0') * 10 + (v[6] - '0');
  d = (v[8] - '0') * 10 + (v[9] - '0');
  using namespace std::chrono;
  // ok() knows the months' lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. The
  // 1970 floor keeps day numbers from going negative, which leaves -1 free as day_of_iso's error.
  return y >= 1970 && year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok();
}

// Counts days from 1970-01-01, which is day 0; 1970-02-01 gives 31. Returns -1 for anything
// parse_iso_date refuses.
int day_of_iso(std::string_view iso) {
  int y = 0, m = 0, d = 0;
  if (!parse_iso_date(iso, y, m, d)) return -1;
  using namespace std::chrono;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  return static_cast<int>(sys_days{ymd}.time_since_epoch().count());
}

// The way back from day_of_iso: 31 gives "1970-02-01". It does not check for -1, which would come
// out as the date 1969-12-31.
std::string iso_day(int day) {
  using namespace std::chrono;
  year_month_day ymd{sys_days{days{day}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

// The option lines come from kOptions, so a new row shows up by itself; the lines after the loop
// are plain text to be kept up by hand.
std::string kit_usage() {
  std::string u = "usage: torval [options] [CONFIG]\n";
  for (const OptionSpec& o : kOptions) {
    std::string left = "  ";
    // Four blanks stand in for "-N, ", so the long names line up whether or not there is a letter.
    left += o.short_name ? std::string("-") + o.short_name + ", " : std::string("    ");
    left += std::string("--") + o.long_name;
    if (o.value_name) left += std::string(" ") + o.value_name;
    // Help starts at column 28. "  -N, --node N" is 14 characters and is padded; "
    // --season-start YYYY-MM-DD" is 31, already past the column, and gets two blanks instead.
    if (left.size() < 28) left.resize(28, ' ');
    else left += "  ";
    u += left + o.help + "\n";
  }
  // These switches have no row in kOptions, and parse_options would call them unknown, so they
  // have to be acted on before argv gets there.
  u += "  --check                   check torval.cfg, text.dat and the data files, exit\n";
  u += "  --bulletin                write scores.asc, .ans and .html, then exit\n";
  u += "  --league                  exchange league netmail (after the tosser), exit\n";
  u += "  --league-key ADDRESS      hub: make ADDRESS's key; member: enter the hub's\n";
  u += "  --league-reset ADDRESS    forget the last league sequence taken from ADDRESS\n";
  u += "  --init DIR                lay out a game folder in DIR (overwrites nothing)\n";
  u += "  --maintenance             nightly: pack, purge, bulletins (nobody online)\n";
  u += "  --new-game [--yes]        keep users.dat as users-DATE-TIME.dat, start anew\n";
  u += "An argument CONFIG opens the sysop menu. Options may also be set in torval.cfg\n"
       "in the current folder (\"node 2\", \"charset utf8\", ...); the command line wins.\n";
  return u;
}

// Refers to the stored options themselves, not a copy: a later parse or reset changes what the
// holder sees. Before the first parse the options are as default-constructed.
const KitOptions& od_kit_options() { return g_options; }

const std::vector<std::string>& od_free_args() { return g_free_args; }

// The command line is parsed first, so its errors, --help and --version are settled before
// torval.cfg is opened, and a bad torval.cfg cannot block the help. The code after each
// od_kit_quit counts on it not returning.
void od_parse_cmd_line(int argc, char** argv) {
  CmdLineResult cl = parse_kit_options(argc, argv);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "%s%s\n%s", od_kit_stderr_prefix(), cl.error.c_str(), kit_usage().c_str());
    od_kit_quit(OD_EXIT_KIT_ERROR);
  }
  if (cl.options.help) {
    std::fputs(kit_usage().c_str(), stdout);
    od_kit_quit(OD_EXIT_NORMAL);
  }
  if (cl.options.version) {
    std::printf("%s %s\n", od_control.od_prog_name[0] ? od_control.od_prog_name : "torval",
                od_control.od_prog_version);
    od_kit_quit(OD_EXIT_NORMAL);
  }
  KitOptions file_options;
  std::string bytes;
  // When the file cannot be read, file_options stays unset and the command line stands alone; that
  // is not treated as an error.
  if (read_whole_file("torval.cfg", bytes)) {
    ConfigResult cr = parse_kit_config(bytes, "torval.cfg");
    // One bad line is enough to stop the start, although the good lines have been applied to
    // cr.options.
    if (!cr.error.empty()) {
      od_kit_error(cr.error);
      od_kit_quit(OD_EXIT_KIT_ERROR);
    }
    file_options = cr.options;
  }
  // The file is the base and the command line lies over it. The globals are filled only here,
  // after both have parsed without error.
  g_options = merge_kit_options(file_options, cl.options);
  g_free_args = std::move(cl.free_args);
  // Settings the game may read before od_init take effect at once.
  if (g_options.no_delay) od_control.no_delay = *g_options.no_delay;
  // Zero is a valid seed, so a separate flag has to say that one was given.
  if (g_options.seed) {
    od_control.seed_given = true;
    od_control.seed = *g_options.seed;
  }
  // An unset option leaves od_control's own value alone. Options not copied here, such as the drop
  // file or the socket, are to be read through od_kit_options.
  if (g_options.node) od_control.od_node = *g_options.node;
  if (g_options.time_minutes) od_control.time_limit_minutes = *g_options.time_minutes;
  if (g_options.inactivity_seconds) od_control.inactivity_seconds = *g_options.inactivity_seconds;
  if (g_options.hold_seconds) od_control.hold_seconds = *g_options.hold_seconds;
  if (g_options.write_timeout_seconds) od_control.write_timeout_seconds = *g_options.write_timeout_seconds;
  if (g_options.lock_timeout_seconds) od_control.lock_timeout_seconds = *g_options.lock_timeout_seconds;
  if (g_options.charset) od_control.charset = *g_options.charset;
  if (g_options.log_max_kb) od_control.log_max_kb = *g_options.log_max_kb;
  if (g_options.log_keep) od_control.log_keep = *g_options.log_keep;
}

// Empties the two stored results; the values od_parse_cmd_line has copied into od_control stay as
// they are.
void od_kit_reset_options() {
  g_options = KitOptions{};
  g_free_args.clear();
}
