// torval.log: one line an event from any number of nodes, each written in
// one write under the file's lock, and the move to torval.log.1 by the node
// that finds it full.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "door/charset.h"
#include "door/fileio.h"
#include "door/od.h"

namespace {

// The log a run keeps open between its lines (od_log_keep_open); -1 when
// none is open, or lines open and close it each.
bool keeping = false;
int kept_fd = -1;

// <name>.keep-1 ... <name>.1 move up one (the oldest goes), then <name>
// becomes <name>.1; with `keep` 0 the full log is simply removed.
bool rotate_logs(const char* name, int keep) {
  if (keep <= 0) return ::unlink(name) == 0;
  auto numbered = [&](int k) { return std::string(name) + "." + std::to_string(k); };
  ::unlink(numbered(keep).c_str());
  for (int k = keep - 1; k >= 1; --k) ::rename(numbered(k).c_str(), numbered(k + 1).c_str());
  return ::rename(name, numbered(1).c_str()) == 0;
}

// Locks the log for appending, moving it to <name>.1 first when `adding`
// bytes would take it past the limit; `fd` is the log as this process last
// had it open, or -1 to open it now. Another node may have moved the file
// while this one waited for the lock: the descriptor is only used once it
// is locked and still is the file at `name`, else it is closed and the name
// opened again.
int lock_log(const char* name, size_t adding, int fd) {
  const off_t limit = static_cast<off_t>(od_control.log_max_kb > 0 ? od_control.log_max_kb : 1024) * 1024;
  // The log this process moved to .1: the one that takes its place keeps
  // its owner and mode, whatever the umask of whoever runs now.
  struct stat moved {};
  bool after_move = false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (fd < 0) {
      fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
      if (fd < 0) return -1;
      keep_owner(fd, name, after_move ? &moved : nullptr);
    }
    int r;
    do {
      r = ::flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    struct stat mine {}, there {};
    if (r != 0 || ::fstat(fd, &mine) != 0) return fd;  // unlocked, but the line still goes in
    if (::stat(name, &there) != 0 || there.st_ino != mine.st_ino || there.st_dev != mine.st_dev) {
      ::close(fd);
      fd = -1;
      continue;
    }
    if (mine.st_size == 0 || mine.st_size + static_cast<off_t>(adding) <= limit) return fd;
    // Under the lock of the full log: no other node moves the old ones now.
    if (!rotate_logs(name, od_control.log_keep)) {
      ::close(fd);
      return ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    moved = mine;
    after_move = true;
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

void od_log(const std::string& line) {
  const char* name = od_control.od_logfile_name[0] ? od_control.od_logfile_name : "torval.log";
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  // One line, whatever the text holds: a name with a line break in it
  // cannot forge a second entry.
  std::string text = line;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  // Players' names are CP437; the sysop reads and greps the log in UTF-8
  // ("grep José torval.log"). A line that is UTF-8 already (a folder's
  // name from the system) stays as it is.
  if (!is_utf8_text(text)) text = cp437_to_utf8(text);
  std::string entry = std::string(stamp) + " node " + std::to_string(od_control.od_node) + ": " + text + "\n";
  int fd = lock_log(name, entry.size(), keeping ? kept_fd : -1);
  if (keeping) kept_fd = fd;
  if (fd < 0) {
    // The line still reaches the BBS's own log through standard error.
    std::fprintf(stderr, "torval: %s (log %s: %s)\n", text.c_str(), name, std::strerror(errno));
    return;
  }
  write_whole(fd, entry);  // a line the disk refuses has nowhere better to go
  if (keeping)
    ::flock(fd, LOCK_UN);  // other nodes log between this run's lines
  else
    ::close(fd);  // drops the lock
}

void od_log_keep_open(bool keep) {
  if (!keep && kept_fd >= 0) ::close(kept_fd);
  if (!keep) kept_fd = -1;
  keeping = keep;
}
