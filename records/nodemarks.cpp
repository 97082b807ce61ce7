// users.lck's slot marks and node notes.
#include "records/nodemarks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "records/io.h"
#include "records/record.h"

namespace {
int mark_fd = -1;
// users.lck: bytes 0 to MAX_PLAYERS - 1 are the slots' marks; the node that
// holds a mark notes its number in the slot's four bytes from kNodeNotes.
constexpr off_t kNodeNotes = 1024;
// Past the node notes: the bulletins' stamp, 8 bytes.
constexpr off_t kBulletinStamp = kNodeNotes + 4 * 256;

bool held_elsewhere(int fd, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace

bool mark_slot_in_use(int slot, int node) {
  unmark_slot();
  if (slot < 0) return false;
  int fd = open_lock_file();
  if (fd < 0) return false;
  if (!lock_range(fd, F_WRLCK, slot, 1, false)) {
    ::close(fd);
    return false;
  }
  unsigned char note[4];
  put_le(note, static_cast<uint32_t>(node), 4);
  // Only for the log of a refused second node: no reason to fail the mark.
  if (!write_full(fd, note, sizeof note, kNodeNotes + 4 * static_cast<off_t>(slot))) {
  }
  mark_fd = fd;
  return true;
}

void unmark_slot() {
  if (mark_fd >= 0) ::close(mark_fd);
  mark_fd = -1;
}

bool slot_in_use_elsewhere(int slot) {
  if (slot < 0) return false;
  // Ask through our own mark's descriptor when there is one: a lock never
  // conflicts with its own description, so only other processes show.
  int fd = mark_fd >= 0 ? mark_fd : open_lock_file();
  if (fd < 0) return false;
  bool busy = held_elsewhere(fd, slot, 1);
  if (fd != mark_fd) ::close(fd);
  return busy;
}

int slot_holder_node(int slot) {
  if (slot < 0) return -1;
  int fd = open_lock_file();
  if (fd < 0) return -1;
  unsigned char note[4];
  bool ok = read_full(fd, note, sizeof note, kNodeNotes + 4 * static_cast<off_t>(slot));
  ::close(fd);
  return ok ? static_cast<int>(get_le(note, 4)) : -1;
}

int lock_bulletin_writers() {
  int fd = open_lock_file();
  if (fd < 0) return -1;
  if (!lock_range(fd, F_WRLCK, MAX_PLAYERS, 1)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool read_bulletin_stamp(int fd, uint64_t& stamp) {
  unsigned char b[8];
  if (fd < 0 || !read_full(fd, b, sizeof b, kBulletinStamp)) return false;
  stamp = get_le(b, 4) | uint64_t{get_le(b + 4, 4)} << 32;
  return true;
}

void write_bulletin_stamp(int fd, uint64_t stamp) {
  unsigned char b[8];
  put_le(b, static_cast<uint32_t>(stamp), 4);
  put_le(b + 4, static_cast<uint32_t>(stamp >> 32), 4);
  // A stamp that is not written only means the next visit compares the
  // files' text again.
  if (fd >= 0 && !write_full(fd, b, sizeof b, kBulletinStamp)) {
  }
}

bool any_slot_in_use_elsewhere() {
  int fd = mark_fd >= 0 ? mark_fd : open_lock_file();
  if (fd < 0) return false;
  bool busy = held_elsewhere(fd, 0, MAX_PLAYERS);
  if (fd != mark_fd) ::close(fd);
  return busy;
}
