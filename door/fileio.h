// Whole reads and writes of a file descriptor, shared by everything that
// writes a file of its own (records, bulletins, the log, league netmail).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes all of `bytes`, going on after a signal or a short write. False on
// failure with errno set (EIO when the system wrote nothing and said why
// not).
bool write_whole(int fd, std::string_view bytes);

// Appends to `out` everything from the file position to the end of the
// file, or only until `out` holds `limit` bytes (a cap on what a file from
// outside may make us hold; the caller tells a file cut at the cap from
// one that ended there by asking for a byte more). False on a read error,
// with errno set.
bool read_to_end(int fd, std::string& out, size_t limit = SIZE_MAX);

// The whole of the file at `path`, into `out` (a read that fails part way
// keeps what it had, as a stream would). False, with errno set, when the
// file cannot be opened. Plain reads: a visit reads its drop file,
// torval.cfg and the display files this way, and a file stream costs it
// the C++ locale's setting up and a buffer of its own.
bool read_whole_file(const char* path, std::string& out);

// Files made in the game folder belong to whoever the folder's files
// belong to: a tool run as root (sudo torval --maintenance) would otherwise
// leave root's 0644 files in the BBS user's folder, and every visit after
// it would be refused. `fd` is the file `name` (in the game folder) that
// this process has just made, or opened with O_CREAT. With `was`, the stat
// of the file it replaces, it takes that file's owner, group and mode;
// without, a file that root made takes the owner and group of the game
// folder, and a file that was there keeps its own. Only root can give a
// file away, so for anybody else only the mode is kept. Nothing is changed
// unless `name` is `fd`'s file itself, with no other link: a link another
// user put in the folder never gives that user a file of root's. Failures
// are ignored: the file still works for this process, and --check names
// any file the folder's owner cannot use.
struct stat;
void keep_owner(int fd, const char* name, const struct stat* was = nullptr);
// The same for a new file in the folder `dirfd` rather than the game
// folder (the league's netmail, in the tosser's folder).
void keep_owner_in(int dirfd, int fd, const char* name);
// The same for a file the door does not hold open itself (SQLite's
// torval.db, the new game's kept copy of it), by its name in the game
// folder, never through a link; with `was`, as above. The file must be one
// no SQLite connection of this process has open: closing the descriptor
// taken here would drop that connection's locks.
void keep_owner(const char* name, const struct stat* was = nullptr);
// "bbs:bbs": a user and a group by name, or by number when unnamed.
std::string owner_name(unsigned uid, unsigned gid);
// Called at the start of the door linked whole with the C library
// (build/torval): its lookups of users and groups then ask /etc/passwd and
// /etc/group only. The machine's other name services (systemd's, sss's,
// ldap's) are modules built for the shared C library, and systemd's
// crashes a static program that loads it; an owner known only to them is
// shown by number.
void names_from_files_only();
// Every lookup of a user or a group goes through this first.
void before_name_lookup();
// "files kept owned by bbs:bbs" when this process runs as root in a game
// folder that belongs to another user, else "": a tool says it once.
std::string ownership_note();
