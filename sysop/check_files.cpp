// The sysop's check of what the game folder's files are made of: the
// encoding each editable file was saved in, apd.dat's number, and whether
// the folder's owner (the BBS's user) can still read and write every file.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "door/charset.h"
#include "door/fileio.h"
#include "sysop/check.h"
#include "world/apd.h"
#include "world/datafile.h"

namespace {

// The files a sysop edits; the display files only when there.
constexpr const char* kEdited[] = {"text.dat",  "torval.cfg", "msgsa.dat",    "msgsv.dat",    "msgsr.dat", "virus.dat",
                                   "cpu.dat",   "apd.dat",    "mainmenu.ans", "mainmenu.asc", "torval.doc"};

// U+20AC gives "'€' (U+20AC)", while U+FFFD gives the number alone. Above U+FFFF the quotes hold
// U+FFFD instead of the character, and the number still tells which one it was.
std::string code_point_name(uint32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  std::string shown;
  if (cp != 0xFFFD) put_utf8(shown, cp <= 0xFFFF ? cp : 0xFFFD);
  return (shown.empty() ? std::string() : "'" + shown + "' ") + "(" + hex + ")";
}

void check_encodings(CheckReport& report, std::vector<std::string>& notes) {
  for (const char* name : kEdited) {
    auto bytes = load_file(name);
    if (!bytes) continue;
    std::string_view text = before_ctrl_z(*bytes);
    if (!is_utf8_text(text)) {
      // Without a byte of 0x80 or more the two encodings cannot be told apart; an empty text
      // passes all_of and so counts as ASCII.
      bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      notes.push_back(std::string(name) + (ascii ? ": ASCII (read the same as CP437 or UTF-8)" : ": CP437"));
      continue;
    }
    notes.push_back(std::string(name) + ": UTF-8, read as CP437");
    std::vector<Utf8Lost> lost;
    // Called for its list of losses only; the converted text is dropped and the file stays as it
    // is.
    utf8_to_cp437(text, &lost);
    for (const Utf8Lost& l : lost)
      report.add(name, l.line, code_point_name(l.code_point) + " has no CP437 character and shows as '?'");
  }
}

// The account that access is judged for, which need not be the one running the check.
struct Owner {
  uid_t uid;
  gid_t gid;
  std::string name;  // "bbs:bbs"
  std::vector<gid_t> groups;
};

Owner folder_owner(const struct stat& dir) {
  Owner o{dir.st_uid, dir.st_gid, owner_name(dir.st_uid, dir.st_gid), {}};
  before_name_lookup();
  struct passwd* pw = ::getpwuid(dir.st_uid);
  if (pw) {
    int n = 64;
    o.groups.resize(static_cast<size_t>(n));
    // A negative result means the list was too short, and n then holds the size needed: with 70
    // groups the first call fails, the list grows from 64 to 70 and the second call fills it.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, o.groups.data(), &n) < 0) {
      o.groups.resize(static_cast<size_t>(n));
      ::getgrouplist(pw->pw_name, pw->pw_gid, o.groups.data(), &n);
    }
    // Cuts the unused entries, which are zero and would otherwise pass for membership of group 0.
    o.groups.resize(static_cast<size_t>(std::max(n, 0)));
  }
  o.groups.push_back(dir.st_gid);
  return o;
}

// One class of bits decides, as in the kernel: owner first, then group, then others, with no
// falling through. The owner's own file with mode 0460 fails, since 0460 >> 6 is 4 and lacks the
// write bit, though its group may do both.
bool can_read_and_write(const Owner& o, const struct stat& f) {
  if (o.uid == 0) return true;
  mode_t bits = f.st_uid == o.uid ? (f.st_mode >> 6)
                : std::find(o.groups.begin(), o.groups.end(), f.st_gid) != o.groups.end() ? (f.st_mode >> 3)
                                                                                          : f.st_mode;
  return (bits & 6) == 6;
}

// When getcwd fails, the mending commands get paths from "." and hold only inside the game folder.
std::string here() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

void check_access(CheckReport& report) {
  struct stat dir {};
  if (::stat(".", &dir) != 0) return;
  const Owner owner = folder_owner(dir);
  DIR* d = ::opendir(".");
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  // readdir promises no order; sorting keeps the report the same from run to run.
  std::sort(names.begin(), names.end());
  const std::string folder = here();
  for (const std::string& name : names) {
    struct stat f {};
    // lstat judges a symbolic link as itself, so links are passed over like folders, as is a file
    // that vanished since the listing.
    if (::lstat(name.c_str(), &f) != 0 || !S_ISREG(f.st_mode) || can_read_and_write(owner, f)) continue;
    char mode[8];
    // The mask drops the file type bits: 0100644 prints as 0644.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(f.st_mode & 07777));
    std::string path = folder + "/" + name;
    std::string mend = f.st_uid == owner.uid ? "chmod u+rw " + path : "chown " + owner.name + " " + path;
    report.add(name, 0, std::string("owned by ") + owner_name(f.st_uid, f.st_gid) + " with mode " + mode + ", which " + owner.name +
                            " (the game folder's owner) cannot read and write; mend it with: " + mend);
  }
}

}  // namespace

void check_apd_dat(std::string_view bytes, CheckReport& report) {
  const std::string head = "apd.dat line 1: ";
  // The report adds file and line itself, so the same words at the head of the message are cut.
  if (std::string why = apd_problem(bytes); !why.empty())
    report.add("apd.dat", 1, why.rfind(head, 0) == 0 ? why.substr(head.size()) : why);
}

void check_folder_files(CheckReport& report, std::vector<std::string>& notes) {
  check_encodings(report, notes);
  if (auto bytes = load_text_file("apd.dat")) check_apd_dat(*bytes, report);  // optional
  check_access(report);
}
