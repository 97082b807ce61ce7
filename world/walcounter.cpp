// torval.db's change counter from its WAL index (see walcounter.h).
#include "world/walcounter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// The WAL index begins with its header, 48 bytes written at every commit
// (the last valid frame, the page count, the salts and checksums); a second
// copy follows, then the read marks, which readers move and which are left
// out here.
constexpr size_t kHeader = 48;

// The index's first kHeader bytes, mapped.
const unsigned char* mapped = nullptr;
// The index's descriptor, kept to see its size before each look: SQLite
// cuts the index to nothing when a node finds itself its first user, and a
// read of the mapping past the file's end is a SIGBUS.
int mapped_fd = -1;
unsigned char last[kHeader];
bool seen = false;

}  // namespace

bool wal_counter_attach(const std::string& shm_path) {
  wal_counter_detach();
  int fd = ::open(shm_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) < 2 * kHeader) {
    ::close(fd);
    return false;
  }
  void* p = ::mmap(nullptr, kHeader, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  mapped_fd = fd;
  mapped = static_cast<const unsigned char*>(p);
  seen = false;
  return true;
}

bool wal_counter_attached() { return mapped != nullptr; }

bool wal_counter_changed() {
  if (!mapped) return true;
  // Cut: a change; the next look maps the index anew.
  struct stat st {};
  if (::fstat(mapped_fd, &st) != 0 || static_cast<size_t>(st.st_size) < 2 * kHeader) {
    wal_counter_detach();
    return true;
  }
  unsigned char now[kHeader];
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  std::memcpy(now, mapped, kHeader);
  bool changed = !seen || std::memcmp(now, last, kHeader) != 0;
  std::memcpy(last, now, kHeader);
  seen = true;
  return changed;
}

void wal_counter_detach() {
  if (mapped) ::munmap(const_cast<unsigned char*>(mapped), kHeader);
  if (mapped_fd >= 0) ::close(mapped_fd);
  mapped_fd = -1;
  mapped = nullptr;
  seen = false;
}
