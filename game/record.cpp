// The record codec and the locked record operations on users.dat.
#include "game/record.h"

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

struct FieldCodec {
  RecordField where;
  Kind kind;
  size_t member;  // where the field lies in tUserRecord
};

// A field whose array in tUserRecord is not its size in the file does not
// compile.
constexpr size_t sized(size_t member_size, size_t file_size) {
  return member_size == file_size ? file_size : throw "field size differs from its member";
}

#define FIELD(member, off, size, kind) \
  FieldCodec{{#member, off, sized(sizeof(tUserRecord::member), size)}, kind, offsetof(tUserRecord, member)}

constexpr FieldCodec kCodecs[] = {
    FIELD(realname, 0, 36, Kind::chars),
    FIELD(sysopname, 36, 36, Kind::chars),
    FIELD(bbsname, 72, 36, Kind::chars),
    FIELD(reserved_char, 108, 256, Kind::chars),
    FIELD(actions, 364, 2, Kind::i16),
    FIELD(plyrnum, 366, 2, Kind::i16),
    FIELD(status, 368, 2, Kind::i16),
    FIELD(expert, 370, 2, Kind::i16),
    FIELD(users_p, 372, 2, Kind::i16),
    FIELD(users_f, 374, 2, Kind::i16),
    FIELD(callid, 376, 2, Kind::i16),
    FIELD(lastbill, 378, 2, Kind::i16),
    FIELD(cpu, 380, 2, Kind::i16),
    FIELD(hd_size, 382, 2, Kind::i16),
    FIELD(msgs_waiting, 384, 2, Kind::i16),
    FIELD(skill_lev, 386, 2, Kind::i16),
    FIELD(insurance, 388, 2, Kind::i16),
    FIELD(rapsheet, 390, 2, Kind::i16),
    FIELD(bbs_sw, 392, 2, Kind::i16),
    FIELD(net_lev, 394, 2, Kind::i16),
    FIELD(charge_lev, 396, 2, Kind::i16),
    FIELD(hacktoday, 398, 2, Kind::i16),
    FIELD(hackin, 400, 10, Kind::i16),
    FIELD(breakincnt, 410, 2, Kind::i16),
    FIELD(damagedby, 412, 2, Kind::i16),
    FIELD(employee_actions, 414, 2, Kind::i16),
    FIELD(employees, 416, 2, Kind::i16),
    FIELD(pacbell_ordered, 418, 2, Kind::i16),
    FIELD(pacbell_installed, 420, 2, Kind::i16),
    FIELD(pacbell_broke, 422, 2, Kind::i16),
    FIELD(security, 424, 2, Kind::i16),
    FIELD(reserved_int, 426, 24, Kind::i16),
    FIELD(education, 450, 8, Kind::f32),
    FIELD(funds, 458, 4, Kind::f32),
    FIELD(reserved_fl, 462, 12, Kind::f32),
    FIELD(skore_before, 474, 4, Kind::u32),
    FIELD(fundsx, 478, 4, Kind::u32),
    FIELD(skore_now, 482, 4, Kind::u32),
    FIELD(reserved_long, 486, 16, Kind::u32),
    FIELD(mspeed, 502, 6, Kind::i16),
    FIELD(laston, 508, 6, Kind::i16),
};
#undef FIELD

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

int readplyr(tUserRecord* user, int usernum) {
  off_t at;
  if (!user || !slot_offset(usernum, at)) return 0;
  int fd = ::open(USERS_FILE, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char buf[RECORD_SIZE];
  bool ok = lock_range(fd, F_RDLCK, at, RECORD_SIZE) && read_full(fd, buf, RECORD_SIZE, at);
  ::close(fd);  // closing the descriptor drops its lock
  if (!ok) return 0;
  return decode_record(std::string_view(reinterpret_cast<char*>(buf), RECORD_SIZE), *user) ? 1 : 0;
}

int saveplyr(tUserRecord* user, int usernum) {
  off_t at;
  if (!user || !slot_offset(usernum, at)) return 0;
  int fd = ::open(USERS_FILE, O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(USERS_FILE, O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    at = 0;  // a new file: the record becomes its first record
  }
  if (fd < 0) return 0;
  std::string bytes = encode_record(*user);
  bool ok = lock_range(fd, F_WRLCK, at, RECORD_SIZE) && write_full(fd, bytes.data(), RECORD_SIZE, at);
  ok = (::close(fd) == 0) && ok;
  return ok ? 1 : 0;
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
// become, so a pass needs no second buffer: a decoded record (516 bytes in
// memory) is larger than its 514 in the file, so record k's bytes lie at
// k * 514 and its decoded form at k * 516, and decoding from the last
// record back never overwrites bytes still to be decoded.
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
  char raw[RECORD_SIZE];
  for (size_t k = n; k-- > 0;) {
    std::memcpy(raw, bytes + k * RECORD_SIZE, RECORD_SIZE);
    tUserRecord& rec = pass.records[k];
    rec = tUserRecord{};
    decode_record(std::string_view(raw, RECORD_SIZE), rec);
  }
  pass.records.resize(n);
  return true;
}

}  // namespace

PlayerScan scan_players() {
  PlayerScan pass;
  int fd = ::open(USERS_FILE, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return pass;
  if (!lock_range(fd, F_RDLCK, 0, kRecordsRange) || !read_pass(fd, pass)) pass.records.clear();
  ::close(fd);  // closing the descriptor drops its lock
  return pass;
}

PlayerUpdate update_players(const std::function<bool(tUserRecord&)>& change) {
  PlayerUpdate result;
  int fd = ::open(USERS_FILE, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    // A file this process may not write is still read, but not changed.
    result.pass = scan_players();
    return result;
  }
  if (!lock_range(fd, F_WRLCK, 0, kRecordsRange) || !read_pass(fd, result.pass)) {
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

int append_player(tUserRecord& rec) {
  int fd = ::open(USERS_FILE, O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return -1;
  int slot = -1;
  if (lock_range(fd, F_WRLCK, kAppendLockByte, 1)) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      off_t count = st.st_size / static_cast<off_t>(RECORD_SIZE);
      if (count < MAX_PLAYERS) {
        rec.plyrnum = static_cast<int16_t>(count);
        off_t at = count * static_cast<off_t>(RECORD_SIZE);
        std::string bytes = encode_record(rec);
        if (lock_range(fd, F_WRLCK, at, RECORD_SIZE) && write_full(fd, bytes.data(), RECORD_SIZE, at))
          slot = static_cast<int>(count);
      }
    }
  }
  if (::close(fd) != 0) slot = -1;
  return slot;
}

int count_records() {
  struct stat st {};
  if (::stat(USERS_FILE, &st) != 0) return 0;
  return static_cast<int>(std::min<off_t>(st.st_size / static_cast<off_t>(RECORD_SIZE), 32767));
}

namespace {
const char* kLockFile = "users.lck";
int mark_fd = -1;

int open_lock_file() { return ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0664); }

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

bool mark_slot_in_use(int slot) {
  unmark_slot();
  if (slot < 0) return false;
  int fd = open_lock_file();
  if (fd < 0) return false;
  if (!lock_range(fd, F_WRLCK, slot, 1, false)) {
    ::close(fd);
    return false;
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

bool any_slot_in_use_elsewhere() {
  int fd = mark_fd >= 0 ? mark_fd : open_lock_file();
  if (fd < 0) return false;
  bool busy = held_elsewhere(fd, 0, MAX_PLAYERS);
  if (fd != mark_fd) ::close(fd);
  return busy;
}

void set_record_string(char (&field)[36], std::string_view value) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), std::min<size_t>(value.size(), sizeof field - 1));
}
