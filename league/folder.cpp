// The netmail folder and league.dat on disk.
#include "league/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "door/fileio.h"
#include "door/lockwait.h"

const char* LEAGUE_FILE = "league.dat";

namespace {

std::string errno_text() { return std::strerror(errno); }

// Lowercase "N.msg", N decimal without a sign: the only names the exchange
// reads, so a name can never lead outside the folder.
bool msg_number(const char* name, uint32_t& n) {
  size_t len = std::strlen(name);
  if (len < 5 || len > 13 || std::strcmp(name + len - 4, ".msg") != 0) return false;
  uint64_t v = 0;
  for (size_t i = 0; i + 4 < len; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  if (v > 999999999) return false;
  n = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

Folder::~Folder() {
  if (fd >= 0) ::close(fd);
}

bool Folder::open_locked(const std::string& path, std::string& why) {
  fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = path + ": " + errno_text();
    return false;
  }
  // One run at a time (the event's and the maintenance's may overlap, or a
  // sysop's --league-reset): two would take the same mail, send the same
  // sequence number and write league.dat.tmp together. A run holds the lock
  // for milliseconds.
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  // A run that stays (a stopped process, a hung disk) is waited for at most
  // lock-timeout, and never past a hang-up.
  if (locked != 0 && errno == EWOULDBLOCK)
    locked = wait_for_lock(
                 path, [&] { return ::flock(fd, LOCK_EX); }, [&] { return ::flock(fd, LOCK_EX | LOCK_NB); },
                 [&] { return lock_holder(fd, F_WRLCK, 0, 0); })
                 ? 0
                 : -1;
  if (locked != 0) {
    why = path + ": cannot lock: " + errno_text();
    return false;
  }
  return true;
}

bool list_msgs(int dirfd, std::vector<std::pair<uint32_t, std::string>>& out, std::string& why) {
  out.clear();
  int dup = ::dup(dirfd);
  DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (!d) {
    why = errno_text();
    if (dup >= 0) ::close(dup);
    return false;
  }
  ::rewinddir(d);
  while (dirent* e = ::readdir(d)) {
    uint32_t n = 0;
    if (msg_number(e->d_name, n)) out.emplace_back(n, e->d_name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return true;
}

MsgFile::~MsgFile() {
  if (fd >= 0) ::close(fd);
}

bool MsgFile::open(int dirfd, const std::string& name) {
  fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool set_recd(int dirfd, const std::string& name, uint16_t attr, std::string& why) {
  int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno_text();
    return false;
  }
  attr |= MSG_RECD;
  char word[2] = {static_cast<char>(attr & 0xFF), static_cast<char>(attr >> 8)};
  bool ok = ::pwrite(fd, word, 2, MSG_ATTR_OFFSET) == 2;
  if (!ok) why = errno_text();
  ::close(fd);
  return ok;
}

// Moves a refused message into bad/ beside the others, under a name not yet
// taken there; the message itself is left as it came.
bool move_aside(int dirfd, const std::string& name, std::string& where, std::string& why) {
  if (::mkdirat(dirfd, "bad", 0755) != 0 && errno != EEXIST) {
    why = "bad/: " + errno_text();
    return false;
  }
  int bad = ::openat(dirfd, "bad", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (bad < 0) {
    why = "bad/: " + errno_text();
    return false;
  }
  bool ok = false;
  for (int k = 0; k < 1000 && !ok; ++k) {
    where = k == 0 ? name : name + "." + std::to_string(k);
    if (::linkat(dirfd, name.c_str(), bad, where.c_str(), 0) == 0) ok = true;
    else if (errno != EEXIST) break;
  }
  if (ok) ok = ::unlinkat(dirfd, name.c_str(), 0) == 0;
  if (!ok) why = "bad/" + where + ": " + errno_text();
  ::close(bad);
  where = "bad/" + where;
  return ok;
}

// Whole or not at all: the bytes go to a temporary name that a tosser does
// not read, then are linked in under a name nobody has; a name a tosser
// took meanwhile is passed over.
bool write_msg(int dirfd, const std::string& bytes, uint32_t& next, std::string& name, std::string& why) {
  std::string tmp = ".torval-" + std::to_string(::getpid()) + ".tmp";
  ::unlinkat(dirfd, tmp.c_str(), 0);  // left by a run that died with this pid
  int fd = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    why = tmp + ": " + errno_text();
    return false;
  }
  // Run with sudo, a message the tosser may not delete would go out again
  // and again.
  keep_owner_in(dirfd, fd, tmp.c_str());
  bool ok = write_whole(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) why = tmp + ": " + errno_text();
  ::close(fd);
  if (ok) {
    ok = false;
    for (int tries = 0; tries < 1000 && !ok; ++tries, ++next) {
      name = std::to_string(next) + ".msg";
      if (::linkat(dirfd, tmp.c_str(), dirfd, name.c_str(), 0) == 0) ok = true;
      else if (errno != EEXIST) break;
    }
    if (!ok) why = name + ": " + errno_text();
  }
  ::unlinkat(dirfd, tmp.c_str(), 0);
  return ok;
}

bool load_state(const LeagueConfig& c, LeagueState& s, std::string& why) {
  std::string bytes;
  int fd = ::open(LEAGUE_FILE, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) {
      why = std::string(LEAGUE_FILE) + ": " + errno_text();
      return false;
    }
    s = LeagueState{};
    s.league = c.league;
    return true;
  }
  // A hub's file at the caps (99 members' SCORES and the standings) is
  // about 420 KB; a file past the limit is refused, never read cut short.
  constexpr size_t kStateMax = 4 * 1024 * 1024;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string(LEAGUE_FILE) + ": " + errno_text();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > kStateMax) {
      why = std::string(LEAGUE_FILE) + ": larger than " + std::to_string(kStateMax / (1024 * 1024)) + " MB";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  if (!decode_state(bytes, s, why)) {
    why = std::string(LEAGUE_FILE) + " " + why;
    return false;
  }
  if (s.league != c.league) {
    why = std::string(LEAGUE_FILE) + " belongs to league " + s.league + ", torval.cfg sets " + c.league +
          " (move league.dat away to change leagues)";
    return false;
  }
  return true;
}

int (*league_state_rename)(const char* from, const char* to) = std::rename;

bool save_state(const LeagueState& s, std::string& why) {
  std::string tmp = std::string(LEAGUE_FILE) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    why = tmp + ": " + errno_text();
    return false;
  }
  struct stat was {};
  keep_owner(fd, tmp.c_str(), ::lstat(LEAGUE_FILE, &was) == 0 && S_ISREG(was.st_mode) ? &was : nullptr);
  bool ok = write_whole(fd, encode_state(s)) && ::fsync(fd) == 0;
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && league_state_rename(tmp.c_str(), LEAGUE_FILE) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    why = std::string(LEAGUE_FILE) + ": " + std::strerror(saved ? saved : EIO);
    ::unlink(tmp.c_str());
  }
  return ok;
}


// league.members is the sysop's own file, read as any setting is.
bool read_members(const LeagueConfig& c, std::vector<MemberLine>& listed, std::string& why) {
  std::ifstream in(c.members_file, std::ios::binary);
  if (!in) {
    why = c.members_file + ": " + errno_text();
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!parse_members(bytes, c.members_file, listed, why)) return false;
  for (const MemberLine& m : listed)
    if (m.address == c.address) {
      why = c.members_file + ": lists the hub's own address " + format_address(c.address);
      return false;
    }
  return true;
}
