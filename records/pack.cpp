// Packing users.dat: a new file without the deleted records, renamed over
// the old one under the whole-file lock.
#include "records/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/fileio.h"
#include "records/nodemarks.h"
#include "records/record.h"
#include "records/usersfile.h"

PackOps pack_ops = {::rename, ::fsync};

namespace {

constexpr const char* kPackFile = "users.out";

}  // namespace

namespace {

size_t field_offset(const char* name) {
  for (const RecordField& f : record_fields())
    if (std::strcmp(f.name, name) == 0) return f.offset;
  return 0;  // both fields are in the table
}

int16_t get_i16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

void put_i16(std::string& b, size_t at, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  b[at] = static_cast<char>(u & 0xff);
  b[at + 1] = static_cast<char>(u >> 8);
}

// The whole records of `file` that are not marked deleted, renumbered from
// 0. Bytes are copied as they are, so a file without deleted records whose
// numbers equal their slots comes out identical.
std::string packed_records(const std::string& file, int16_t& kept) {
  const size_t status_at = field_offset("status");
  const size_t num_at = field_offset("plyrnum");
  std::string out;
  kept = 0;
  for (size_t at = 0; at + RECORD_SIZE <= file.size() && kept < INT16_MAX; at += RECORD_SIZE) {
    std::string rec = file.substr(at, RECORD_SIZE);
    if (get_i16(rec, status_at) == STATUS_DELETED) continue;
    put_i16(rec, num_at, kept);
    out += rec;
    ++kept;
  }
  return out;
}

std::string failure(const char* what, const char* file, int err) {
  return std::string("Cannot ") + what + " " + file + ": " + std::strerror(err) + ". " + USERS_FILE +
         " is unchanged.";
}

// The temporary copy: a stale one (an earlier pack that died) is removed,
// and the new one must be a file of our own making, never a link that
// leads somewhere else.
int create_pack_file() {
  if (::unlink(kPackFile) != 0 && errno != ENOENT) return -1;
  return ::open(kPackFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0664);
}

}  // namespace

bool pack_pending() {
  const size_t status_at = field_offset("status");
  int fd = open_users_locked(O_RDONLY, F_RDLCK, 0, 0);
  if (fd < 0) return false;
  std::string file;
  bool ok = read_to_end(fd, file);
  ::close(fd);
  if (!ok) return false;
  for (size_t at = 0; at + RECORD_SIZE <= file.size(); at += RECORD_SIZE)
    if (get_i16(file, at + status_at) == STATUS_DELETED) return true;
  return false;
}

PackResult pack_users(std::string& error, int16_t& kept) {
  // The whole file is locked for writing from the read to the rename: no
  // node writes a record or adds a player in between, and a node that was
  // waiting for the lock finds the new file afterwards.
  int in = open_users_locked(O_RDWR, F_WRLCK, 0, 0);
  if (in < 0) {
    error = failure("open", USERS_FILE, errno);
    return PackResult::failed;
  }
  // An online player holds a slot number that packing would change. The
  // marks are looked at under the lock: a new player's slot is marked
  // under it too.
  if (any_slot_in_use_elsewhere()) {
    ::close(in);
    return PackResult::players_online;
  }
  std::string file;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !read_to_end(in, file)) {
    int err = errno;
    ::close(in);
    error = failure("read", USERS_FILE, err);
    return PackResult::failed;
  }
  std::string packed = packed_records(file, kept);

  int out = create_pack_file();
  if (out < 0) {
    int err = errno;
    ::close(in);
    error = failure("create", kPackFile, err);
    return PackResult::failed;
  }
  // The new file takes the old one's owner and permissions; failing that,
  // it keeps the default ones, which is no reason to stop.
  keep_owner(out, kPackFile, &st);
  const char* step = nullptr;
  if (!write_whole(out, packed))
    step = "write";
  else if (pack_ops.fsync(out) != 0)
    step = "flush";
  int err = errno;
  if (::close(out) != 0 && !step) {
    step = "write";
    err = errno;
  }
  if (step) {
    ::close(in);
    ::unlink(kPackFile);
    error = failure(step, kPackFile, err);
    return PackResult::failed;
  }
  if (pack_ops.rename(kPackFile, USERS_FILE) != 0) {
    err = errno;
    ::close(in);
    ::unlink(kPackFile);
    error = std::string("Cannot rename ") + kPackFile + " to " + USERS_FILE + ": " + std::strerror(err) + ". " +
            USERS_FILE + " is unchanged.";
    return PackResult::failed;
  }
  ::close(in);
  // The rename itself is on disk only once the folder is flushed.
  int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || pack_ops.fsync(dir) != 0) {
    error = std::string(USERS_FILE) + " is packed, but the folder could not be flushed to disk: " +
            std::strerror(errno) + ".";
    if (dir >= 0) ::close(dir);
    return PackResult::packed_unflushed;
  }
  ::close(dir);
  return PackResult::packed;
}
