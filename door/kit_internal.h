// Seams between the kit's files; not for game code.
#pragma once

#include <string>

class Connection;

// Records a signal for the kit's wait loop (async-signal-safe).
void od_kit_signal(int sig);
// A kit error: one line on stderr and in the log.
void od_kit_error(const std::string& message);
// "torval: " when stderr is a terminal; empty when it goes to a BBS's log,
// which puts its own name for the door in front of each line.
const char* od_kit_stderr_prefix();
// The attached connection, or null.
Connection* od_connection();

// Asked by a connection whose output makes no progress (the caller reads
// nothing): 0 to go on waiting; otherwise the error level the visit ends
// with, and the send gives up. A hang-up, terminate or interrupt signal, no
// progress for od_control.write_timeout_seconds (`stalled_ms` so far), the
// time limit or the inactivity time-out stop it. Connections ask at least
// every fifth of a second while output waits.
int od_kit_output_stop(long long stalled_ms);

// Whether a signal is waiting for the kit's wait loop.
bool od_kit_signal_pending();
// Whether the visit is ending because the caller is gone (a hang-up, a
// signal, a dead line): set before the exit hook runs.
bool od_kit_caller_gone();
// The read end of the kit's signal wake-up pipe (-1 before
// od_kit_install_signals): connections poll it beside the caller, so a
// signal that lands just before poll() still ends the wait.
int od_kit_wake_fd();
// Empties the wake-up pipe.
void od_kit_drain_wake();
// Ignores SIGPIPE (a dead line shows as a failed write) and routes SIGHUP,
// SIGTERM and SIGINT to od_kit_signal. Safe to call more than once.
void od_kit_install_signals();
// Ends the process with `code` before a visit has begun (--help, a bad
// option): no hook, no log line. Goes through the test exit function too.
[[noreturn]] void od_kit_quit(int code);
// Forgets the parsed options and free arguments (tests).
void od_kit_reset_options();
