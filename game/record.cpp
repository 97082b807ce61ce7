// The record codec and the locked record operations on users.dat.
#include "game/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

const char* USERS_FILE = "users.dat";

namespace {

enum class Kind { chars, i16, f32, u32 };

struct FieldCodec {
  RecordField where;
  Kind kind;
  void* (*at)(tUserRecord&);
};

#define FIELD(member, off, size, kind) \
  FieldCodec{{#member, off, size}, kind, [](tUserRecord& r) -> void* { return &r.member; }}

const std::vector<FieldCodec>& codecs() {
  static const std::vector<FieldCodec> table = {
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
  return table;
}
#undef FIELD

void put_le(unsigned char* p, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_le(const unsigned char* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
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
    for (const FieldCodec& c : codecs()) f.push_back(c.where);
    return f;
  }();
  return fields;
}

std::string encode_record(const tUserRecord& rec) {
  std::string out(RECORD_SIZE, '\0');
  auto* base = reinterpret_cast<unsigned char*>(out.data());
  tUserRecord& r = const_cast<tUserRecord&>(rec);
  for (const FieldCodec& c : codecs()) {
    unsigned char* p = base + c.where.offset;
    void* m = c.at(r);
    switch (c.kind) {
      case Kind::chars:
        std::memcpy(p, m, c.where.size);
        break;
      case Kind::i16:
        for (size_t i = 0; i < c.where.size / 2; ++i)
          put_le(p + 2 * i, static_cast<uint16_t>(static_cast<int16_t*>(m)[i]), 2);
        break;
      case Kind::f32:
        for (size_t i = 0; i < c.where.size / 4; ++i)
          put_le(p + 4 * i, std::bit_cast<uint32_t>(static_cast<float*>(m)[i]), 4);
        break;
      case Kind::u32:
        for (size_t i = 0; i < c.where.size / 4; ++i) put_le(p + 4 * i, static_cast<uint32_t*>(m)[i], 4);
        break;
    }
  }
  return out;
}

bool decode_record(std::string_view bytes, tUserRecord& rec) {
  if (bytes.size() < RECORD_SIZE) return false;
  tUserRecord r;
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  for (const FieldCodec& c : codecs()) {
    const unsigned char* p = base + c.where.offset;
    void* m = c.at(r);
    switch (c.kind) {
      case Kind::chars:
        std::memcpy(m, p, c.where.size);
        break;
      case Kind::i16:
        for (size_t i = 0; i < c.where.size / 2; ++i)
          static_cast<int16_t*>(m)[i] = static_cast<int16_t>(get_le(p + 2 * i, 2));
        break;
      case Kind::f32:
        for (size_t i = 0; i < c.where.size / 4; ++i)
          static_cast<float*>(m)[i] = std::bit_cast<float>(get_le(p + 4 * i, 4));
        break;
      case Kind::u32:
        for (size_t i = 0; i < c.where.size / 4; ++i) static_cast<uint32_t*>(m)[i] = get_le(p + 4 * i, 4);
        break;
    }
  }
  r.realname[35] = r.sysopname[35] = r.bbsname[35] = '\0';
  rec = r;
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
