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

const unsigned char* mapped = nullptr;
size_t mapped_size = 0;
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
  ::close(fd);
  if (p == MAP_FAILED) return false;
  mapped = static_cast<const unsigned char*>(p);
  mapped_size = kHeader;
  seen = false;
  return true;
}

bool wal_counter_attached() { return mapped != nullptr; }

bool wal_counter_changed() {
  if (!mapped) return true;
  unsigned char now[kHeader];
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  std::memcpy(now, mapped, kHeader);
  bool changed = !seen || std::memcmp(now, last, kHeader) != 0;
  std::memcpy(last, now, kHeader);
  seen = true;
  return changed;
}

void wal_counter_detach() {
  if (mapped) ::munmap(const_cast<unsigned char*>(mapped), mapped_size);
  mapped = nullptr;
  mapped_size = 0;
  seen = false;
}
