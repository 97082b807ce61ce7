/*
 * Moves whole buffers through file descriptors and settles who owns files that a root process
 * creates. The reading and writing loops carry on after interrupted calls and report failure
 * through errno. The ownership functions first compare the open descriptor with what the name
 * leads to, then change owner or mode through the descriptor; one path has only a name and works
 * without opening the file. Name lookups pass through a one-time setup step, so the files-only
 * choice has to be made before the first of them.
 */
#include "door/fileio.h"

#include <fcntl.h>
#include <grp.h>
#ifdef __GLIBC__
#include <nss.h>
#endif
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied here; looping on it instead might
      // never end.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool read_to_end(int fd, std::string& out, size_t limit) {
  char buf[8192];
  while (out.size() < limit) {
    // Bytes already in `out` count towards the limit: with 8192 held and a limit of 10000, at most
    // 1808 are asked for.
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool read_whole_file(const char* path, std::string& out) {
  out.clear();
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  (void)read_to_end(fd, out);
  // close() may overwrite errno, so the value left by the read is put back after it.
  int err = errno;
  ::close(fd);
  errno = err;
  return true;
}

namespace {

bool running_as_root() { return ::geteuid() == 0; }

// The owner a new file of root's should have: the folder's, when that is
// not root itself.
bool folder_owner(struct stat& dir, int dirfd = AT_FDCWD) {
  return ::fstatat(dirfd, ".", &dir, 0) == 0 && dir.st_uid != 0;
}

// `fd` is the file `name` in `dirfd` leads to, itself and not through a
// link, and has no second name anywhere.
bool is_only_name_of(int fd, int dirfd, const char* name, struct stat& mine) {
  // Device and inode together identify a file, so a name since pointed elsewhere fails the match.
  // A link count above 1 fails too, as a change would also show under the other name.
  struct stat there {};
  return ::fstat(fd, &mine) == 0 && ::fstatat(dirfd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(there.st_mode) && there.st_dev == mine.st_dev && there.st_ino == mine.st_ino &&
         mine.st_nlink == 1;
}

void give_to_folder_owner(int fd, int dirfd, const char* name) {
  if (!running_as_root()) return;
  struct stat dir {}, mine {};
  // The order matters: `mine` is filled by is_only_name_of before its owner is tested.
  if (!folder_owner(dir, dirfd) || !is_only_name_of(fd, dirfd, name, mine) || mine.st_uid != 0) return;
  if (::fchown(fd, dir.st_uid, dir.st_gid) != 0) {
  }
}

}  // namespace

void keep_owner(int fd, const char* name, const struct stat* was) {
  if (!was) {
    give_to_folder_owner(fd, AT_FDCWD, name);
    return;
  }
  struct stat mine {};
  if (!is_only_name_of(fd, AT_FDCWD, name, mine)) return;
  if (running_as_root() && ::fchown(fd, was->st_uid, was->st_gid) != 0) {
  }
  // After the chown, which clears the set-id bits.
  if (::fchmod(fd, was->st_mode & 07777) != 0) {
  }
}

void keep_owner_in(int dirfd, int fd, const char* name) { give_to_folder_owner(fd, dirfd, name); }

void keep_owner(const char* name, const struct stat* was) {
  if (was) {
    // O_NOFOLLOW makes a symbolic link fail to open, and O_NONBLOCK keeps a FIFO without a writer
    // from blocking here.
    int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    keep_owner(fd, name, was);
    ::close(fd);
    return;
  }
  if (!running_as_root()) return;
  struct stat dir {}, mine {};
  if (!folder_owner(dir) || ::lstat(name, &mine) != 0 || !S_ISREG(mine.st_mode) || mine.st_nlink != 1 ||
      mine.st_uid != 0)
    return;
  if (::fchownat(AT_FDCWD, name, dir.st_uid, dir.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
  }
}

namespace {
bool names_in_files_only = false;
}

void names_from_files_only() { names_in_files_only = true; }

void before_name_lookup() {
#ifdef __GLIBC__
  // Set once, on the first lookup: the setting reads /etc/nsswitch.conf,
  // which a visit that names nobody need not pay for.
  static bool set = false;
  if (names_in_files_only && !set) {
    set = true;
    // Must precede the first getpwuid or getgrgid, since it selects the sources they consult.
    __nss_configure_lookup("passwd", "files");
    __nss_configure_lookup("group", "files");
  }
#endif
}

std::string owner_name(unsigned uid, unsigned gid) {
  before_name_lookup();
  struct passwd* pw = ::getpwuid(uid);
  struct group* gr = ::getgrgid(gid);
  // Each half falls back separately: an unnamed uid 1001 with a gid named users gives
  // "1001:users".
  return (pw ? std::string(pw->pw_name) : std::to_string(uid)) + ":" +
         (gr ? std::string(gr->gr_name) : std::to_string(gid));
}

std::string ownership_note() {
  struct stat dir {};
  if (!running_as_root() || !folder_owner(dir)) return "";
  return "files kept owned by " + owner_name(dir.st_uid, dir.st_gid);
}
