// torval --init, --maintenance and --new-game.
#include "sysop/admin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "door/cmdline.h"
#include "door/stdstreams.h"
#include "door/fileio.h"
#include "door/od.h"
#include "sysop/bulletin.h"
#include "sysop/recipes.h"
#include "sysop/season.h"
#include "world/globals.h"
#include "world/gamedb.h"
#include "world/identity.h"
#include "records/record.h"
#include "sysop/sysop.h"
#include "social/sysopmail.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"

namespace fs = std::filesystem;

#ifndef TORVAL_INSTALL_DATADIR
// The three fallbacks let the file compile without paths from the build; a definition given on the
// compiler's command line takes precedence.
#define TORVAL_INSTALL_DATADIR "/usr/local/share/torval"
#endif
#ifndef TORVAL_INSTALL_DOCDIR
#define TORVAL_INSTALL_DOCDIR "/usr/local/share/doc/torval"
#endif
#ifndef TORVAL_BUILD_DIR
#define TORVAL_BUILD_DIR ""
#endif
#ifndef TORVAL_SOURCE_DIR
#define TORVAL_SOURCE_DIR ""
#endif

namespace {

// The error_code overload makes a missing or unreachable folder count as "no" instead of throwing,
// so the candidate folders can be tried one after the other.
bool has_text_dat(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_regular_file(dir / "text.dat", ec);
}

// Gives the path as text when a regular file is there and an empty string otherwise, so an absent
// guide reaches next_steps as empty().
std::string existing(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

// The link in /proc gives the real location of the running program, whatever name or PATH entry
// started it. An empty path means it could not be read, and find_game_files then skips the two
// places that depend on it.
fs::path own_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

}  // namespace

// Tries three places in order and stops at the first that holds text.dat: the share folder beside
// the program, the source tree of the build, the folder compiled in. When none does, `data` stays
// empty and run_init refuses to go on. `guide` can be empty although `data` was found.
GameFiles find_game_files() {
  GameFiles f;
  fs::path here = own_folder();
  // Installed: <prefix>/bin (or games)/torval beside <prefix>/share/torval,
  // wherever the prefix is (a DESTDIR, a home folder).
  if (!here.empty() && has_text_dat(here / ".." / "share" / "torval")) {
    // Normalising folds the ".." away, so a program in /opt/bin yields /opt/share/torval rather
    // than /opt/bin/../share/torval in the messages.
    fs::path share = (here / ".." / "share").lexically_normal();
    f.data = (share / "torval").string();
    f.guide = existing(share / "doc" / "torval" / "SYSOP.md");
    return f;
  }
  std::error_code ec;
  // The source tree counts just for a program that runs from its build folder. equivalent()
  // compares the folders themselves, not their spelling, so links and relative parts do not
  // matter; with an error it gives false.
  if (!here.empty() && *TORVAL_BUILD_DIR && fs::equivalent(here, TORVAL_BUILD_DIR, ec) &&
      has_text_dat(fs::path(TORVAL_SOURCE_DIR) / "data")) {
    f.data = (fs::path(TORVAL_SOURCE_DIR) / "data").string();
    f.guide = existing(fs::path(TORVAL_SOURCE_DIR) / "docs" / "SYSOP.md");
    return f;
  }
  if (has_text_dat(TORVAL_INSTALL_DATADIR)) {
    f.data = TORVAL_INSTALL_DATADIR;
    f.guide = existing(fs::path(TORVAL_INSTALL_DOCDIR) / "SYSOP.md");
  }
  return f;
}

std::string config_template() {
  return "# torval.cfg: settings for every node that plays from this folder.\n"
         "# One setting a line, \"keyword value\". A \"#\" starts a comment, and so does\n"
         "# a semicolon.\n"
         "# The door's command line wins over this file. Take the \"#\" off a line\n"
         "# to use it. The values shown are the defaults.\n"
         "\n"
         "# bbs-name    Torval BBS  ; your BBS's name, for drop files that carry none\n"
         "# time        60          ; minutes a call may last, instead of the drop file's\n"
         "# inactivity  300         ; idle seconds before the caller is warned\n"
         "# hold        10          ; seconds the last screen waits for a key (0: no wait)\n"
         "# write-timeout 60        ; seconds output may wait on a caller who reads nothing\n"
         "# lock-timeout 30         ; seconds a wait for another node's lock on users.dat may last\n"
         "# charset     cp437       ; bytes sent to callers: cp437, utf8 or ascii\n"
         "# no-delay    no          ; yes: no pauses in progress bars\n"
         "# node        1           ; node number, when the drop file has none\n"
         "# player-name real        ; real: the drop file's real name names the player; alias: the handle\n"
         "# log-max-kb  1024        ; torval.log moves to torval.log.1 past this size\n"
         "# log-keep    5           ; old logs kept, torval.log.1 to torval.log.5\n"
         "# purge-days  0           ; --maintenance removes players idle this many days (0: never)\n"
         "# news-days   14          ; --maintenance keeps this many days of the board's news\n"
         "# mail-days   60          ; --maintenance deletes netmail older than this (0: never)\n"
         "# mail-per-sender 10      ; unread letters one sender may leave in a mailbox (1 to 50)\n"
         "# season-days 0           ; days a season lasts; --maintenance ends it (0: no seasons)\n"
         "# season-start 2027-02-01 ; the first season's first day (default: the day first seen)\n"
         "\n"
         "# An inter-BBS league over FTN netmail (the League section of the sysop's\n"
         "# guide). Without \"league\" there is none. Keys of the league live in\n"
         "# league.keys (mode 0600), made on the hub with --league-key, never here.\n"
         "# league          TORVAL01          ; the league's name, 1 to 8 letters and digits\n"
         "# league-address  21:1/101          ; this BBS's FTN address\n"
         "# league-hub      21:1/100          ; the hub's address (the hub: its own)\n"
         "# league-netmail  /var/spool/ftn/netmail  ; the tosser's *.msg netmail folder\n"
         "# league-bbs      Torval BBS        ; this BBS's name as other BBSes see it\n"
         "# league-members  league.members    ; the hub only: \"<address> <BBS name>\" a line\n"
         "# league-season-days  0             ; the hub only: days a league season lasts (0: none)\n"
         "# league-season-start 2027-02-01    ; the hub only: the first league season's first day\n";
}

namespace {

// Copies one file unless `to` exists; "copied", "kept" or an error.
std::string copy_missing(const fs::path& from, const fs::path& to, bool& failed) {
  std::error_code ec;
  // symlink_status looks at the link itself, so even a link that leads nowhere counts as present
  // and is kept. The words returned are padded to eight characters to line up the file names in
  // run_init's list.
  if (fs::exists(fs::symlink_status(to, ec))) return "kept    ";
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (ec) {
    // The flag is set here and never cleared, so one variable can gather the outcome of a whole
    // series of copies.
    failed = true;
    return "FAILED (" + ec.message() + ") ";
  }
  return "copied  ";
}

// Writes `bytes` into a new file `path`; never over one that is there.
bool write_new_file(const fs::path& path, const std::string& bytes, std::string& why) {
  // O_EXCL makes the test for an existing file and the creation one step, so a file that appears
  // after run_init's own look is still not overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // errno is saved before close() and unlink() can change it; EIO stands in when there is no error
  // number to report.
  int err = errno;
  // close() stands first in the condition so that the descriptor is closed even after a failed
  // write. An error that shows up at closing also counts as failure, and the partial file is then
  // removed.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    why = std::strerror(err ? err : EIO);
    ::unlink(path.c_str());
  }
  return ok;
}

// Run with sudo in a folder the sysop made and gave to the BBS's user
// first, what --init puts there is that user's too: a new file or folder
// of root's (`rel` in `dirfd`) takes the game folder's owner. A name that
// was there, or one that leads elsewhere, is left alone.
void give_new_to_folder_owner(int dirfd, const fs::path& rel, bool folder) {
  struct stat dir {}, mine {};
  if (dirfd < 0 || ::geteuid() != 0 || ::fstat(dirfd, &dir) != 0 || dir.st_uid == 0) return;
  if (folder) {
    if (::fstatat(dirfd, rel.c_str(), &mine, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(mine.st_mode) &&
        mine.st_uid == 0 &&
        ::fchownat(dirfd, rel.c_str(), dir.st_uid, dir.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
    }
    return;
  }
  int fd = ::openat(dirfd, rel.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  keep_owner_in(dirfd, fd, rel.c_str());
  ::close(fd);
}

// Run with sudo, --init leaves root's folder, which the BBS's user can
// neither write nor make users.dat in. The user it should go to is the one
// who owns the folder above (/bbs/doors of /bbs/doors/torval), when that
// is not root.
std::string root_folder_advice(const fs::path& dir) {
  struct stat st {}, up {};
  std::error_code ec;
  fs::path full = fs::absolute(dir, ec).lexically_normal();
  if (ec) full = dir;
  std::string d = full.string();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  if (::geteuid() != 0 || ::stat(d.c_str(), &st) != 0 || st.st_uid != 0) return "";
  std::string owner = "bbs:bbs";
  bool guessed = false;
  if (::stat(fs::path(d).parent_path().c_str(), &up) == 0 && up.st_uid != 0) {
    owner = owner_name(up.st_uid, up.st_gid);
    guessed = true;
  }
  return "The folder and its files belong to root, and the BBS's doors cannot write them. Give them to\n"
         "the user your BBS runs doors as" +
         std::string(guessed ? "" : " (bbs:bbs here stands for that user and group)") + ":\n  chown -R " + owner +
         " " + d + "\n";
}

void next_steps(std::ostream& out, const fs::path& dir, const GameFiles& files, const std::string& program) {
  // A BBS starts the door from its own folder: the recipes name the game
  // folder in full.
  std::error_code ec;
  // Normalising can leave a slash at the end ("/bbs/torval/"), which the loop below strips; a lone
  // "/" stays. If the absolute path cannot be worked out, the folder is shown as it was given.
  std::string d = fs::absolute(dir, ec).lexically_normal().string(), t = program;
  if (ec) d = dir.string();
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  out << "\nNext steps:\n"
      << "  1. Try it on this terminal:   cd " << d << " && " << t << " -L\n"
      << "     The sysop menu:            cd " << d << " && " << t << " CONFIG\n"
      << "  2. Add the door to your BBS (the recipes are also in the guide):\n";
  for (const BbsRecipe& r : bbs_recipes()) {
    // A recipe is split into lines so that each one gets the indent of the list around it.
    std::istringstream lines(recipe_text(r, t, d));
    for (std::string line; std::getline(lines, line);) out << "     " << line << "\n";
  }
  out << "  3. A nightly event:             cd " << d << " && " << t << " --maintenance\n"
      << "  4. Publish " << (fs::path(d) / "scores.html").string() << " on the BBS's web server.\n"
      << "  5. To join a league of BBSes: the league lines of torval.cfg, a key from the\n"
      << "     hub (" << t << " --league-key), and " << t << " --league after the tosser\n"
      << "Settings are in " << (fs::path(d) / "torval.cfg").string() << "; the whole set-up for each BBS is in\n"
      << "  " << (files.guide.empty() ? std::string("docs/SYSOP.md of the source") : files.guide) << "\n";
}

}  // namespace

int run_init(const std::string& dir_name, const GameFiles& files, const std::string& program, std::ostream& out,
             std::ostream& err) {
  if (files.data.empty()) {
    err << "torval: the game files (text.dat and the others) were not found beside the program, in "
        << TORVAL_INSTALL_DATADIR << " or in a source tree's data/\n";
    return 1;
  }
  if (dir_name.empty()) {
    err << "torval: --init needs the game folder to lay out\n";
    return 2;
  }
  fs::path dir(dir_name);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    err << "torval: " << dir_name << ": " << (ec ? ec.message() : std::string("not a folder")) << "\n";
    return 1;
  }
  bool failed = false;
  out << "Game folder " << dir_name << ", from " << files.data << ":\n";
  std::vector<fs::path> shipped;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(files.data, ec))
    if (e.is_regular_file()) shipped.push_back(fs::relative(e.path(), files.data));
  if (ec) {
    err << "torval: " << files.data << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(shipped.begin(), shipped.end());
  int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const fs::path& rel : shipped) {
    fs::path to = dir / rel;
    if (rel.has_parent_path() && fs::create_directories(to.parent_path(), ec))
      give_new_to_folder_owner(dirfd, rel.parent_path(), true);
    std::string done = copy_missing(fs::path(files.data) / rel, to, failed);
    if (done == "copied  ") give_new_to_folder_owner(dirfd, rel, false);
    out << "  " << done << rel.string() << "\n";
  }
  fs::path cfg = dir / "torval.cfg";
  if (fs::exists(fs::symlink_status(cfg, ec))) {
    out << "  kept    torval.cfg\n";
  } else {
    std::string why;
    if (write_new_file(cfg, config_template(), why)) {
      give_new_to_folder_owner(dirfd, "torval.cfg", false);
      out << "  wrote   torval.cfg (every setting, commented out)\n";
    } else {
      out << "  FAILED (" << why << ") torval.cfg\n";
      failed = true;
    }
  }
  out << "Files that were there already are kept as they are; users.dat is made by the first caller.\n";
  struct stat owned {};
  if (::geteuid() == 0 && dirfd >= 0 && ::fstat(dirfd, &owned) == 0 && owned.st_uid != 0)
    out << "Run as root: files kept owned by " << owner_name(owned.st_uid, owned.st_gid) << ".\n";
  if (dirfd >= 0) ::close(dirfd);
  out << root_folder_advice(dir);
  if (failed) {
    err << "torval: some files could not be put into " << dir_name << " (see above)\n";
    return 1;
  }
  next_steps(out, dir, files, program);
  return 0;
}

// ------------------------------------------------------------ maintenance

void (*purge_seam)(int slot) = nullptr;

// Counts calendar days from the first date to the second, negative when the second is earlier:
// 2024-02-28 to 2024-03-01 gives 2. Returns false and leaves `days` alone when either date does
// not exist, such as month 0 or 30 February.
bool days_between(int from_yr, int from_mn, int from_dy, int to_yr, int to_mn, int to_dy, long& days) {
  using namespace std::chrono;
  year_month_day a{year{from_yr}, month{static_cast<unsigned>(from_mn)}, day{static_cast<unsigned>(from_dy)}};
  year_month_day b{year{to_yr}, month{static_cast<unsigned>(to_mn)}, day{static_cast<unsigned>(to_dy)}};
  // The tests on the plain ints catch zero and negative values, which could look like a valid
  // month or day after the cast to unsigned; ok() catches the dates that are too large.
  if (from_mn < 1 || from_dy < 1 || to_mn < 1 || to_dy < 1 || !a.ok() || !b.ok()) return false;
  days = static_cast<long>((sys_days(b) - sys_days(a)).count());
  return true;
}

namespace {

// Puts the separator before each name but the first: Ann and Bob become 'Ann', 'Bob', and an empty
// list gives an empty string.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "'" : ", '") + n + "'";
  return s;
}

// "'Ann Able' (board 'Ann Board') is online on node 2", for every slot
// another process marks.
std::string who_is_online() {
  std::string who;
  int count = 0;
  tUserRecord r;
  for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
    if (!slot_in_use_elsewhere(slot)) continue;
    // A slot can be marked although its record cannot be read; it is then named by number, counted
    // from 1, so slot 0 is "player 1".
    std::string one = readplyr(&r, slot) ? "'" + std::string(r.realname) + "' (board '" + r.bbsname + "')"
                                         : "player " + std::to_string(slot + 1);
    int node = slot_holder_node(slot);
    one += node >= 0 ? " is online on node " + std::to_string(node) : " is online on another node";
    who += (count++ ? ", " : "") + one;
  }
  return count ? who : "a player is online";  // none: gone again since the look
}

}  // namespace

int run_maintenance(int purge_days, const dt& day, std::ostream& out, std::ostream& err, int news_days, int mail_days) {
  auto report = [&](const std::string& line) {
    od_log(line);
    out << "torval: " << line << "\n";
  };
  if (any_slot_in_use_elsewhere()) {
    SeasonEnd due = season_end_due(day);
    report("maintenance: nothing done, " + who_is_online() +
           (due.record ? "; season " + std::to_string(due.number) + " ends at the next run when nobody plays"
                       : ""));
    return 0;
  }
  // A players file that is there but cannot be read must not pass for an
  // empty game (and empty bulletins). Every record access refuses a
  // symbolic link, so one is refused here as well, before anything is
  // purged or written.
  struct stat st {};
  if (::lstat(USERS_FILE, &st) == 0) {
    const char* not_file = S_ISLNK(st.st_mode)    ? "a symbolic link, not a regular file"
                           : !S_ISREG(st.st_mode) ? "not a regular file"
                                                  : nullptr;
    int fd = not_file ? -1 : ::open(USERS_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    std::string why = not_file ? not_file : std::strerror(errno);
    if (fd < 0) {
      err << "torval: " << USERS_FILE << ": " << why << "\n";
      report(std::string("maintenance failed: ") + USERS_FILE + ": " + why);
      return 1;
    }
    ::close(fd);
  }
  int pending = 0;
  std::vector<std::string> purged;
  bool failed = false;
  auto idle_enough = [&](const tUserRecord& r) {
    long idle = 0;
    return r.status != STATUS_DELETED && purge_days > 0 &&
           days_between(r.laston.yr, r.laston.mn, r.laston.dy, day.yr, day.mn, day.dy, idle) && idle >= purge_days;
  };
  tUserRecord r;
  for (int slot = 0; slot < MAX_PLAYERS && readplyr(&r, slot); ++slot) {
    if (r.status == STATUS_DELETED) {
      ++pending;
      continue;
    }
    if (!idle_enough(r)) continue;
    if (purge_seam) purge_seam(slot);
    // The slot's own mark, held from here to the write, keeps the player
    // out of the game meanwhile (as the sysop menu's delete does); a
    // player online holds it, and one who played since the look above
    // shows a new last-on date in the record read again under it.
    if (!mark_slot_in_use(slot)) continue;
    if (!readplyr(&r, slot) || !idle_enough(r)) {
      unmark_slot();
      continue;
    }
    r.status = STATUS_DELETED;
    bool saved = saveplyr(&r, slot) == 1;
    unmark_slot();
    if (!saved) {
      err << "torval: " << USERS_FILE << ": record " << slot + 1 << " could not be marked deleted\n";
      failed = true;
      continue;
    }
    purged.push_back(r.realname);
  }
  std::string line = "maintenance:";
  if (purge_days > 0)
    line += purged.empty() ? " nobody idle " + std::to_string(purge_days) + "+ days;"
                           : " purged " + std::to_string(purged.size()) + " idle " + std::to_string(purge_days) +
                                 "+ days (" + quoted_list(purged) + ");";
  if (pending + static_cast<int>(purged.size()) > 0) {
    int before = count_records();
    std::string why;
    switch (pack_players(why)) {
      case PackResult::packed_unflushed:
        err << "torval: " << why << "\n";
        [[fallthrough]];
      case PackResult::packed:
        line += " packed, " + std::to_string(before - plyrcnt) + " dropped, " + std::to_string(plyrcnt) + " kept;";
        break;
      case PackResult::players_online:
        line += " not packed, a player came online;";
        break;
      case PackResult::failed:
        line += " pack failed;";
        err << "torval: " << why << "\n";
        failed = true;
        break;
    }
  } else {
    line += " nothing to pack;";
  }
  std::string why;
  bool rewritten = false;
  if (write_bulletins(why, &rewritten)) {
    line += rewritten ? " bulletins written" : " bulletins unchanged";
  } else {
    line += " bulletins not written";
    err << "torval: " << why << "\n";
    failed = true;
  }
  bool store_failed = false;
  line += "; " + trim_news_and_mail(day, news_days, mail_days, &store_failed);
  report(line);
  if (store_failed) {
    err << "torval: torval.db could not be trimmed; torval --check tells what is wrong with it\n";
    failed = true;
  }
  // The season's end is a new game: its lock against logins, the old
  // players and store kept beside the new ones. Refused (a caller came
  // online meanwhile), it is due again at the next run.
  SeasonEnd due = season_end_due(day);
  if (due.record) {
    std::istringstream no_input;
    if (run_new_game(true, std::time(nullptr), no_input, out, err, &due) != 0) {
      // A caller who came online meanwhile is no failure: the next night.
      bool online = any_slot_in_use_elsewhere();
      report("season " + std::to_string(due.number) + " did not end (" +
             (online ? who_is_online() : std::string("see above")) + "); the next run tries again");
      failed = failed || !online;
    }
  }
  return failed ? 1 : 0;
}

// --------------------------------------------------------------- new game

namespace {

// Writes `bytes` to `name`, which must not exist yet (O_EXCL), and flushes
// it to disk; on failure nothing of it is left. It takes the owner and mode
// of `like` (users.dat), or the folder's owner when there is none.
bool write_flushed(const std::string& name, const std::string& bytes, const struct stat* like, int flags,
                   std::string& why) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0664);
  if (fd < 0) {
    why = name + ": " + std::strerror(errno);
    return false;
  }
  keep_owner(fd, name.c_str(), like);
  bool ok = write_whole(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    why = name + ": " + std::strerror(err ? err : EIO);
    ::unlink(name.c_str());
  }
  return ok;
}

// users-YYYYMMDD-HHMMSS.dat of `now`, or with -2, -3 ... behind it when an
// older game of the same second is kept already: the name offered is one
// that can be written.
std::string kept_name(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "users-%Y%m%d-%H%M%S", &tm);
  struct stat st {};
  std::string name = std::string(stamp) + ".dat";
  // lstat also sees a dangling link, which would block O_EXCL just as a file does. With
  // users-20240105-120000.dat taken, the next name tried is users-20240105-120000-2.dat. The
  // search stops at -999; if that is taken as well, the exclusive create in run_new_game refuses
  // it and nothing is changed.
  for (int n = 2; ::lstat(name.c_str(), &st) == 0 && n < 1000; ++n)
    name = std::string(stamp) + "-" + std::to_string(n) + ".dat";
  return name;
}

// Only the word itself starts a new game: "y" may be a key pressed by habit.
bool answered_yes(std::string answer) {
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  // The cast matters because tolower is undefined for negative char values. "YES " followed by a
  // carriage return is accepted, while "yes please" or a leading space is not.
  for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return answer == "yes";
}

}  // namespace

int run_new_game(bool yes, std::time_t now, std::istream& in, std::ostream& out, std::ostream& err,
                 const SeasonEnd* season) {
  auto refused = [&] {
    od_log("new game refused: a player is online");
    err << "torval: a player is online; no new game is started (try again when nobody plays)\n";
    return 1;
  };
  // Told before the question; looked at again under the lock below.
  if (any_slot_in_use_elsewhere()) return refused();
  int players = count_records();
  const std::string kept = kept_name(now);
  struct stat st {};
  bool have_file = ::stat(USERS_FILE, &st) == 0;
  if (!yes) {
    out << "Start a new game? ";
    if (have_file)
      out << USERS_FILE << " (" << players << " players) is kept as " << kept << "\nand the game starts again with nobody in it.";
    else
      out << "There is no " << USERS_FILE << " yet; an empty one is made.";
    out << " Type yes to go on: " << std::flush;
    std::string answer;
    std::getline(in, answer);
    if (!answered_yes(answer)) {
      out << "Nothing is changed (only \"yes\" starts a new game).\n";
      return 1;
    }
  }
  // A new game by hand may record the game it ends; --yes records it.
  SeasonEnd by_hand;
  if (!season && have_file && ask_to_record(yes, now, in, out, by_hand)) season = &by_hand;
  // All or nothing against visits: the whole file is locked from the look
  // at the marks to the rename, so no visit reads, saves or adds a player
  // in between. A visit that marked its slot before the look refuses the
  // new game; one that comes later waits for the lock and then finds the
  // new, empty file (packing works the same way).
  int held = open_users_locked(O_RDWR | O_CREAT, F_WRLCK, 0, 0);
  std::string bytes;
  if (held < 0 || ::fstat(held, &st) != 0 || !read_to_end(held, bytes)) {
    err << "torval: " << USERS_FILE << ": " << std::strerror(errno) << "; nothing is changed\n";
    if (held >= 0) ::close(held);
    return 1;
  }
  if (any_slot_in_use_elsewhere()) {
    ::close(held);
    return refused();
  }
  players = static_cast<int>(bytes.size() / RECORD_SIZE);
  std::string why;
  // O_EXCL: an older game kept under the same name is never written over.
  if (have_file && !write_flushed(kept.c_str(), bytes, &st, O_EXCL, why)) {
    ::close(held);
    err << "torval: " << why << "; nothing is changed\n";
    od_log("new game failed: " + why);
    return 1;
  }
  const std::string fresh = std::string(USERS_FILE) + ".new";
  ::unlink(fresh.c_str());
  bool ok = write_flushed(fresh, "", have_file ? &st : nullptr, O_EXCL, why);
  // The new file is locked before its name is users.dat, and stays locked
  // until torval.db is emptied too: a visit that opens it meanwhile waits,
  // and its first news ("opened its doors") goes into the new game's store,
  // neither into the kept copy nor wiped with the old news.
  int fresh_fd = ok ? ::open(fresh.c_str(), O_RDWR | O_CLOEXEC) : -1;
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (ok && (fresh_fd < 0 || ::fcntl(fresh_fd, F_OFD_SETLK, &whole) != 0)) {
    why = fresh + ": " + std::strerror(errno);
    ::unlink(fresh.c_str());
    ok = false;
  }
  if (ok && pack_ops.rename(fresh.c_str(), USERS_FILE) != 0) {
    why = std::string(USERS_FILE) + ": " + std::strerror(errno);
    ::unlink(fresh.c_str());
    ok = false;
  }
  if (!ok) {
    if (fresh_fd >= 0) ::close(fresh_fd);
    ::close(held);
    err << "torval: " << why << "; " << USERS_FILE << " is unchanged\n";
    od_log("new game failed: " + why);
    return 1;
  }
  // The old game's netmail and news stay beside its players.
  const std::string store_note = keep_old_news_and_mail(kept, err);
  ::close(fresh_fd);
  ::close(held);  // a visit waiting for the lock finds the new file and store
  int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  std::string line = have_file ? "new game: " + std::to_string(players) + " players kept in " + kept +
                                     ", users.dat started empty"
                               : std::string("new game: users.dat started empty (there was none)");
  line += store_note;
  od_log(line);
  out << "torval: " << line << "\n";
  // The hall of fame goes on in the new store, whatever the new game did
  // with the old one.
  std::string carry_why;
  if (have_file && !gamedb_carry_hall(kept_store_name(kept), carry_why))
    err << "torval: " << carry_why << "\n";
  if (season && season->record) out << "torval: " << finish_season(*season, bytes, err) << "\n";
  if (!write_bulletins(why)) {
    err << "torval: " << why << "\n";
    od_log("score bulletin not written: " + why);
  }
  return 0;
}

// ------------------------------------------------------------------ entry

namespace {

enum class Tool { none, init, maintenance, new_game };

// Matches whole words exactly; abbreviations and forms like --init=folder give Tool::none.
Tool tool_of(const char* arg) {
  if (std::strcmp(arg, "--init") == 0) return Tool::init;
  if (std::strcmp(arg, "--maintenance") == 0) return Tool::maintenance;
  if (std::strcmp(arg, "--new-game") == 0) return Tool::new_game;
  return Tool::none;
}

}  // namespace

// Scans the arguments without side effects, so the caller can decide between a tool and the normal
// door before options are parsed.
bool tool_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (tool_of(argv[i]) != Tool::none) return true;
  return false;
}

int run_tool(int argc, char** argv) {
  Tool tool = Tool::none;
  std::string dir;
  bool yes = false;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    Tool t = tool_of(argv[i]);
    if (t != Tool::none) {
      if (tool != Tool::none && tool != t) {
        tool_err() << "torval: --init, --maintenance and --new-game go one at a time\n";
        return 2;
      }
      tool = t;
      if (t == Tool::init) {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
          tool_err() << "torval: --init needs the game folder to lay out, as in: torval --init /bbs/doors/torval\n";
          return 2;
        }
        dir = argv[++i];
      }
      continue;
    }
    if (std::strcmp(argv[i], "--yes") == 0) {
      yes = true;
      continue;
    }
    rest.push_back(argv[i]);
  }
  if (yes && tool != Tool::new_game) {
    tool_err() << "torval: --yes goes with --new-game only\n";
    return 2;
  }
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  std::string program = ec ? std::string("torval") : self.string();
  if (tool == Tool::init) {
    if (rest.size() > 1) {
      tool_err() << "torval: --init takes the game folder and nothing else ('" << rest[1] << "')\n";
      return 2;
    }
    return run_init(dir, find_game_files(), program, tool_out(), tool_err());
  }

  // The game folder's torval.cfg holds purge-days and log-max-kb; the kit's
  // options (-N, --purge-days ...) may be given too.
  program_names();
  rest.push_back(nullptr);
  od_parse_cmd_line(static_cast<int>(rest.size()) - 1, rest.data());
  // Run from the wrong folder, a tool would start a game of its own there.
  struct stat st {};
  if (::stat("text.dat", &st) != 0 && ::stat(USERS_FILE, &st) != 0) {
    std::error_code here_ec;
    tool_err() << "torval: " << fs::current_path(here_ec).string() << " is no game folder (no text.dat, no "
              << USERS_FILE << "): run " << (tool == Tool::maintenance ? "--maintenance" : "--new-game")
              << " in the game folder, or lay one out with --init\n";
    return 1;
  }
  // Said once: sudo is how many sysops run their tools.
  if (std::string note = ownership_note(); !note.empty()) tool_out() << "torval: " << note << "\n";
  if (tool == Tool::maintenance) {
    dt day;
    finddate(&day);
    return run_maintenance(od_kit_options().purge_days.value_or(0), day, tool_out(), tool_err(),
                           od_kit_options().news_days.value_or(14), od_kit_options().mail_days.value_or(60));
  }
  return run_new_game(yes, std::time(nullptr), tool_in(), tool_out(), tool_err());
}
