// Waiting for another process's lock on a shared file, without end neither
// in time nor against the signals that end a visit.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// Calls `block` (a blocking lock call: fcntl F_OFD_SETLKW, flock; 0 or -1
// with errno) until it succeeds or fails for a reason of its own
// (`try_once`, the same call without waiting, stands in where no timer can
// be had). It is
// interrupted every few tenths of a second to look at the clock and the
// kit's signals: after od_control.lock_timeout_seconds it gives up with
// ETIMEDOUT, on SIGHUP, SIGTERM or SIGINT (already pending or arriving) with
// EINTR. Giving up writes one log line naming `file` and the holder
// (`holder()`: its pid, or 0 when the system does not say) and calls
// od_control.od_lock_gave_up. False with errno set on failure.
bool wait_for_lock(const std::string& file, const std::function<int()>& block,
                   const std::function<int()>& try_once, const std::function<pid_t()>& holder);

// The pid of a process holding a lock that conflicts with `type` on
// [start, start + len) of `fd`: F_GETLK's, else the process whose
// /proc/PID/fdinfo lists a lock on the file (open-file-description locks
// name no pid through F_GETLK or /proc/locks). 0 when the system does not
// say (another user's process, no /proc).
pid_t lock_holder(int fd, short type, off_t start, off_t len);

// The path a descriptor was opened as (for the log), or "descriptor N".
std::string fd_path(int fd);

// True when the process has been asked to end (SIGHUP, SIGTERM, SIGINT
// pending for the kit): any wait for another process stops then.
bool wait_should_end();
// True once the visit is ending because the caller is gone: its last
// writes to the store then wait only briefly, all together.
bool caller_gone();
