// The door kit: the only way the game reaches the caller.
//
// The operations keep the classic door-kit names the game was written
// against (od_printf, od_get_answer, ...). Everything below runs on one
// Connection (door/connection.h); the kit owns the time limit, the inactivity
// time-out, carrier loss and the log, and ends a visit through od_exit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Connection;

// Exit codes of the kit's own ends of a visit. The game itself uses 0
// (normal) and 1 (players file unusable).
enum : int {
  OD_EXIT_NORMAL = 0,
  OD_EXIT_GAME_ERROR = 1,
  OD_EXIT_KIT_ERROR = 2,
  OD_EXIT_CARRIER_LOST = 3,
  OD_EXIT_TIME_LIMIT = 4,
  OD_EXIT_INACTIVITY = 5,
};

// The BBS's name when neither the drop file nor bbs-name gives one.
inline constexpr const char* OD_DEFAULT_BBS_NAME = "Torval BBS";

// The widest line any screen of the game may show: one column short of 80,
// so that a terminal that wraps at the last column never does (the line
// editor's prompt and line, text/wrap.h's screens).
inline constexpr int SCREEN_WIDTH = 79;

// cp437: bytes as the texts hold them; utf8: translated for UTF-8
// terminals; ascii: 7-bit look-alikes for terminals without the PC's
// line-drawing characters.
enum class CharsetMode { cp437, utf8, ascii };

// The kit's control record. The game fills the program's identity before
// od_init and reads the caller's and the BBS's names after it.
struct tODControl {
  // Filled by the game before od_init.
  char od_prog_name[40] = "";
  char od_prog_version[40] = "";
  char od_prog_copyright[80] = "";
  char od_logfile_name[80] = "";
  // Called once by od_exit before the process ends, whatever the reason.
  void (*od_before_exit)() = nullptr;
  // Without -D or -L and with no drop file in the folder, play locally
  // instead of failing (set by the game for its sysop menu).
  bool od_local_when_no_dropfile = false;

  // Set by od_init from the drop file or the command line.
  char user_name[36] = "";    // the caller's name, at most 35 characters
  char system_name[41] = "";  // the BBS's name
  int od_node = 0;
  bool user_ansi = true;      // the caller's terminal understands ANSI
  int user_screen_rows = 24;
  int user_screen_cols = 80;
  std::string dropfile_path;  // empty in local mode
  std::string connection_kind;  // "local", "stdio", "telnet", "raw", "scripted"

  // Kit settings (command line, torval.cfg, or tests).
  int time_limit_minutes = 60;      // minutes the caller has for this visit
  int inactivity_seconds = 300;     // idle time before the warning
  int inactivity_grace_seconds = 60;  // time after the warning before the end
  bool no_delay = false;            // od_sleep returns at once
  // A BBS clears the screen the moment the door ends: a last screen the
  // caller has not answered with a key (the farewell, a refusal, time up,
  // inactivity) is held with "[Press any key]" for at most this long.
  // 0: not held.
  int hold_seconds = 10;
  // Output the caller takes none of for this long ends the visit as a lost
  // carrier (the record saved, error level 3): a caller whose terminal
  // stopped reading must not hold the node for good.
  int write_timeout_seconds = 60;
  // A wait for another process's lock on a shared file (users.dat,
  // users.lck, the league's folder) ends after this long, and at once on
  // SIGHUP, SIGTERM or SIGINT (door/lockwait.h).
  int lock_timeout_seconds = 30;
  // Called when such a wait gave up (`by_signal`: the process was asked to
  // end); the game tells the caller and ends the visit. Not called again
  // while it runs.
  void (*od_lock_gave_up)(bool by_signal) = nullptr;
  CharsetMode charset = CharsetMode::cp437;
  // Typing is read as UTF-8 whatever the charset: a byte that may begin a
  // character waits this long for the rest of it, and is then the CP437
  // byte it is (a CP437 caller's lone \xC3).
  int utf8_wait_ms = 200;
  bool seed_given = false;
  uint32_t seed = 0;
  // torval.log is moved to torval.log.1 when a line would take it past this;
  // the older ones move up to .2 ... .log_keep, and the oldest goes.
  int log_max_kb = 1024;
  int log_keep = 5;
  // Who the visit is, for the log's "end:" line ("board 'X', handle 'Y'"):
  // the game sets it once it knows the caller's record.
  std::string log_who;
};

extern tODControl od_control;

// Parses the kit's options out of argv (argv itself is left unchanged).
// On an unknown or malformed option prints one line and the usage to stderr
// and exits with OD_EXIT_KIT_ERROR; --help and --version print and exit 0.
// Also reads the optional torval.cfg in the current folder (the command line
// wins over it); a bad line there is a kit error too. The options are in
// door/cmdline.h.
void od_parse_cmd_line(int argc, char** argv);

// The command-line arguments that were not the kit's options or their
// values, in order (available after od_parse_cmd_line).
const std::vector<std::string>& od_free_args();

// Opens the caller's connection as the command line and drop file say.
// A missing or malformed drop file or an unusable connection is a kit error:
// a message on stderr and in the log, exit OD_EXIT_KIT_ERROR.
void od_init();

// Uses `conn` as the caller's connection (tests, and od_init itself).
// Resets the timers; the kit owns the connection from here on.
void od_attach(std::unique_ptr<Connection> conn);

void od_clr_scr();
// Shows text holding ANSI sequences; for a caller without ANSI the
// sequences are dropped. `remote_echo` is kept for the classic signature.
void od_disp_emu(const char* text, bool remote_echo);
void od_disp_str(const char* text);
void od_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void od_repeat(char ch, uint8_t count);
// Waits for a key that is in `keys` (letters in either case) and returns it
// as written in `keys`. Enter comes as '\r'.
char od_get_answer(const char* keys);
// Waits for any key (wait true) or returns 0 at once when none is waiting.
char od_get_key(bool wait);
// Line input with echo and backspace; only characters from `lo` to `hi`
// are taken, at most `max_len` of them; Enter ends. `buf` holds max_len + 1.
void od_input_str(char* buf, int max_len, unsigned char lo, unsigned char hi);
// Shows a display file. A name without extension picks .ans for an ANSI
// caller (falling back to .asc) and .asc otherwise. Returns false when no
// file could be opened; that is not an error.
bool od_send_file(const char* name);
// A long list shown a line at a time pages as a long display file does:
// od_more_start before its heading (on the line the cursor is on), then
// od_more before each line; once a screenful of lines has been sent since
// the start or the last pause, it shows the kit's "[More: any key goes on,
// Q stops]" and waits for a key. False when the caller stopped the list
// there (Q or N). With `lines` above 1 the pause comes before a block of
// that many lines that would not fit the rest of the screen (a block
// longer than a screen starts a screen of its own and runs on).
void od_more_start();
bool od_more(int lines = 1);
// Sends what is buffered to the caller now.
void od_flush();
// A pause of `ms` milliseconds after flushing output (none with --no-delay).
void od_sleep(int ms);
// Ends the visit: runs the before-exit hook once, holds a last screen the
// caller has not seen a key's worth of (od_control.hold_seconds; never for
// a lost carrier or on the local console), flushes and waits, at most
// 2 seconds, until the BBS has taken the output, restores the terminal,
// logs why, and exits with `errorlevel`.
[[noreturn]] void od_exit(int errorlevel, bool hangup);
// Called from the before-exit hook: the visit ends with `errorlevel`
// instead of the one od_exit was given (a final save that failed is no
// success, however the visit ended).
void od_exit_errorlevel(int errorlevel);

// Appends one line to the log (date, time, node, text); also used by the
// game for its own events. Nodes append at once: the line is written in one
// write under a lock of the file, and the one node that finds the log past
// od_control.log_max_kb moves it to <log>.1 first, the older ones up one to
// <log>.log_keep (the oldest goes).
// When the log cannot be opened the line goes to standard error instead.
void od_log(const std::string& line);
// A run that logs many lines (`torval --league`) keeps the log open from
// od_log_keep_open(true) to od_log_keep_open(false): the same rules hold
// for each line (one write under the lock, released after it; a log another
// node moved meanwhile is followed to the new file), only the open and
// close of every line are spared. Not across a fork: a child would share
// the lock.
void od_log_keep_open(bool keep);

// Tests replace the process exit: the function is called instead of
// std::exit and must not return (it may throw).
using od_exit_function = void (*)(int errorlevel);
void od_set_exit_function(od_exit_function fn);

// Tests step the kit's clock themselves: `fn` gives the milliseconds of a
// steady clock, which the time limit and the inactivity time-out then
// follow (set it before od_attach). Null, and od_reset_for_tests, put the
// real clock back.
using od_clock_function = long long (*)();
void od_set_clock(od_clock_function fn);

// Puts the kit back to its state before od_attach (tests).
void od_reset_for_tests();
