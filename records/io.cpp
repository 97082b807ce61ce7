// Locks, whole positioned reads and writes, and little-endian numbers for
// the players file and users.lck.
#include "records/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "door/fileio.h"
#include "door/lockwait.h"

// Callers open a descriptor, lock a range through it and then read or write at absolute offsets,
// so the file position is never used. The lock belongs to the open file description and goes when
// its last descriptor closes. Numbers cross as bytes, whatever the host's order.
bool lock_range(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  int r;
  do {
    r = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (r == -1 && errno == EINTR);
  if (r == 0) return true;
  // Only these two errors mean a conflicting lock; waiting cannot cure others.
  if (!wait || (errno != EAGAIN && errno != EACCES)) return false;
  // Another process holds it: wait, but not for good and not past a hang-up.
  return wait_for_lock(
      fd_path(fd), [&] { return ::fcntl(fd, F_OFD_SETLKW, &fl); }, [&] { return ::fcntl(fd, F_OFD_SETLK, &fl); },
      [&] { return lock_holder(fd, type, start, len); });
}

bool read_full(int fd, void* buf, size_t n, off_t at) {
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    // Zero is end of file; `buf` may already be partly filled.
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool write_full(int fd, const void* buf, size_t n, off_t at) {
  const auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    // After 3 of 8 bytes at 1024, the next pass writes 5 at 1027.
    ssize_t r = ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}


void put_le(unsigned char* p, uint32_t v, size_t n) {
  // 0x0102 in two bytes becomes 02 01; `n` must not exceed 4.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_le(const unsigned char* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}


int open_lock_file() {
  // No O_TRUNC, since the file holds other processes' notes.
  int fd = ::open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0664);
  if (fd >= 0) keep_owner(fd, kLockFile);
  return fd;
}
