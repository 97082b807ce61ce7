// The kit's operations on the attached connection: buffered output with
// ANSI emulation and charset translation, key input with Enter folding,
// the time limit and the inactivity time-out, and the end of a visit.
#include "door/od.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "door/ansi.h"
#include "door/charset.h"
#include "door/fileio.h"
#include "door/connection.h"
#include "door/dispfile.h"
#include "door/kit_internal.h"
#include "door/plain.h"

#include <fcntl.h>
#include <unistd.h>

tODControl od_control;

namespace {

using Clock = std::chrono::steady_clock;

struct KitState {
  std::unique_ptr<Connection> conn;
  std::string out;        // bytes for the caller not sent yet
  std::string keys;       // decoded keys not taken yet
  bool after_cr = false;  // the last input byte was CR: a following LF/NUL is part of it
  std::string utf8_part;  // a UTF-8 character begun by the caller but not yet whole
  Clock::time_point utf8_since;  // when it began
  Clock::time_point started;
  Clock::time_point last_key;
  bool idle_warned = false;
  int minutes_warned = 99;  // smallest "minutes left" already announced
  bool exiting = false;
  bool caller_gone = false;  // the visit ends by carrier loss
  // Bytes went to the caller after the last key that came in a wait:
  // something is on the screen that the caller may not have read yet.
  bool unseen_output = false;
  bool line_gone = false;  // a send failed
  int hook_errorlevel = -1;  // set by the before-exit hook, -1: keep od_exit's
  std::string end_note;      // why, beside the exit reason ("signal 1")
  int output_stop = 0;       // why the last send stopped waiting (od_kit_output_stop)
  od_exit_function exit_fn = nullptr;
  od_clock_function clock_fn = nullptr;
  PlainTerminal plain;  // the columns of a terminal without ANSI
  std::string line;     // what the cursor's line shows (note_line)
  bool line_lost = false;  // too long to keep: not drawn again
  // Line breaks sent so far, and their count where a long list's screenful
  // began (od_more_start, or its last pause).
  long long lines_out = 0, more_mark = 0;
};

KitState& kit() {
  static KitState state;
  return state;
}

Clock::time_point kit_now() {
  if (od_clock_function fn = kit().clock_fn) return Clock::time_point(std::chrono::milliseconds(fn()));
  return Clock::now();
}

volatile std::sig_atomic_t pending_signal = 0;

const char* exit_reason(int errorlevel) {
  switch (errorlevel) {
    case OD_EXIT_NORMAL: return "normal exit";
    case OD_EXIT_GAME_ERROR: return "game error";
    case OD_EXIT_KIT_ERROR: return "kit error";
    case OD_EXIT_CARRIER_LOST: return "carrier lost";
    case OD_EXIT_TIME_LIMIT: return "time limit";
    case OD_EXIT_INACTIVITY: return "inactivity";
  }
  return "exit";
}

void send_now(std::string_view bytes);
void emit(std::string_view bytes);

long long ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// Keeps what the cursor's line holds since its start, so that a warning
// of the kit's own can draw it (a prompt, the answer typed so far) again
// below itself. A screen clear or a cursor move cannot be drawn again:
// the line is kept from after it.
constexpr size_t kLineKeepMax = 512;

void note_line(KitState& k, std::string_view bytes) {
  size_t cut = 0;  // past the last line break or form feed
  for (int end : {'\n', '\r', '\x0c'}) {
    const void* at = ::memrchr(bytes.data() + cut, end, bytes.size() - cut);
    if (at) cut = static_cast<size_t>(static_cast<const char*>(at) - bytes.data()) + 1;
  }
  bool new_line = cut > 0;
  bytes.remove_prefix(cut);
  size_t keep_from = 0;  // past the last screen clear or cursor move
  for (size_t esc = bytes.find('\x1b'); esc != std::string_view::npos; esc = bytes.find('\x1b', esc + 1)) {
    size_t end = ansi_last_byte(bytes, esc);
    if (end < bytes.size() && bytes[end] != 'm') keep_from = end + 1;
  }
  if (new_line || keep_from > 0) {
    bytes.remove_prefix(keep_from);
    k.line.clear();
    k.line_lost = false;
  }
  if (k.line_lost) return;
  if (k.line.size() + bytes.size() > kLineKeepMax) {
    k.line.clear();
    k.line_lost = true;
    return;
  }
  k.line.append(bytes);
}

// A notice of the kit's own on a line of its own, then the caller's line
// as it was, so a prompt is never left above the notice unseen.
void interrupt_with(std::string_view notice) {
  KitState& k = kit();
  std::string line = k.line_lost ? std::string() : k.line;
  emit(notice);
  emit(line);
  od_flush();
}

void emit(std::string_view bytes) {
  KitState& k = kit();
  if (!k.conn) return;
  if (!bytes.empty()) k.unseen_output = true;
  note_line(k, bytes);
  k.lines_out += std::count(bytes.begin(), bytes.end(), '\n');
  std::string shown = od_control.user_ansi ? std::string(bytes) : kit().plain.strip(bytes);
  if (od_control.charset == CharsetMode::utf8)
    k.out += cp437_to_utf8(shown);
  else if (od_control.charset == CharsetMode::ascii || !od_control.user_ansi)
    // A caller without ANSI gets plain text: no PC line-drawing bytes either.
    k.out += cp437_to_ascii(shown);
  else
    k.out += shown;
  if (k.out.size() > 8192) od_flush();
}

void send_now(std::string_view bytes) {
  KitState& k = kit();
  if (!k.conn || bytes.empty() || k.line_gone) return;
  k.output_stop = 0;
  if (k.conn->send(bytes)) return;
  k.line_gone = true;
  // Output that waited too long ends the visit the way its waiting did:
  // time up, inactivity, or (a hang-up, a caller who reads nothing any
  // more, a dead line) a lost carrier.
  if (!k.exiting) od_exit(k.output_stop > 0 ? k.output_stop : OD_EXIT_CARRIER_LOST, false);
}

// Folds CR LF, CR NUL, bare CR and bare LF into one Enter ('\r').
void fold_enter(KitState& k, char c) {
  if (k.after_cr && (c == '\n' || c == '\0')) {
    k.after_cr = false;
    return;
  }
  k.after_cr = (c == '\r');
  k.keys += (c == '\n') ? '\r' : c;
}

// The bytes of a character begun but never finished are what they are on
// their own: CP437 bytes.
void flush_utf8_part(KitState& k) {
  std::string part;
  part.swap(k.utf8_part);
  for (char c : part) fold_enter(k, c);
}

// Every caller may type UTF-8, whatever the door sends: the BBS or the
// caller's terminal may convert only one way. A well-formed character
// becomes its CP437 byte ('?' when CP437 lacks it); any other byte is the
// CP437 byte it is, so a CP437 caller's \x82 stays an e acute. Two CP437
// bytes that happen to spell a UTF-8 character (\xC3\xA9) are read as it.
void take_typed(KitState& k, char c) {
  if (k.utf8_part.empty() && static_cast<unsigned char>(c) < 0x80) return fold_enter(k, c);
  uint32_t cp = 0;
  std::string seq = k.utf8_part + c;
  switch (utf8_sequence(seq, cp)) {
    case Utf8Seq::more:
      if (k.utf8_part.empty()) k.utf8_since = kit_now();
      k.utf8_part = std::move(seq);
      return;
    case Utf8Seq::whole: {
      k.utf8_part.clear();
      int byte = cp437_from_code_point(cp);
      return fold_enter(k, byte > 0 ? static_cast<char>(byte) : '?');
    }
    case Utf8Seq::broken:
      if (k.utf8_part.empty()) return fold_enter(k, c);
      flush_utf8_part(k);
      return take_typed(k, c);  // it may begin a character of its own
  }
}

// The caller's bytes as keys: UTF-8 read as typed, Enter folded.
void decode_keys(std::string_view raw) {
  KitState& k = kit();
  for (char c : raw) take_typed(k, c);
}

// A character begun and not continued within od_control.utf8_wait_ms was
// no UTF-8; returns how long it may still wait (-1: nothing waits).
int utf8_part_wait(KitState& k) {
  if (k.utf8_part.empty()) return -1;
  long long left = od_control.utf8_wait_ms - ms_between(k.utf8_since, kit_now());
  if (left > 0) return static_cast<int>(left);
  flush_utf8_part(k);
  return -1;
}

void handle_pending_signal() {
  int sig = pending_signal;
  if (!sig) return;
  pending_signal = 0;
  kit().end_note = "signal " + std::to_string(sig);
  // Hang-up, terminate and interrupt all mean the caller is gone.
  od_exit(OD_EXIT_CARRIER_LOST, false);
}

// The time limit and the inactivity time-out as error levels, or 0 while
// neither has run out.
int timer_ran_out(Clock::time_point now) {
  KitState& k = kit();
  if (ms_between(k.started, now) >= static_cast<long long>(od_control.time_limit_minutes) * 60000)
    return OD_EXIT_TIME_LIMIT;
  long long end_at = (static_cast<long long>(od_control.inactivity_seconds) + od_control.inactivity_grace_seconds) * 1000;
  if (ms_between(k.last_key, now) >= end_at) return OD_EXIT_INACTIVITY;
  return 0;
}

}  // namespace

int od_kit_output_stop(long long stalled_ms) {
  KitState& k = kit();
  int stop = 0;
  if (int sig = pending_signal) {
    pending_signal = 0;
    k.end_note = "signal " + std::to_string(sig) + " while output waited";
    stop = OD_EXIT_CARRIER_LOST;
  } else if (stalled_ms >= static_cast<long long>(od_control.write_timeout_seconds) * 1000) {
    k.end_note = "the caller took no output for " + std::to_string(od_control.write_timeout_seconds) + " s";
    stop = OD_EXIT_CARRIER_LOST;
  } else if (!k.exiting && k.conn) {
    // At the end of a visit only the two above stop the last screen's
    // output: the time that ran out is why the visit is ending.
    stop = timer_ran_out(kit_now());
    if (stop) k.end_note = "while output waited";
  }
  k.output_stop = stop;
  return stop;
}

namespace {

// Shows the kit's warnings and ends the visit when time or patience is up;
// returns how long the next wait may last.
int check_timers() {
  KitState& k = kit();
  auto now = kit_now();
  long long limit_ms = static_cast<long long>(od_control.time_limit_minutes) * 60000;
  long long left_ms = limit_ms - ms_between(k.started, now);
  if (left_ms <= 0) {
    emit("\r\n\r\nYour time is up for this call.\r\n");
    od_exit(OD_EXIT_TIME_LIMIT, false);
  }
  int minutes_left = static_cast<int>((left_ms + 59999) / 60000);
  if (minutes_left <= 3 && minutes_left < k.minutes_warned) {
    k.minutes_warned = minutes_left;
    char msg[80];
    std::snprintf(msg, sizeof msg, "\r\n[%d minute%s left in this call]\r\n", minutes_left,
                  minutes_left == 1 ? "" : "s");
    interrupt_with(msg);
  }
  long long idle_ms = ms_between(k.last_key, now);
  long long warn_at = static_cast<long long>(od_control.inactivity_seconds) * 1000;
  long long end_at = warn_at + static_cast<long long>(od_control.inactivity_grace_seconds) * 1000;
  if (idle_ms >= end_at) {
    emit("\r\n\r\nNo key for too long: the call ends here.\r\n");
    od_exit(OD_EXIT_INACTIVITY, false);
  }
  if (idle_ms >= warn_at && !k.idle_warned) {
    k.idle_warned = true;
    interrupt_with("\x07\r\n[Are you still there? Press a key.]\r\n");
  }
  long long next = left_ms - (static_cast<long long>(minutes_left) - 1) * 60000;  // next minute mark
  next = std::min(next, left_ms);
  next = std::min(next, (k.idle_warned ? end_at : warn_at) - idle_ms);
  return static_cast<int>(std::clamp<long long>(next, 1, 60000));
}

// The caller may resize the window (telnet NAWS, a terminal) at any time.
void note_screen_size() {
  KitState& k = kit();
  if (k.conn->rows() > 0) od_control.user_screen_rows = k.conn->rows();
  if (k.conn->cols() > 0) od_control.user_screen_cols = k.conn->cols();
}

// Blocks until at least one key is decoded.
void wait_for_keys() {
  KitState& k = kit();
  od_flush();
  while (k.keys.empty()) {
    handle_pending_signal();
    int timeout = check_timers();
    int part_wait = utf8_part_wait(k);
    if (!k.keys.empty()) break;
    if (part_wait >= 0) timeout = std::min(timeout, std::max(part_wait, 1));
    std::string raw;
    Connection::Status st = k.conn->receive(raw, timeout);
    note_screen_size();
    // The "end:" line says it: one line per lost carrier.
    if (st == Connection::Status::closed) od_exit(OD_EXIT_CARRIER_LOST, false);
    if (st == Connection::Status::data) {
      decode_keys(raw);
      if (!k.keys.empty() || !k.utf8_part.empty()) {
        k.last_key = kit_now();
        k.idle_warned = false;
        k.unseen_output = false;
      }
    }
  }
}

char take_key() {
  KitState& k = kit();
  char c = k.keys.front();
  k.keys.erase(0, 1);
  return c;
}

}  // namespace

namespace {
int wake_pipe[2] = {-1, -1};

void on_signal(int sig) { od_kit_signal(sig); }
}  // namespace

void od_kit_signal(int sig) {
  pending_signal = sig;
  if (wake_pipe[1] >= 0) {
    char b = 1;
    ssize_t n = ::write(wake_pipe[1], &b, 1);  // a full pipe already wakes the wait
    (void)n;
  }
}

bool od_kit_signal_pending() { return pending_signal != 0; }

bool od_kit_caller_gone() { return kit().exiting && kit().caller_gone; }

int od_kit_wake_fd() { return wake_pipe[0]; }

void od_kit_drain_wake() {
  if (wake_pipe[0] < 0) return;
  char buf[64];
  while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

void od_kit_install_signals() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
  // No SA_RESTART: a blocked read or write must return so the visit can end.
  sa.sa_handler = on_signal;
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

void od_kit_quit(int code) {
  if (kit().exit_fn) kit().exit_fn(code);
  std::fflush(nullptr);
  std::_Exit(code);
}

Connection* od_connection() { return kit().conn.get(); }

void od_attach(std::unique_ptr<Connection> conn) {
  KitState& k = kit();
  k.conn = std::move(conn);
  k.out.clear();
  k.keys.clear();
  k.after_cr = false;
  k.utf8_part.clear();
  k.line.clear();
  k.line_lost = false;
  k.started = k.last_key = kit_now();
  k.idle_warned = false;
  k.minutes_warned = 99;
  k.exiting = false;
  k.unseen_output = k.line_gone = false;
  k.hook_errorlevel = -1;
  if (k.conn && k.conn->rows() > 0) od_control.user_screen_rows = k.conn->rows();
  if (k.conn && k.conn->cols() > 0) od_control.user_screen_cols = k.conn->cols();
}

void od_reset_for_tests() {
  KitState& k = kit();
  k.conn.reset();
  k.out.clear();
  k.keys.clear();
  k.exiting = false;
  k.unseen_output = k.line_gone = false;
  k.hook_errorlevel = -1;
  k.end_note.clear();
  k.clock_fn = nullptr;
  k.plain = PlainTerminal();
  pending_signal = 0;
  od_kit_drain_wake();
  od_kit_reset_options();
  od_log_keep_open(false);
  od_control = tODControl{};
}

void od_set_exit_function(od_exit_function fn) { kit().exit_fn = fn; }

void od_set_clock(od_clock_function fn) { kit().clock_fn = fn; }

void od_flush() {
  KitState& k = kit();
  if (k.out.empty()) return;
  std::string bytes;
  bytes.swap(k.out);
  send_now(bytes);
}

void od_clr_scr() {
  if (od_control.user_ansi)
    emit("\x1b[2J\x1b[H");
  else
    emit("\x0c");
}

void od_disp_emu(const char* text, bool /*remote_echo*/) { emit(text ? text : ""); }

void od_disp_str(const char* text) { emit(text ? text : ""); }

void od_printf(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  emit(buf);
}

void od_repeat(char ch, uint8_t count) { emit(std::string(count, ch)); }

char od_get_key(bool wait) {
  KitState& k = kit();
  if (!k.conn) return 0;
  if (!wait) {
    od_flush();
    handle_pending_signal();
    if (k.keys.empty()) {
      std::string raw;
      if (k.conn->receive(raw, 0) == Connection::Status::closed) od_exit(OD_EXIT_CARRIER_LOST, false);
      decode_keys(raw);
      utf8_part_wait(k);
    }
    return k.keys.empty() ? 0 : take_key();
  }
  wait_for_keys();
  return take_key();
}

char od_get_answer(const char* keys) {
  for (;;) {
    char c = od_get_key(true);
    unsigned char up = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* p = keys; *p; ++p) {
      unsigned char kp = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*p)));
      if (kp == up) return *p;
    }
  }
}

void od_input_str(char* buf, int max_len, unsigned char lo, unsigned char hi) {
  int len = 0;
  buf[0] = '\0';
  for (;;) {
    char c = od_get_key(true);
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') break;
    if (c == '\b' || u == 0x7f) {
      // DEL (0x7f) is what most terminals send for backspace, even where it
      // is also inside the accepted range.
      if (len > 0) {
        buf[--len] = '\0';
        emit("\b \b");
      }
      continue;
    }
    if (u < lo || u > hi || len >= max_len) continue;
    buf[len++] = c;
    buf[len] = '\0';
    emit(std::string(1, c));
  }
  emit("\r\n");
}

namespace {
// Lines of a screenful: the caller's rows less the one the pause takes.
int page_lines() { return std::max(od_control.user_screen_rows - 1, 4); }

// The pause after a screenful; false when the caller stops there.
bool more_pause() {
  emit("[More: any key goes on, Q stops]");
  char c = od_get_key(true);
  emit("\r                                \r");
  return !(c == 'q' || c == 'Q' || c == 'n' || c == 'N');
}

// A plain text longer than the caller's screen stops at every screenful;
// ANSI screens (anything with an escape) go out whole, as drawn.
void send_paged(const std::string& bytes) {
  int page = page_lines();
  if (bytes.find('\x1b') != std::string::npos) {
    emit(bytes);
    return;
  }
  size_t start = 0;
  int lines = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' || ++lines < page || i + 1 == bytes.size()) continue;
    emit(std::string_view(bytes).substr(start, i + 1 - start));
    start = i + 1;
    lines = 0;
    if (!more_pause()) return;
  }
  emit(std::string_view(bytes).substr(start));
}
}  // namespace

void od_more_start() { kit().more_mark = kit().lines_out; }

bool od_more(int lines) {
  KitState& k = kit();
  long long since = k.lines_out - k.more_mark;
  if (since > 0 && since + std::max(lines, 1) - 1 >= page_lines()) {
    if (!more_pause()) return false;
    k.more_mark = k.lines_out;
  }
  return true;
}

bool od_send_file(const char* name) {
  std::optional<std::string> bytes =
      load_display_file(name ? name : "", od_control.user_ansi && od_control.charset != CharsetMode::ascii);
  if (!bytes) return false;
  send_paged(*bytes);
  od_flush();
  return true;
}

void od_sleep(int ms) {
  od_flush();
  if (od_control.no_delay || ms <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

const char* od_kit_stderr_prefix() { return ::isatty(STDERR_FILENO) ? "torval: " : ""; }

void od_kit_error(const std::string& message) {
  std::fprintf(stderr, "%s%s\n", od_kit_stderr_prefix(), message.c_str());
  od_log("error: " + message);
}

void od_exit_errorlevel(int errorlevel) { kit().hook_errorlevel = errorlevel; }

namespace {

constexpr int kDrainBoundMs = 2000;

// Keeps the last screen up until the caller presses a key, hangs up, or
// od_control.hold_seconds pass. A key typed ahead answers it, as it
// answers any prompt.
void hold_last_screen() {
  KitState& k = kit();
  if (!k.conn || !k.unseen_output || k.line_gone || od_control.hold_seconds <= 0 ||
      od_control.connection_kind == "local")
    return;
  emit("\r\n\x1b[1;33m[Press any key]\x1b[0m");
  od_flush();
  if (!k.keys.empty()) {
    k.keys.erase(0, 1);
    k.unseen_output = false;
    return;
  }
  auto deadline = kit_now() + std::chrono::seconds(od_control.hold_seconds);
  while (!k.line_gone && !od_kit_signal_pending()) {
    long long left = ms_between(kit_now(), deadline);
    if (left <= 0) return;
    std::string raw;
    Connection::Status st = k.conn->receive(raw, static_cast<int>(std::min<long long>(left, 60000)));
    if (st == Connection::Status::closed) return;
    if (st == Connection::Status::data) {
      decode_keys(raw);
      if (!k.keys.empty()) {
        k.keys.erase(0, 1);
        k.unseen_output = false;
        return;
      }
    }
  }
}

}  // namespace

void od_exit(int errorlevel, bool /*hangup*/) {
  KitState& k = kit();
  if (!k.exiting) {
    k.exiting = true;
    k.caller_gone = errorlevel == OD_EXIT_CARRIER_LOST;
    // The hook writes the caller's record; it runs first so that nothing
    // else that can fail (a dead line) can keep it from running.
    if (od_control.od_before_exit) od_control.od_before_exit();
    // A caller who is gone is not waited for, even when the hook's failed
    // save changes the exit code.
    bool caller_gone = k.caller_gone;
    if (k.hook_errorlevel >= 0) errorlevel = k.hook_errorlevel;
    if (!caller_gone) hold_last_screen();
    od_flush();
    if (k.conn && k.unseen_output && !k.line_gone && !caller_gone) k.conn->drain(kDrainBoundMs);
    if (k.conn) k.conn->restore();
    std::string line = std::string("end: ") + exit_reason(errorlevel);
    if (!k.end_note.empty()) line += " (" + k.end_note + ")";
    line += ", errorlevel " + std::to_string(errorlevel);
    if (!od_control.log_who.empty()) line += ", " + od_control.log_who;
    od_log(line);
  }
  if (k.exit_fn) k.exit_fn(errorlevel);
  std::fflush(nullptr);
  std::_Exit(errorlevel);
}
