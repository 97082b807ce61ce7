// The record codec and the locked record operations on users.dat.
#include "records/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <memory>

const char* USERS_FILE = "users.dat";

namespace {

enum class Kind { chars, i16, f32, u32 };

// How a save merges a field this copy changed with what another process
// wrote meanwhile: a choice takes this copy's value as a whole; an amount
// moves by this copy's change, element by element; a count is an amount
// that stops at 0.
enum class Merge { choice, amount, count };

struct FieldCodec {
  RecordField where;
  Kind kind;
  size_t member;  // where the field lies in tUserRecord
  Merge merge = Merge::choice;
};

// A field whose array in tUserRecord is not its size in the file does not
// compile.
constexpr size_t sized(size_t member_size, size_t file_size) {
  return member_size == file_size ? file_size : throw "field size differs from its member";
}

#define FIELD(member, off, size, kind, ...) \
  FieldCodec{{#member, off, sized(sizeof(tUserRecord::member), size)}, kind, offsetof(tUserRecord, member) \
                 __VA_OPT__(, ) __VA_ARGS__}

constexpr FieldCodec kCodecs[] = {
    FIELD(realname, 0, 36, Kind::chars),
    FIELD(sysopname, 36, 36, Kind::chars),
    FIELD(bbsname, 72, 36, Kind::chars),
    FIELD(reserved_char, 108, 256, Kind::chars),
    FIELD(actions, 364, 2, Kind::i16, Merge::amount),
    FIELD(plyrnum, 366, 2, Kind::i16),
    FIELD(status, 368, 2, Kind::i16),
    FIELD(expert, 370, 2, Kind::i16),
    FIELD(users_p, 372, 2, Kind::i16, Merge::count),
    FIELD(users_f, 374, 2, Kind::i16, Merge::count),
    FIELD(callid, 376, 2, Kind::i16),
    FIELD(lastbill, 378, 2, Kind::i16, Merge::amount),
    FIELD(cpu, 380, 2, Kind::i16),
    FIELD(hd_size, 382, 2, Kind::i16),
    FIELD(msgs_waiting, 384, 2, Kind::i16, Merge::count),
    FIELD(skill_lev, 386, 2, Kind::i16),
    FIELD(insurance, 388, 2, Kind::i16, Merge::count),
    FIELD(rapsheet, 390, 2, Kind::i16, Merge::amount),
    FIELD(bbs_sw, 392, 2, Kind::i16),
    FIELD(net_lev, 394, 2, Kind::i16),
    FIELD(charge_lev, 396, 2, Kind::i16),
    FIELD(hacktoday, 398, 2, Kind::i16),
    FIELD(hackin, 400, 10, Kind::i16),
    FIELD(breakincnt, 410, 2, Kind::i16),
    FIELD(damagedby, 412, 2, Kind::i16),
    FIELD(employee_actions, 414, 2, Kind::i16, Merge::amount),
    FIELD(employees, 416, 2, Kind::i16, Merge::count),
    FIELD(pacbell_ordered, 418, 2, Kind::i16, Merge::count),
    FIELD(pacbell_installed, 420, 2, Kind::i16, Merge::count),
    FIELD(pacbell_broke, 422, 2, Kind::i16, Merge::count),
    FIELD(security, 424, 2, Kind::i16, Merge::count),
    FIELD(reserved_int, 426, 24, Kind::i16),
    FIELD(education, 450, 8, Kind::f32, Merge::amount),
    FIELD(funds, 458, 4, Kind::f32, Merge::amount),
    FIELD(reserved_fl, 462, 12, Kind::f32),
    FIELD(skore_before, 474, 4, Kind::u32),
    FIELD(fundsx, 478, 4, Kind::u32, Merge::count),
    FIELD(skore_now, 482, 4, Kind::u32, Merge::count),
    FIELD(reserved_long, 486, 16, Kind::u32),
    FIELD(mspeed, 502, 6, Kind::i16, Merge::count),
    FIELD(laston, 508, 6, Kind::i16),
};
#undef FIELD

// Little-endian numbers of `n` bytes, for the merge and users.lck's notes.
void put_le(unsigned char* p, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_le(const unsigned char* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The file's numbers are little-endian 16- and 32-bit integers and IEEE
// floats, which is what a little-endian host holds in memory: there fields
// are copied as they stand, and fields that follow each other both in the
// file and in tUserRecord are copied as one piece. A big-endian host turns
// each number round.
struct Piece {
  size_t file, member, size;
  Kind kind;
};

const std::vector<Piece>& pieces() {
  static const std::vector<Piece> list = [] {
    constexpr bool whole_runs = std::endian::native == std::endian::little;
    std::vector<Piece> p;
    for (const FieldCodec& c : kCodecs) {
      if (whole_runs && !p.empty() && p.back().file + p.back().size == c.where.offset &&
          p.back().member + p.back().size == c.member) {
        p.back().size += c.where.size;
        continue;
      }
      p.push_back({c.where.offset, c.member, c.where.size, c.kind});
    }
    return p;
  }();
  return list;
}

void copy_piece(unsigned char* to, const unsigned char* from, const Piece& p) {
  if (p.kind == Kind::chars || std::endian::native == std::endian::little) {
    std::memcpy(to, from, p.size);
    return;
  }
  size_t width = p.kind == Kind::i16 ? 2 : 4;
  for (size_t i = 0; i < p.size; i += width)
    for (size_t j = 0; j < width; ++j) to[i + j] = from[i + width - 1 - j];
}

// Open-file-description lock on [start, start + len); waits when `wait`.
bool lock_range(int fd, short type, off_t start, off_t len, bool wait = true) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  int r;
  do {
    r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (r == -1 && errno == EINTR);
  return r == 0;
}

bool read_full(int fd, void* buf, size_t n, off_t at) {
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool write_full(int fd, const void* buf, size_t n, off_t at) {
  const auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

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

}  // namespace

const std::vector<RecordField>& record_fields() {
  static const std::vector<RecordField> fields = [] {
    std::vector<RecordField> f;
    for (const FieldCodec& c : kCodecs) f.push_back(c.where);
    return f;
  }();
  return fields;
}

std::string encode_record(const tUserRecord& rec) {
  std::string out(RECORD_SIZE, '\0');
  auto* base = reinterpret_cast<unsigned char*>(out.data());
  const auto* from = reinterpret_cast<const unsigned char*>(&rec);
  for (const Piece& p : pieces()) copy_piece(base + p.file, from + p.member, p);
  return out;
}

bool decode_record(std::string_view bytes, tUserRecord& rec) {
  if (bytes.size() < RECORD_SIZE) return false;
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  auto* to = reinterpret_cast<unsigned char*>(&rec);
  for (const Piece& p : pieces()) copy_piece(to + p.member, base + p.file, p);
  rec.realname[35] = rec.sysopname[35] = rec.bbsname[35] = '\0';
  return true;
}

namespace {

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

// One element of an amount: this copy's change laid onto the disk's value.
void merge_element(Kind kind, Merge rule, const unsigned char* base, const unsigned char* mine,
                   const unsigned char* disk, unsigned char* out) {
  switch (kind) {
    case Kind::i16: {
      // The change as the game's own 16-bit arithmetic made it, even when
      // it wrapped.
      auto delta = static_cast<int16_t>(get_le(mine, 2) - get_le(base, 2));
      int v = static_cast<int16_t>(get_le(disk, 2)) + delta;
      if (rule == Merge::count)
        v = std::clamp(v, 0, static_cast<int>(INT16_MAX));
      else
        v = static_cast<int16_t>(static_cast<uint16_t>(v));
      put_le(out, static_cast<uint16_t>(static_cast<int16_t>(v)), 2);
      break;
    }
    case Kind::u32: {
      int64_t delta = static_cast<int64_t>(get_le(mine, 4)) - static_cast<int64_t>(get_le(base, 4));
      int64_t v = std::clamp<int64_t>(static_cast<int64_t>(get_le(disk, 4)) + delta, 0, UINT32_MAX);
      put_le(out, static_cast<uint32_t>(v), 4);
      break;
    }
    case Kind::f32: {
      double delta = static_cast<double>(std::bit_cast<float>(get_le(mine, 4))) -
                     static_cast<double>(std::bit_cast<float>(get_le(base, 4)));
      auto v = static_cast<float>(static_cast<double>(std::bit_cast<float>(get_le(disk, 4))) + delta);
      put_le(out, std::bit_cast<uint32_t>(v), 4);
      break;
    }
    case Kind::chars:
      break;
  }
}

}  // namespace

std::string merge_record(std::string_view base, std::string_view mine, std::string_view disk) {
  std::string out(disk.substr(0, RECORD_SIZE));
  out.resize(RECORD_SIZE, '\0');
  const auto* b = reinterpret_cast<const unsigned char*>(base.data());
  const auto* m = reinterpret_cast<const unsigned char*>(mine.data());
  const auto* d = reinterpret_cast<const unsigned char*>(disk.data());
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  for (const FieldCodec& c : kCodecs) {
    const size_t at = c.where.offset;
    if (c.merge == Merge::choice || c.kind == Kind::chars) {
      if (std::memcmp(m + at, b + at, c.where.size) != 0) std::memcpy(o + at, m + at, c.where.size);
      continue;
    }
    const size_t step = c.kind == Kind::i16 ? 2 : 4;
    for (size_t e = at; e < at + c.where.size; e += step) {
      if (std::memcmp(m + e, b + e, step) == 0) continue;  // not changed here: the disk's stays
      if (std::memcmp(d + e, b + e, step) == 0) {
        std::memcpy(o + e, m + e, step);  // nobody else changed it: exactly this copy's value
        continue;
      }
      merge_element(c.kind, c.merge, b + e, m + e, d + e, o + e);
    }
  }
  return out;
}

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

bool read_pass(int fd, PlayerScan& pass) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // The lock keeps the records' range still; bytes past it are not read.
  off_t whole = std::min<off_t>(st.st_size / static_cast<off_t>(RECORD_SIZE), MAX_PLAYERS);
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

namespace {
const char* kLockFile = "users.lck";
int mark_fd = -1;
// users.lck: bytes 0 to MAX_PLAYERS - 1 are the slots' marks; the node that
// holds a mark notes its number in the slot's four bytes from kNodeNotes.
constexpr off_t kNodeNotes = 1024;

int open_lock_file() { return ::open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0664); }

bool held_elsewhere(int fd, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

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
  ::close(fd);
  return regular ? "" : std::string(name) + " in " + cwd() + " is not a regular file";
}
}  // namespace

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
      return std::string(USERS_FILE) + " cannot be opened for reading and writing: " + std::strerror(err);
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

bool any_slot_in_use_elsewhere() {
  int fd = mark_fd >= 0 ? mark_fd : open_lock_file();
  if (fd < 0) return false;
  bool busy = held_elsewhere(fd, 0, MAX_PLAYERS);
  if (fd != mark_fd) ::close(fd);
  return busy;
}

bool counts_as_player(const tUserRecord& r) { return r.status != STATUS_DELETED; }

void set_record_string(char (&field)[36], std::string_view value) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), std::min<size_t>(value.size(), sizeof field - 1));
}
