// scores.asc and scores.ans.
#include "game/bulletin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

// Names as typed may hold codes and carets; a bulletin shows them bare and
// keeps out anything that could move the cursor.
std::string printable(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    out += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  return out;
}

bool write_atomically(const std::string& name, const std::string& bytes, std::string& error) {
  std::string tmp = name + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = tmp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && std::rename(tmp.c_str(), name.c_str()) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    error = name + ": " + std::strerror(saved ? saved : EIO);
    ::unlink(tmp.c_str());
  }
  return ok;
}

}  // namespace

std::string bulletin_text(const std::vector<tUserRecord>& players, bool ansi) {
  std::vector<const tUserRecord*> ranked;
  for (const tUserRecord& p : players)
    if (p.status != STATUS_DELETED) ranked.push_back(&p);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const tUserRecord* a, const tUserRecord* b) { return a->skore_now > b->skore_now; });
  const char* title = ansi ? "\x1b[0;1;37m" : "";
  const char* rule = ansi ? "\x1b[0;34m" : "";
  const char* figure = ansi ? "\x1b[1;36m" : "";
  const char* plain = ansi ? "\x1b[0;32m" : "";
  const char* reset = ansi ? "\x1b[0m" : "";
  std::string out;
  out += std::string(title) + "Torval III -- the boards of this BBS, best score first\r\n";
  out += std::string(rule) + kRule + "\r\n";
  char line[200];
  std::snprintf(line, sizeof line, "%s%-5s %-30s %-22s %10s %6s\r\n", plain, "Place", "Board", "Sysop", "Score",
                "Users");
  out += line;
  int place = 0;
  for (const tUserRecord* p : ranked) {
    long users = static_cast<long>(p->users_f) + p->users_p;
    std::snprintf(line, sizeof line, "%s%5d %s%-30.30s %-22.22s %s%10lu %6ld\r\n", figure, ++place, plain,
                  printable(p->bbsname).c_str(), printable(p->sysopname).c_str(), figure,
                  static_cast<unsigned long>(p->skore_now), users);
    out += line;
  }
  if (ranked.empty()) out += std::string(plain) + "No boards yet. Be the first sysop in town!\r\n";
  out += std::string(rule) + kRule + reset + "\r\n";
  return out;
}

bool write_bulletins(std::string& error) {
  PlayerScan pass = scan_players();
  return write_atomically("scores.asc", bulletin_text(pass.records, false), error) &&
         write_atomically("scores.ans", bulletin_text(pass.records, true), error);
}
