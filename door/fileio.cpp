/*
 * Both loops retry a call that a signal interrupted and carry on after a partial transfer,
 * starting at the descriptor's current position and leaving it open.
 */
#include "door/fileio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool read_to_end(int fd, std::string& out, size_t limit) {
  char buf[8192];
  while (out.size() < limit) {
    // Never asks past the cap: from empty with limit 10000, a full first read leaves 1808 to ask
    // for.
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}
