// scores.asc, scores.ans and scores.html.
#include "game/bulletin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "door/charset.h"

namespace {

// Raw CP437 line-drawing bytes, fit only for the two text bulletins; the UTF-8 page draws its
// lines with CSS.
constexpr const char* kRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

// Names as typed may hold codes and carets; a bulletin shows them bare and
// keeps out anything that could move the cursor.
std::string printable(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    // Without the cast, a CP437 byte such as 0xC4 is negative where char is signed, so it would
    // pass the test below 32 and turn into a space.
    unsigned char c = static_cast<unsigned char>(*p);
    // One byte in, one byte out, so a name keeps its length. ESC (27) becomes a space, and no
    // colour or cursor sequence can start inside a name.
    out += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  return out;
}

// Writes the whole text to a side file in the same folder, then renames it over `name`, so a
// reader finds either the old bulletin or the complete new one. On failure `error` is set and the
// old file stays.
bool write_atomically(const std::string& name, const std::string& bytes, std::string& error) {
  std::string tmp = name + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = tmp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  // A write may take only part of the bytes: if 4096 of 5000 go out, the next round starts at
  // offset 4096 with 904 left. An interrupted call is simply repeated.
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // Kept now because close may change errno.
  int saved = errno;
  // close stands first in the expression so that the descriptor is released even after a failed
  // write.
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

// The result points into `players`, which must outlive it and not be resized meanwhile.
std::vector<const tUserRecord*> ranked_live(const std::vector<tUserRecord>& players) {
  std::vector<const tUserRecord*> ranked;
  for (const tUserRecord& p : players)
    if (p.status != STATUS_DELETED) ranked.push_back(&p);
  // Stable, so equal scores keep their slot order: 50, 90, 50 in slots 0, 1, 2 rank as slots 1, 0,
  // 2.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const tUserRecord* a, const tUserRecord* b) { return a->skore_now > b->skore_now; });
  return ranked;
}

// A name as the page shows it: CP437 read as Unicode, and every character
// that means something to HTML written as an entity, so a board called
// "<script>" is text and nothing else.
std::string html_text(const char* cp437) {
  std::string utf8 = cp437_to_utf8(printable(cp437));
  std::string out;
  // Going byte by byte cannot split a character: in UTF-8 the bytes of a multi-byte character are
  // all 128 or more and match none of these cases.
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void html_table(std::string& out, const std::vector<const tUserRecord*>& rows, size_t limit) {
  out += "<table>\n<thead><tr><th class=\"n\">Place</th><th>Board</th><th>Sysop</th>"
         "<th class=\"n\">Score</th><th class=\"n\">Users</th></tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < rows.size() && i < limit; ++i) {
    const tUserRecord* p = rows[i];
    long users = static_cast<long>(p->users_f) + p->users_p;
    out += "<tr><td class=\"n\">" + std::to_string(i + 1) + "</td><td>" + html_text(p->bbsname) + "</td><td>" +
           html_text(p->sysopname) + "</td><td class=\"n\">" + std::to_string(p->skore_now) +
           "</td><td class=\"n\">" + std::to_string(users) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

}  // namespace

// An empty `written_at` leaves out the closing "Written" line.
std::string scores_html(const std::vector<tUserRecord>& players, const std::string& written_at) {
  std::vector<const tUserRecord*> ranked = ranked_live(players);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Torval III: the boards of this BBS</title>\n<style>\n"
      "body{background:#000;color:#aaa;font-family:monospace;margin:2em auto;max-width:60em;padding:0 1em}\n"
      "h1{color:#fff;font-size:1.4em}h2{color:#5ff;font-size:1.1em;margin-top:2em}\n"
      "table{border-collapse:collapse;width:100%}th{color:#55f;text-align:left;border-bottom:1px solid #55f}\n"
      "td,th{padding:.2em .6em}td{color:#5f5}.n{text-align:right}td.n{color:#5ff}\n"
      "p{color:#888}\n</style>\n</head>\n<body>\n<h1>Torval III: the boards of this BBS</h1>\n";
  if (ranked.empty()) {
    out += "<p>No boards yet. Be the first sysop in town!</p>\n";
  } else {
    out += "<h2>Top ten</h2>\n";
    html_table(out, ranked, 10);
    out += "<h2>Every board</h2>\n";
    html_table(out, ranked, ranked.size());
  }
  if (!written_at.empty()) out += "<p>Written " + html_text(written_at.c_str()) + ".</p>\n";
  out += "</body>\n</html>\n";
  return out;
}

std::string bulletin_text(const std::vector<tUserRecord>& players, bool ansi) {
  std::vector<const tUserRecord*> ranked = ranked_live(players);
  // Without `ansi` these are empty strings, so one set of formats serves both files and the
  // columns agree.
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
    // The precision cuts as well as pads: a 35-character board name loses its last 5, and the
    // columns after it stay in line.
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
  std::vector<tUserRecord> players;
  tUserRecord r;
  // The first slot for which readplyr returns zero ends the list.
  for (int slot = 0; slot < MAX_PLAYERS && readplyr(&r, slot); ++slot) players.push_back(r);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &tm);
  // All three files come from the same records. The first failure stops the chain, so later files
  // keep their previous contents and `error` tells of the one that failed.
  return write_atomically("scores.asc", bulletin_text(players, false), error) &&
         write_atomically("scores.ans", bulletin_text(players, true), error) &&
         write_atomically("scores.html", scores_html(players, stamp), error);
}
