// The locked record operations on users.dat.
#include "records/usersfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "door/fileio.h"
#include "records/io.h"
#include "records/nodemarks.h"

const char* USERS_FILE = "users.dat";

namespace {

// A byte far past any record: every node that adds a player locks it, so
// counting the records and writing the new one is one step for all nodes.
constexpr off_t kAppendLockByte = static_cast<off_t>(MAX_PLAYERS + 1) * RECORD_SIZE;

bool slot_offset(int usernum, off_t& at) {
  if (usernum < 0) return false;
  // In 64 bits: any int slot fits, where a 32-bit product would overflow
  // from slot 4,178,047 on.
  at = static_cast<off_t>(static_cast<int64_t>(usernum) * static_cast<int64_t>(RECORD_SIZE));
  return true;
}


int last_errno = 0;

// Fails a record operation: keeps errno for record_errno and gives `r`.
template <typename T>
T failed(T r, int err = errno) {
  last_errno = err ? err : EIO;
  return r;
}

void keep_as_read(tUserRecord& rec, const std::string& bytes, int slot) {
  rec.as_read.held = true;
  rec.as_read.slot = static_cast<int16_t>(slot);
  std::memcpy(rec.as_read.bytes, bytes.data(), RECORD_SIZE);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }


std::string cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// Creates (or opens) `name` in the game folder as a regular file.
std::string creatable(const char* name, int flags) {
  int fd = ::open(name, flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664);
  if (fd < 0)
    return std::string(name) + " cannot be created in the game folder " + cwd() + ": " + std::strerror(errno);
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) keep_owner(fd, name);
  ::close(fd);
  return regular ? "" : std::string(name) + " in " + cwd() + " is not a regular file";
}
}  // namespace

int open_users_locked(int flags, short type, off_t start, off_t len) {
  for (int tries = 0; tries < 1000; ++tries) {
    int fd = ::open(USERS_FILE, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664);
    if (fd < 0) return -1;
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      int err = S_ISREG(held.st_mode) ? errno : EINVAL;
      ::close(fd);
      errno = err;
      return -1;
    }
    if (flags & O_CREAT) keep_owner(fd, USERS_FILE);
    if (!lock_range(fd, type, start, len)) {
      int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    if (::lstat(USERS_FILE, &named) == 0 && same_file(held, named)) return fd;
    ::close(fd);  // replaced while we waited: lock the file the name leads to now
  }
  errno = EAGAIN;
  return -1;
}

int readplyr(tUserRecord* user, int usernum) {
  off_t at;
  if (!user || !slot_offset(usernum, at)) return failed(0, EINVAL);
  int fd = open_users_locked(O_RDONLY, F_RDLCK, at, RECORD_SIZE);
  if (fd < 0) return failed(0);
  std::string bytes(RECORD_SIZE, '\0');
  bool ok = read_full(fd, bytes.data(), RECORD_SIZE, at);
  int err = errno;
  ::close(fd);  // closing the descriptor drops its lock
  if (!ok) return failed(0, err);
  decode_record(bytes, *user);
  keep_as_read(*user, bytes, usernum);
  return 1;
}

int saveplyr(tUserRecord* user, int usernum) {
  off_t at;
  if (!user || !slot_offset(usernum, at)) return failed(0, EINVAL);
  int fd = open_users_locked(O_RDWR, F_WRLCK, at, RECORD_SIZE);
  if (fd < 0 && errno == ENOENT) {
    at = 0;  // a new file: the record becomes its first record
    fd = open_users_locked(O_RDWR | O_CREAT, F_WRLCK, at, RECORD_SIZE);
  }
  if (fd < 0) return failed(0);
  const int slot = static_cast<int>(at / static_cast<off_t>(RECORD_SIZE));
  std::string mine = encode_record(*user);
  std::string disk(RECORD_SIZE, '\0');
  std::string out = mine;
  if (user->as_read.held && user->as_read.slot == slot && read_full(fd, disk.data(), RECORD_SIZE, at))
    out = merge_record(std::string_view(reinterpret_cast<const char*>(user->as_read.bytes), RECORD_SIZE), mine,
                       disk);
  bool ok = write_full(fd, out.data(), RECORD_SIZE, at);
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return failed(0, err);
  decode_record(out, *user);
  keep_as_read(*user, out, slot);
  return 1;
}

const tUserRecord* PlayerScan::at(int slot) const {
  if (slot < 0 || slot >= count()) return nullptr;
  return &records[static_cast<size_t>(slot)];
}

namespace {

// The bytes every record can occupy: the pass's lock covers them all, so
// it waits for any record write in progress and holds off new ones.
constexpr off_t kRecordsRange = static_cast<off_t>(MAX_PLAYERS) * RECORD_SIZE;

// Reads the whole records of `fd` (locked by the caller) and decodes them.
// The file's bytes are read straight into the storage of the records they
// become, so a pass needs no second buffer: a decoded record (with the
// bytes it was read as beside it) is larger than its 514 in the file, so
// record k's bytes lie at k * 514 and its decoded form at
// k * sizeof(tUserRecord), and decoding from the last record back never
// overwrites bytes still to be decoded.
static_assert(sizeof(tUserRecord) >= RECORD_SIZE);

// Pages of fresh memory a pass is about to fill (a quarter of a megabyte
// at 255 players) are mapped in one call rather than one fault at a time,
// which costs the kernel more than half again as much. Pages mapped
// already are left as they are; a kernel without the call (before 5.14)
// faults them in as it always did.
void populate(void* start, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  uintptr_t from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(start) + size) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)size;
#endif
}

bool read_pass(int fd, PlayerScan& pass) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // The lock keeps the records' range still; bytes past it are not read.
  off_t whole = std::min<off_t>(st.st_size / static_cast<off_t>(RECORD_SIZE), MAX_PLAYERS);
  pass.records.reserve(static_cast<size_t>(whole));
  populate(pass.records.data(), static_cast<size_t>(whole) * sizeof(tUserRecord));
  pass.records.resize(static_cast<size_t>(whole));
  auto* bytes = reinterpret_cast<char*>(pass.records.data());
  const size_t want = static_cast<size_t>(whole) * RECORD_SIZE;
  size_t got = 0;
  while (got < want) {
    ssize_t r = ::pread(fd, bytes + got, want - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;  // shorter than it was a moment ago: keep what is whole
    got += static_cast<size_t>(r);
  }
  size_t n = got / RECORD_SIZE;
  std::string raw(RECORD_SIZE, '\0');
  for (size_t k = n; k-- > 0;) {
    std::memcpy(raw.data(), bytes + k * RECORD_SIZE, RECORD_SIZE);
    tUserRecord& rec = pass.records[k];
    rec = tUserRecord{};
    decode_record(raw, rec);
    // A record taken from the pass and changed is saved as a change.
    keep_as_read(rec, raw, static_cast<int>(k));
  }
  pass.records.resize(n);
  return true;
}

}  // namespace

PlayerScan scan_players() {
  PlayerScan pass;
  int fd = open_users_locked(O_RDONLY, F_RDLCK, 0, kRecordsRange);
  if (fd < 0) return pass;
  if (!read_pass(fd, pass)) pass.records.clear();
  ::close(fd);  // closing the descriptor drops its lock
  return pass;
}

PlayerUpdate update_players(const std::function<bool(tUserRecord&)>& change) {
  PlayerUpdate result;
  int fd = open_users_locked(O_RDWR, F_WRLCK, 0, kRecordsRange);
  if (fd < 0) {
    // A file this process may not write is still read, but not changed.
    result.pass = scan_players();
    return result;
  }
  if (!read_pass(fd, result.pass)) {
    result.pass.records.clear();
    ::close(fd);
    return result;
  }
  for (int slot = 0; slot < result.pass.count(); ++slot) {
    tUserRecord& rec = result.pass.records[static_cast<size_t>(slot)];
    tUserRecord before = rec;
    if (!change(rec)) continue;
    std::string bytes = encode_record(rec);
    if (write_full(fd, bytes.data(), RECORD_SIZE, static_cast<off_t>(slot) * RECORD_SIZE)) {
      keep_as_read(rec, bytes, slot);
      ++result.written;
    } else {
      rec = before;
      ++result.failed;
    }
  }
  if (::close(fd) != 0 && result.written > 0) {
    // The writes may not have reached the file: say so, as saveplyr does.
    result.failed += result.written;
    result.written = 0;
  }
  return result;
}

int append_player(tUserRecord& rec, int mark_node) {
  int fd = open_users_locked(O_RDWR | O_CREAT, F_WRLCK, kAppendLockByte, 1);
  if (fd < 0) return failed(-1);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return failed(-1, err);
  }
  off_t count = st.st_size / static_cast<off_t>(RECORD_SIZE);
  if (count >= MAX_PLAYERS) {
    ::close(fd);
    return failed(-1, ENOSPC);
  }
  rec.plyrnum = static_cast<int16_t>(count);
  if (player_id(rec) == 0) set_player_id(rec, new_player_id());
  const off_t at = count * static_cast<off_t>(RECORD_SIZE);
  // Stray bytes after the last whole record are written over; kept here so
  // that a failed append can put the file back as it was.
  std::string tail(static_cast<size_t>(st.st_size - at), '\0');
  std::string bytes = encode_record(rec);
  bool ok = (tail.empty() || read_full(fd, tail.data(), tail.size(), at)) &&
            lock_range(fd, F_WRLCK, at, RECORD_SIZE) && write_full(fd, bytes.data(), RECORD_SIZE, at);
  int err = errno;
  if (ok && mark_node >= 0 && !mark_slot_in_use(static_cast<int>(count), mark_node)) {
    ok = false;
    err = EBUSY;
  }
  if (!ok) {
    // All or nothing: a torn record would be read as a player by nobody and
    // written over by the next one.
    if (::ftruncate(fd, st.st_size) == 0 && !tail.empty()) write_full(fd, tail.data(), tail.size(), at);
    ::close(fd);
    return failed(-1, err);
  }
  if (::close(fd) != 0) return failed(-1);
  keep_as_read(rec, bytes, static_cast<int>(count));
  return static_cast<int>(count);
}

int record_errno() { return last_errno; }

int count_records() {
  struct stat st {};
  if (::stat(USERS_FILE, &st) != 0) return 0;
  return static_cast<int>(std::min<off_t>(st.st_size / static_cast<off_t>(RECORD_SIZE), 32767));
}


std::string game_files_problem(const char* log_name) {
  int fd = ::open(USERS_FILE, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    struct stat st {};
    if (err == ENOENT) {
      if (::access(".", W_OK) != 0)
        return std::string(USERS_FILE) + " is missing and cannot be created in the game folder " + cwd() + ": " +
               std::strerror(errno);
    } else if (err == ELOOP || (::lstat(USERS_FILE, &st) == 0 && S_ISLNK(st.st_mode))) {
      return std::string(USERS_FILE) + " is a symbolic link, not a regular file";
    } else if (err == EISDIR || (::lstat(USERS_FILE, &st) == 0 && !S_ISREG(st.st_mode))) {
      return std::string(USERS_FILE) + " is not a regular file";
    } else {
      // Most often a tool run with sudo before owners were kept.
      std::string whose = err == EACCES && ::stat(USERS_FILE, &st) == 0
                              ? " (owned by " + owner_name(st.st_uid, st.st_gid) +
                                    "; torval --check gives the command that mends it)"
                              : "";
      return std::string(USERS_FILE) + " cannot be opened for reading and writing: " + std::strerror(err) + whose;
    }
  } else {
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return std::string(USERS_FILE) + " is not a regular file";
  }
  std::string why = creatable(kLockFile, O_RDWR);
  if (why.empty()) why = creatable(log_name, O_WRONLY | O_APPEND);
  return why;
}
