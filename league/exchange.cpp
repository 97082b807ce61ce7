// `torval --league`: the exchange of SCORES and STANDINGS through the
// netmail folder, and the league table the game shows.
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
#include "league/league.h"
#include "league/state.h"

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

struct Folder {
  int fd = -1;
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
};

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

// A message file open for reading: a regular file, never reached through a
// link.
struct MsgFile {
  int fd = -1;
  ~MsgFile() {
    if (fd >= 0) ::close(fd);
  }
  bool open(int dirfd, const std::string& name) {
    fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }
};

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

// Creates the message as the free N.msg from `next` on (the caller starts
// one above the highest in the folder, and at least 2: crashmail keeps 1.msg
// for itself), whole or not at all: the bytes go to a temporary name that a
// tosser does not read, then are linked in under a name nobody has; a name
// a tosser took meanwhile is passed over. `next` moves past the name used.
bool write_msg(int dirfd, const std::string& bytes, uint32_t& next, std::string& name, std::string& why) {
  std::string tmp = ".torval-" + std::to_string(::getpid()) + ".tmp";
  ::unlinkat(dirfd, tmp.c_str(), 0);  // left by a run that died with this pid
  int fd = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    why = tmp + ": " + errno_text();
    return false;
  }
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

bool save_state(const LeagueState& s, std::string& why) {
  std::string tmp = std::string(LEAGUE_FILE) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    why = tmp + ": " + errno_text();
    return false;
  }
  bool ok = write_whole(fd, encode_state(s)) && ::fsync(fd) == 0;
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), LEAGUE_FILE) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    why = std::string(LEAGUE_FILE) + ": " + std::strerror(saved ? saved : EIO);
    ::unlink(tmp.c_str());
  }
  return ok;
}

std::string today(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// The message that carries `text` (a written body, the same for every
// recipient) to `to`.
NetMsg league_msg(const LeagueConfig& c, const FtnAddress& to, const std::string& text, uint32_t sequence,
                  std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  NetMsg m;
  m.from = "Torval III";
  m.to = "Torval III";
  m.subject = "TORVAL " + c.league;
  m.date = msg_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  m.orig_zone = c.address.zone;
  m.orig_net = c.address.net;
  m.orig_node = c.address.node;
  m.orig_point = c.address.point;
  m.dest_zone = to.zone;
  m.dest_net = to.net;
  m.dest_node = to.node;
  m.dest_point = to.point;
  m.attr = MSG_PRIVATE | MSG_LOCAL;
  std::string id = format_address(c.address) + " " + std::to_string(sequence) + " " + format_address(to) + " " +
                   std::to_string(static_cast<long long>(now));
  m.body = route_kludges(to, c.address, crc32(id)) + text;
  return m;
}

const char* kind_name(BodyKind k) { return k == BodyKind::scores ? "SCORES" : "STANDINGS"; }

std::string summary(const LeagueBody& b) {
  std::string s = std::string(kind_name(b.kind)) + " " + std::to_string(b.sequence) + ", ";
  s += std::to_string(b.kind == BodyKind::scores ? b.scores.size() : b.boards.size()) + " boards";
  return s;
}

// The hub's table: its own boards and every listed member's latest SCORES,
// best first; equal scores keep that order. Only the top boards are made
// into lines; the rest are compared by reference.
void build_standings(const LeagueRunInput& in, const std::vector<MemberLine>& listed, LeagueState& s) {
  std::vector<ScoreLine> local;
  for (size_t i = 0; i < in.local.size() && i < LEAGUE_SCORES_MAX; ++i)
    local.push_back({in.local[i].score, clean_name(in.local[i].board, LEAGUE_NAME_MAX),
                     clean_name(in.local[i].handle, LEAGUE_NAME_MAX)});
  std::vector<MemberScores> kept;
  kept.reserve(listed.size());
  for (const MemberLine& m : listed)
    for (MemberScores& ms : s.members)
      if (ms.address == m.address) kept.push_back(std::move(ms));
  s.members = std::move(kept);
  struct Entry {
    uint32_t score;
    const FtnAddress* member;
    const ScoreLine* line;
  };
  std::vector<Entry> all;
  all.reserve(local.size() + s.members.size() * LEAGUE_SCORES_MAX);
  for (const ScoreLine& sl : local) all.push_back({sl.score, &in.config.address, &sl});
  for (const MemberScores& ms : s.members)
    for (const ScoreLine& sl : ms.scores) all.push_back({sl.score, &ms.address, &sl});
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
  if (all.size() > LEAGUE_BOARDS_MAX) all.resize(LEAGUE_BOARDS_MAX);
  s.boards.clear();
  for (size_t i = 0; i < all.size(); ++i)
    s.boards.push_back({static_cast<int>(i + 1), all[i].score, *all[i].member, all[i].line->board, all[i].line->handle});
  s.bbses.clear();
  s.bbses.push_back({in.config.address, in.config.bbs_name});
  for (const MemberLine& m : listed) s.bbses.push_back(m);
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

}  // namespace

bool league_table(const LeagueConfig& c, std::vector<LeagueRow>& rows, std::string& why) {
  rows.clear();
  LeagueState s;
  if (!load_state(c, s, why)) return false;
  for (const BoardLine& b : s.boards) {
    LeagueRow r{b.rank, b.score, b.member, b.board, b.handle, format_address(b.member)};
    for (const MemberLine& m : s.bbses)
      if (m.address == b.member) r.bbs_name = m.bbs_name;
    rows.push_back(std::move(r));
  }
  return true;
}

bool league_row_is(const LeagueConfig& c, const LeagueRow& row, const char* bbsname, const char* sysopname) {
  if (!(row.member == c.address) || row.board.empty()) return false;
  std::string board = clean_name(bbsname, LEAGUE_NAME_MAX), handle = clean_name(sysopname, LEAGUE_NAME_MAX);
  if (row.board == board && row.handle == handle) return true;
  // Names that long may have been cut to fit the hub's line (its longest
  // prefix, "B 100 4294967295 32767:32767/32767.32767 ", leaves 37 for
  // board and handle): a cut name still counts.
  return row.board.size() + row.handle.size() >= 37 && board.rfind(row.board, 0) == 0 &&
         handle.rfind(row.handle, 0) == 0;
}

bool league_exchange(const LeagueRunInput& in, std::string& why) {
  const LeagueConfig& c = in.config;
  auto log = [&](const std::string& line) {
    if (in.log) in.log(line);
  };
  std::vector<MemberLine> listed;
  if (c.is_hub() && !read_members(c, listed, why)) return false;
  Folder folder;
  folder.fd = ::open(c.netmail.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) {
    why = c.netmail + ": " + errno_text();
    return false;
  }
  // One run at a time (the event's and the maintenance's may overlap): two
  // would take the same mail, send the same sequence number and write
  // league.dat.tmp together. A run holds the lock for milliseconds.
  int locked;
  do locked = ::flock(folder.fd, LOCK_EX);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    why = c.netmail + ": cannot lock: " + errno_text();
    return false;
  }
  LeagueState s;
  if (!load_state(c, s, why)) return false;
  std::vector<std::pair<uint32_t, std::string>> names;
  if (!list_msgs(folder.fd, names, why)) {
    why = c.netmail + ": " + why;
    return false;
  }

  std::vector<std::pair<std::string, uint16_t>> taken;  // file, its attribute
  std::vector<uint32_t> moved;                           // numbers moved to bad/
  const std::string subject = "TORVAL " + c.league;
  bool new_scores = false;
  std::string bytes;  // one buffer for every file
  for (const auto& [number, name] : names) {
    // The header tells whether a message may be ours and unread; only those
    // are read on, so old mail left in the folder costs one short read each.
    MsgFile f;
    std::string_view their_subject;
    uint16_t attr = 0;
    bytes.clear();
    if (!f.open(folder.fd, name) || !read_to_end(f.fd, bytes, MSG_HEADER_SIZE) ||
        !peek_msg(bytes, their_subject, attr))
      continue;  // vanished, no file, or too short to be anything
    // Another league's mail may share the folder (a second game folder on
    // the same address): only our own subject makes a message ours.
    if (their_subject != subject || (attr & (MSG_LOCAL | MSG_RECD))) continue;
    std::string problem;
    NetMsg m;
    if (!read_to_end(f.fd, bytes, LEAGUE_MSG_MAX + 1) || !decode_msg(bytes, m, problem)) continue;
    FtnAddress dest, orig;
    if (!msg_route(m.body, dest, orig) || !(dest == c.address)) continue;  // not for us: never touched
    LeagueBody b;
    std::string refusal;
    if (bytes.size() > LEAGUE_MSG_MAX) refusal = "larger than " + std::to_string(LEAGUE_MSG_MAX / 1024) + " KB";
    else if (!parse_body(m.body, b, refusal)) {
    } else if (b.league != c.league) refusal = "foreign league " + b.league;
    else if (!(b.from == orig))
      refusal = "first line names " + format_address(b.from) + ", not the origin " + format_address(orig);
    else if (c.is_hub() ? std::none_of(listed.begin(), listed.end(), [&](const MemberLine& l) { return l.address == orig; })
                        : !(orig == c.hub))
      refusal = "unknown sender";
    else if (b.kind != (c.is_hub() ? BodyKind::scores : BodyKind::standings))
      refusal = std::string("unexpected ") + kind_name(b.kind);
    else if (b.sequence <= last_taken(s, orig))
      refusal = "old sequence " + std::to_string(b.sequence) + " (last taken " + std::to_string(last_taken(s, orig)) + ")";
    if (!refusal.empty()) {
      std::string where, err;
      if (move_aside(folder.fd, name, where, err)) {
        moved.push_back(number);
        log("refused " + name + " from " + format_address(orig) + ": " + refusal + "; moved to " + where);
      } else
        log("refused " + name + " from " + format_address(orig) + ": " + refusal + "; not moved aside: " + err);
      continue;
    }
    mark_taken(s, orig, b.sequence);
    const std::string what = summary(b);
    if (b.kind == BodyKind::scores) {
      auto it = std::find_if(s.members.begin(), s.members.end(), [&](const MemberScores& ms) { return ms.address == orig; });
      if (it == s.members.end()) it = s.members.insert(s.members.end(), MemberScores{orig, "", {}});
      it->date = b.date;
      it->scores = std::move(b.scores);
      new_scores = true;
    } else {
      s.boards = std::move(b.boards);
      s.bbses = std::move(b.members);
    }
    taken.emplace_back(name, m.attr);
    log("read " + name + " from " + format_address(orig) + ": " + what);
  }

  // What is due: one body, to the hub or to every member; sequence numbers
  // are saved before any message carries them, so a crash can skip a
  // number but never send one twice.
  LeagueBody due;
  std::vector<FtnAddress> recipients;
  if (c.is_hub()) {
    build_standings(in, listed, s);
    if (new_scores) {
      due.kind = BodyKind::standings;
      due.league = c.league;
      due.from = c.address;
      due.sequence = s.next_sequence++;
      due.boards = s.boards;
      due.members = s.bbses;
      for (const MemberLine& m : listed) recipients.push_back(m.address);
    }
  } else if (s.scores_sent != today(in.now)) {
    due.kind = BodyKind::scores;
    due.league = c.league;
    due.from = c.address;
    due.sequence = s.next_sequence++;
    due.scores.assign(in.local.begin(), in.local.begin() + std::min(in.local.size(), LEAGUE_SCORES_MAX));
    due.date = today(in.now);
    s.scores_sent = due.date;
    recipients.push_back(c.hub);
  }
  if (!save_state(s, why)) return false;

  for (const auto& [name, attr] : taken) {
    std::string err;
    if (!set_recd(folder.fd, name, attr, err)) log("could not mark " + name + " received: " + err);
  }
  if (recipients.empty()) return true;
  // The folder was listed once: new names go on from the highest number
  // still there (a tosser's new mail meanwhile is passed over when linking).
  uint32_t next = 2;
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (std::find(moved.begin(), moved.end(), it->first) == moved.end()) {
      next = std::max(next, it->first + 1);
      break;
    }
  // The body is the same for every recipient: only the addressing differs.
  const std::string text = write_body(due), what = summary(due);
  for (const FtnAddress& to : recipients) {
    std::string name;
    if (!write_msg(folder.fd, encode_msg(league_msg(c, to, text, due.sequence, in.now)), next, name, why)) {
      why = c.netmail + "/" + why;
      return false;
    }
    log("wrote " + name + " to " + format_address(to) + ": " + what);
  }
  return true;
}
