// Drop-file readers. Each reads only the lines the kit uses, and checks
// each of them, so a file of another format or a truncated one is refused
// with the line that gave it away rather than read as a made-up caller.
#include "door/dropfile.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "door/fileio.h"

namespace {

// Counted in bytes, and applied by name_field after cleaning, so an escape sequence that is taken
// out uses up none of the 35.
constexpr size_t kMaxName = 35;

// Returns a view into the same bytes, with nothing copied. Only the back end drops '\r': that is
// the CR of a CR LF line end, left over once Lines has split at the LF.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string u(s);
  // toupper is undefined for negative values, which a CP437 letter would be where char is signed;
  // hence the cast to unsigned char first.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

std::string_view base_name(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A drop file's lines, trimmed, with the error wording every reader shares.
class Lines {
 public:
  // Keeps views into both arguments, so `bytes` and `file_name` must outlive the object. The
  // parsers hold it as a local and copy what they keep into strings.
  Lines(std::string_view bytes, std::string_view file_name) : file_(file_name) {
    // DOS writers may end the file with the end-of-file mark.
    size_t eof = bytes.find('\x1a');
    if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
    // Blank lines count, so positions match the file: "a\n\nb" is three lines. A final newline
    // opens no further line: "a\nb\n" is two.
    while (!bytes.empty()) {
      size_t nl = bytes.find('\n');
      lines_.push_back(trim(bytes.substr(0, nl)));
      bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    }
  }

  size_t count() const { return lines_.size(); }
  // Lines count from 1, as in the format descriptions and the errors. The index is not checked:
  // call require for this line or a later one first.
  std::string_view at(int n) const { return lines_[static_cast<size_t>(n - 1)]; }

  // An error for line `n`; the reader returns it at once.
  DropResult fail(int n, const std::string& what) const {
    DropResult r;
    r.error = std::string(file_) + " line " + std::to_string(n) + ": " + what;
    return r;
  }

  // Gives nothing when the line exists, even if it is empty, and the finished error when the file
  // is too short. One call for the highest line of a group covers the lower ones too, so
  // require(7) also allows at(4) and at(6).
  std::optional<DropResult> require(int n, const char* field) const {
    if (static_cast<size_t>(n) <= lines_.size()) return std::nullopt;
    return fail(n, std::string(field) + " is missing (the file has " + std::to_string(lines_.size()) +
                       " line" + (lines_.size() == 1 ? "" : "s") + ")");
  }

  // The whole number on line `n` within [lo, hi].
  std::optional<long long> number(int n, long long lo, long long hi) const {
    std::string_view s = at(n);
    // Eighteen characters at most: eighteen nines still fit in a long long, so the loop below
    // cannot overflow and needs no check of its own.
    if (s.empty() || s.size() > 18) return std::nullopt;
    bool neg = s[0] == '-';
    if (neg) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    // Only plain digits pass after the optional minus: "-12" gives -12, while "+5", "5.0" and "1
    // 2" are refused.
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
  }

  DropResult bad_number(int n, const char* field) const {
    return fail(n, std::string(field) + " '" + std::string(at(n)) + "' is not a number in range");
  }

 private:
  std::string_view file_;
  std::vector<std::string_view> lines_;
};

std::string name_field(std::string_view s) { return clean_name(s).substr(0, kMaxName); }

// A prefix test in either letter case that asks for no word boundary. An `s` shorter than `word`
// simply compares unequal.
bool starts_with_word(std::string_view s, std::string_view word) {
  return upper(s.substr(0, word.size())) == upper(word);
}

// "COM0" .. "COM99", with or without the colon DOOR.SYS writes.
bool is_com_port(std::string_view s) {
  // `end` leaves out a closing colon, so "COM1:" and "COM1" both have end 4 and one digit to
  // check. "COM:" has end 3 and no digit, "COM100" has end 6: both are refused.
  std::string u = upper(s);
  if (u.size() < 4 || u.compare(0, 3, "COM") != 0) return false;
  size_t end = u.back() == ':' ? u.size() - 1 : u.size();
  if (end <= 3 || end > 5) return false;
  return std::all_of(u.begin() + 3, u.begin() + static_cast<long>(end), [](char c) { return c >= '0' && c <= '9'; });
}

// Rounds down, then clamps while still a long long, so the cast to int cannot lose anything: 480
// gives 8, 30 gives 1 rather than 0, and a huge count gives 10080, one week.
int minutes_from_seconds(long long seconds) {
  return static_cast<int>(std::clamp<long long>(seconds / 60, 1, 1440 * 7));
}

// A caller with no time left is still given one minute: the BBS let them in.
// No BBS gives a week; a bigger number is garbage, and must not overflow.
int at_least_one(long long minutes) { return static_cast<int>(std::clamp<long long>(minutes, 1, 1440 * 7)); }

}  // namespace

// One pass that copies printable bytes and skips each escape sequence whole, so "ESC[31mBob" gives
// "Bob" and not "[31mBob". A sequence that never ends swallows the rest of the name.
std::string clean_name(std::string_view raw) {
  std::string out;
  size_t i = 0;
  // Compared as unsigned, so bytes from 128 up are large numbers and are kept; as signed char they
  // would fall below 0x20 and be dropped.
  auto at = [&](size_t k) { return static_cast<unsigned char>(raw[k]); };
  while (i < raw.size()) {
    unsigned char c = at(i);
    if (c != 0x1b) {
      if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
      ++i;
      continue;
    }
    ++i;  // ESC
    if (i >= raw.size()) break;
    unsigned char kind = at(i++);
    if (kind == '[') {
      // CSI: parameter and intermediate bytes, then one final byte.
      while (i < raw.size() && !(at(i) >= 0x40 && at(i) <= 0x7e)) ++i;
      if (i < raw.size()) ++i;
    } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      // OSC, DCS, SOS, PM, APC: a string up to BEL or ST (ESC \).
      while (i < raw.size() && at(i) != 0x07 && !(at(i) == 0x1b && i + 1 < raw.size() && raw[i + 1] == '\\')) ++i;
      // BEL is one byte, ST is two. The loop stops at an ESC only when the backslash after it is
      // there, so stepping by 2 stays within `raw`.
      if (i < raw.size()) i += at(i) == 0x07 ? 1 : 2;
    } else {
      // Two-byte escapes, with any intermediate bytes (ESC ( B).
      while (kind >= 0x20 && kind <= 0x2f && i < raw.size()) kind = at(i++);
    }
  }
  // Trimmed last, because taking out a sequence can leave blanks at an end that were inside the
  // name before.
  return std::string(trim(out));
}

DropResult parse_door32_sys(std::string_view bytes, std::string_view file_name) {
  Lines l(bytes, file_name);
  DropInfo d;
  d.kind = DropKind::door32_sys;
  if (auto e = l.require(1, "comm type")) return *e;
  auto comm = l.number(1, 0, 9);
  // Tests whether a number was read, not its value: comm type 0 is valid and passes.
  if (!comm) return l.bad_number(1, "comm type");
  d.comm_type = static_cast<int>(*comm);
  if (auto e = l.require(2, "comm handle")) return *e;
  // -1 is accepted as "no handle", and the upper bound keeps the cast to int exact.
  auto handle = l.number(2, -1, 1 << 30);
  if (!handle) return l.bad_number(2, "comm handle");
  d.socket_handle = static_cast<int>(*handle);
  if (auto e = l.require(7, "alias")) return *e;
  d.bbs_software = std::string(l.at(4).substr(0, 40));
  d.user_name = name_field(l.at(6));
  d.alias = name_field(l.at(7));
  // Some BBSes leave the real name empty for callers who never gave one.
  if (d.user_name.empty()) d.user_name = d.alias;
  if (d.user_name.empty()) return l.fail(6, "the caller's name is empty");
  if (auto e = l.require(9, "time left")) return *e;
  // Negative time is let through here and becomes one minute below, so an overdrawn caller is not
  // taken for a broken file.
  auto left = l.number(9, -1000000, 100000000);
  if (!left) return l.bad_number(9, "time left");
  // WWIV writes seconds here (480 for eight minutes); for the others a
  // value above a day, the most minutes any BBS gives, is seconds too.
  bool seconds = starts_with_word(d.bbs_software, "WWIV") || *left > 1440;
  // 480 is 8 minutes from WWIV but 480 minutes from another BBS; 3600 is above 1440 and so means
  // 60 minutes from either.
  d.minutes_left = seconds ? minutes_from_seconds(*left) : at_least_one(*left);
  if (auto e = l.require(10, "emulation")) return *e;
  auto emu = l.number(10, 0, 4);
  if (!emu) return l.bad_number(10, "emulation");
  d.ansi = *emu != 0;
  if (auto e = l.require(11, "node number")) return *e;
  auto node = l.number(11, 0, 65535);
  if (!node) return l.bad_number(11, "node number");
  d.node = static_cast<int>(*node);
  return DropResult{d, ""};
}

DropResult parse_door_sys(std::string_view bytes, std::string_view file_name) {
  Lines l(bytes, file_name);
  DropInfo d;
  d.kind = DropKind::door_sys;
  if (auto e = l.require(1, "comm port")) return *e;
  // The value itself is not kept; the check is there to tell a DOOR.SYS from a file of another
  // format.
  if (!is_com_port(l.at(1))) return l.fail(1, "comm port '" + std::string(l.at(1)) + "' is not COMn:");
  if (auto e = l.require(4, "node number")) return *e;
  auto node = l.number(4, 0, 65535);
  if (!node) return l.bad_number(4, "node number");
  d.node = static_cast<int>(*node);
  if (auto e = l.require(10, "the caller's name")) return *e;
  d.user_name = name_field(l.at(10));
  if (d.user_name.empty()) return l.fail(10, "the caller's name is empty");
  if (auto e = l.require(19, "minutes left")) return *e;
  auto minutes = l.number(19, -1000000, 1000000);
  if (!minutes) return l.bad_number(19, "minutes left");
  d.minutes_left = at_least_one(*minutes);
  if (auto e = l.require(20, "graphics")) return *e;
  std::string gr = upper(l.at(20));
  if (gr == "GR" || gr == "RIP") d.ansi = true;
  else if (gr == "NG" || gr == "7E") d.ansi = false;
  else return l.fail(20, "graphics '" + std::string(l.at(20)) + "' is not GR, NG or 7E");
  if (auto e = l.require(21, "page length")) return *e;
  auto rows = l.number(21, 0, 255);
  if (!rows) return l.bad_number(21, "page length");
  d.rows = static_cast<int>(*rows);
  // Both the 52-line form and its 31-line short form end well past line 21;
  // a file that stops before line 31 was cut short.
  if (auto e = l.require(31, "line 31")) return *e;
  if (l.count() >= 36) d.alias = name_field(l.at(36));
  return DropResult{d, ""};
}

DropResult parse_dorinfo_def(std::string_view bytes, std::string_view file_name) {
  Lines l(bytes, file_name);
  DropInfo d;
  d.kind = DropKind::dorinfo_def;
  if (auto e = l.require(1, "BBS name")) return *e;
  d.bbs_name = clean_name(l.at(1)).substr(0, 40);
  if (auto e = l.require(4, "comm port")) return *e;
  if (!is_com_port(l.at(4))) return l.fail(4, "comm port '" + std::string(l.at(4)) + "' is not COMn");
  if (auto e = l.require(8, "the caller's last name")) return *e;
  std::string first(l.at(7)), last(l.at(8));
  // An empty last name adds no blank after the first; an empty first name leaves a leading blank,
  // which clean_name trims.
  d.user_name = name_field(last.empty() ? first : first + " " + last);
  if (d.user_name.empty()) return l.fail(7, "the caller's name is empty");
  if (auto e = l.require(10, "graphics")) return *e;
  auto gr = l.number(10, 0, 99);
  if (!gr) return l.bad_number(10, "graphics");
  d.ansi = *gr > 0;
  if (auto e = l.require(12, "minutes left")) return *e;
  auto minutes = l.number(12, -1000000, 1000000);
  if (!minutes) return l.bad_number(12, "minutes left");
  d.minutes_left = at_least_one(*minutes);
  // The node is taken from the file's name, not its lines, so `file_name` is more than an error
  // label here.
  d.node = dorinfo_node(file_name);
  return DropResult{d, ""};
}

DropResult parse_chain_txt(std::string_view bytes, std::string_view file_name) {
  Lines l(bytes, file_name);
  DropInfo d;
  d.kind = DropKind::chain_txt;
  if (auto e = l.require(1, "user number")) return *e;
  // Checked only to recognise the format; the number is then dropped.
  if (!l.number(1, 0, 1 << 30)) return l.bad_number(1, "user number");
  if (auto e = l.require(3, "real name")) return *e;
  d.alias = name_field(l.at(2));
  d.user_name = name_field(l.at(3));
  if (d.user_name.empty()) d.user_name = d.alias;
  if (d.user_name.empty()) return l.fail(3, "the caller's name is empty");
  if (auto e = l.require(10, "screen rows")) return *e;
  auto cols = l.number(9, 0, 1000);
  if (!cols) return l.bad_number(9, "screen columns");
  auto rows = l.number(10, 0, 1000);
  if (!rows) return l.bad_number(10, "screen rows");
  d.cols = static_cast<int>(*cols);
  d.rows = static_cast<int>(*rows);
  if (auto e = l.require(14, "ANSI")) return *e;
  auto ansi = l.number(14, 0, 1);
  if (!ansi) return l.bad_number(14, "ANSI");
  d.ansi = *ansi == 1;
  if (auto e = l.require(16, "seconds left")) return *e;
  // Written as "nnnn.00".
  std::string_view secs = l.at(16);
  size_t dot = secs.find('.');
  std::string_view whole = secs.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : secs.substr(dot + 1);
  bool digits = !whole.empty() && whole.size() <= 12 &&
                std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                std::all_of(frac.begin(), frac.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return l.fail(16, "seconds left '" + std::string(secs) + "' is not a number");
  d.minutes_left = minutes_from_seconds(std::stoll(std::string(whole)));
  if (auto e = l.require(22, "BBS name")) return *e;
  d.bbs_name = clean_name(l.at(22)).substr(0, 40);
  return DropResult{d, ""};
}

// Goes by the name alone and opens nothing. What stands between DORINFO and .DEF is limited to two
// characters but not checked, so DORINFOX.DEF is accepted here and gets node 0 from dorinfo_node.
std::optional<DropKind> dropfile_kind(std::string_view path) {
  std::string n = upper(base_name(path));
  if (n == "DOOR32.SYS") return DropKind::door32_sys;
  if (n == "DOOR.SYS") return DropKind::door_sys;
  if (n == "CHAIN.TXT") return DropKind::chain_txt;
  // The length test must come first: it keeps the position n.size() - 4 from wrapping round on a
  // short name.
  if (n.size() >= 11 && n.compare(0, 7, "DORINFO") == 0 && n.compare(n.size() - 4, 4, ".DEF") == 0 &&
      n.size() <= 13)
    return DropKind::dorinfo_def;
  return std::nullopt;
}

int dorinfo_node(std::string_view path) {
  std::string n = upper(base_name(path));
  if (n.size() < 12) return 0;  // DORINFO.DEF
  // Eleven is the length of DORINFO plus .DEF, so what remains is the digits: DORINFO1A.DEF leaves
  // "1A", which is 1 * 16 + 10 = 26. Prefix and ending are taken for granted; the name should have
  // passed dropfile_kind.
  std::string digits = n.substr(7, n.size() - 11);
  int node = 0;
  for (char c : digits) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (v < 0) return 0;
    node = node * 16 + v;
  }
  return node;
}

// `path` picks the reader and is also the label in its errors. The error for an unknown name
// carries no line number, since no line was read.
DropResult parse_dropfile(std::string_view path, std::string_view bytes) {
  auto kind = dropfile_kind(path);
  if (!kind) {
    DropResult r;
    r.error = std::string(path) + ": not a drop file name the door knows (DOOR32.SYS, DOOR.SYS, "
                                  "DORINFOn.DEF, CHAIN.TXT)";
    return r;
  }
  switch (*kind) {
    case DropKind::door32_sys: return parse_door32_sys(bytes, path);
    case DropKind::door_sys: return parse_door_sys(bytes, path);
    case DropKind::dorinfo_def: return parse_dorinfo_def(bytes, path);
    case DropKind::chain_txt: return parse_chain_txt(bytes, path);
  }
  return DropResult{};
}

DropResult read_dropfile(const std::string& path) {
  std::string bytes;
  if (!read_whole_file(path.c_str(), bytes)) {
    DropResult r;
    // errno must still be that of the failed read, so put no call that could change it before this
    // line.
    r.error = path + ": " + std::strerror(errno);
    return r;
  }
  return parse_dropfile(path, bytes);
}

std::optional<std::string> find_dropfile(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened looks the same to the caller as one without a drop file.
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  int best_rank = 99;
  while (dirent* e = ::readdir(dir)) {
    auto kind = dropfile_kind(e->d_name);
    if (!kind) continue;
    // The order of DropKind's values is the search order: reordering the enum changes which file
    // wins. With DOOR.SYS (1) and CHAIN.TXT (3) in the folder, DOOR.SYS is taken.
    int rank = static_cast<int>(*kind);
    // Two of a rank (door32.sys and DOOR32.SYS): the name sorting first,
    // so the choice does not depend on the folder's order.
    if (rank < best_rank || (rank == best_rank && best && e->d_name < *best)) {
      best_rank = rank;
      // Copied into a string because the next readdir may overwrite the entry.
      best = e->d_name;
    }
  }
  ::closedir(dir);
  if (!best) return std::nullopt;
  return folder == "." ? *best : folder + "/" + *best;
}
