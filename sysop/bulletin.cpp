// scores.asc, scores.ans and scores.html.
#include "sysop/bulletin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "door/charset.h"
#include "door/cmdline.h"
#include "door/fileio.h"
#include "door/od.h"
#include "social/hall.h"
#include "social/news.h"
#include "world/identity.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"
#include "world/season.h"
#include "sysop/bulletinstamp.h"

namespace {

constexpr const char* kRule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

// True when `name` holds exactly `bytes` already.
bool holds(const std::string& name, const std::string& bytes) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == bytes.size();
  char chunk[4096];
  size_t got = 0;
  while (same && got < bytes.size()) {
    ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(chunk, bytes.data() + got, static_cast<size_t>(n)) == 0;
    if (same) got += static_cast<size_t>(n);
  }
  ::close(fd);
  return same;
}

// The page's line that says when it was written: left out when a page is
// compared with the one there, so that only moved standings rewrite it.
constexpr std::string_view kWrittenOpen = "<p class=\"written\">";

std::string without_written_line(std::string page) {
  size_t at = page.find(kWrittenOpen);
  if (at != std::string::npos) {
    size_t end = page.find('\n', at);
    page.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return page;
}

// True when the page `name` holds is `page`, but for the time it was written.
bool holds_page(const std::string& name, const std::string& page) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string there;
  bool ok = read_to_end(fd, there);
  ::close(fd);
  return ok && without_written_line(there) == without_written_line(page);
}

// `rewritten` is set when the file had to be written.
bool write_atomically(const std::string& name, const std::string& bytes, std::string& error, bool& rewritten,
                      bool page = false) {
  // Standings that did not move leave the bulletin as it is: no new file,
  // no flush to disk, no rename under the BBS's feet.
  if (page ? holds_page(name, bytes) : holds(name, bytes)) return true;
  rewritten = true;
  std::string tmp = name + ".tmp";
  // A stale copy (a node that died here) goes first; the new one must be
  // of our own making, never a link that leads somewhere else.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
    error = tmp + ": " + std::strerror(errno);
    return false;
  }
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = tmp + ": " + std::strerror(errno);
    return false;
  }
  struct stat was {};
  keep_owner(fd, tmp.c_str(), ::lstat(name.c_str(), &was) == 0 && S_ISREG(was.st_mode) ? &was : nullptr);
  bool ok = write_whole(fd, bytes);
  // No flush to disk before the rename: a bulletin is made again from
  // users.dat by every visit that moves the standings, so a crash costs at
  // most a stale or empty bulletin until the next one, while a flush would
  // keep every caller waiting on the disk at Q. The rename still means a
  // reader sees the old file or the new one, never half of one.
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

namespace {

// One board's line without its colours: place, board, sysop, score and
// users, each cut or padded to its column and a blank between them.
constexpr size_t kPlace = 0, kBoard = 6, kSysop = 37, kScore = 60, kUsers = 71, kRowSize = 77;
using Row = std::string;

// A name into its column: cut to the width, and bare, as a bulletin shows
// names (they may hold codes; nothing that could move the cursor).
void put_name(Row& row, size_t at, const char* name, size_t width) {
  for (size_t i = 0; i < width && name[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    row[at + i] = (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
}

// A figure right-aligned in its column. The columns hold the widest score
// and count; a figure wider than its column (a place past 99999) shows as
// stars rather than pushing the line out of shape.
void put_figure(Row& row, size_t at, long long v, size_t width) {
  char buf[24];
  size_t n = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
  if (n > width) {
    std::memset(&row[at], '*', width);
    return;
  }
  std::memcpy(&row[at + width - n], buf, n);
}

// The live boards, best score first (equal scores keep the file's order).
std::vector<Row> ranked_rows(const std::vector<tUserRecord>& players) {
  std::vector<const tUserRecord*> ranked = ranked_boards(players);
  std::vector<Row> rows;
  rows.reserve(ranked.size());
  int place = 0;
  for (const tUserRecord* p : ranked) {
    Row& row = rows.emplace_back(kRowSize, ' ');
    put_figure(row, kPlace, ++place, 5);
    put_name(row, kBoard, p->bbsname, 30);
    put_name(row, kSysop, p->sysopname, 22);
    put_figure(row, kScore, p->skore_now, 10);
    put_figure(row, kUsers, static_cast<long>(p->users_f) + p->users_p, 6);
  }
  return rows;
}

// scores.asc is plain 7-bit ASCII, for any terminal and any web page that
// shows it as text; the line art of code page 437 is what scores.ans is for.
std::string render(const std::vector<Row>& rows, bool ansi, const std::string& bbs_name, std::time_t written,
                   const std::string& season = "") {
  const char* title = ansi ? "\x1b[0;1;37m" : "";
  const char* rule = ansi ? "\x1b[0;34m" : "";
  const char* figure = ansi ? "\x1b[1;36m" : "";
  const char* plain = ansi ? "\x1b[0;32m" : "";
  const char* reset = ansi ? "\x1b[0m" : "";
  std::string out;
  out.reserve(200 + rows.size() * 100);
  std::string whose;
  for (char c : bbs_name.empty() ? std::string("this BBS") : bbs_name)
    whose += (static_cast<unsigned char>(c) < 32 || c == 127) ? ' ' : c;
  out += std::string(title) + "Torval III -- the boards of " + whose + "\r\n";
  if (!season.empty()) out += std::string(plain) + season + "\r\n";
  out += std::string(rule) + kRule + "\r\n";
  if (written)
    out += std::string(plain) + "Best score first, as of " + local_date(written, "%Y-%m-%d") + "\r\n\r\n";
  char line[200];
  std::snprintf(line, sizeof line, "%s%-5s %-30s %-22s %10s %6s\r\n", plain, "Place", "Board", "Sysop", "Score",
                "Users");
  out += line;
  std::string_view figure_code(figure), plain_code(plain);
  for (const Row& r : rows) {
    std::string_view row(r);
    out += figure_code;
    out += row.substr(kPlace, kBoard);
    out += plain_code;
    out += row.substr(kBoard, kScore - kBoard);
    out += figure_code;
    out += row.substr(kScore);
    out += "\r\n";
  }
  if (rows.empty()) out += std::string(plain) + "No boards yet. Be the first sysop in town!\r\n";
  out += std::string(rule) + kRule + reset + "\r\n";
  return ansi ? out : cp437_to_ascii(out);
}

// A name as the page shows it: bare of control bytes, CP437 read as
// Unicode, and every character that means something to HTML written as an
// entity, so a board called "<script>" is text and nothing else.
std::string html_text(const char* cp437) {
  // Most names are plain ASCII with nothing to escape: taken as they are.
  bool plain = true;
  for (const char* p = cp437; *p && plain; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    plain = c >= 32 && c < 127 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  }
  if (plain) return cp437;
  std::string bare;
  for (const char* p = cp437; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bare += (c < 32 || c == 127) ? ' ' : static_cast<char>(c);
  }
  std::string out;
  for (char c : cp437_to_utf8(bare)) {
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
    // Appended piece by piece: a 255-board page is 265 rows.
    out += "<tr><td class=\"n\">";
    out += std::to_string(i + 1);
    out += "</td><td>";
    out += html_text(p->bbsname);
    out += "</td><td>";
    out += html_text(p->sysopname);
    out += "</td><td class=\"n\">";
    out += std::to_string(p->skore_now);
    out += "</td><td class=\"n\">";
    out += std::to_string(users);
    out += "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

// The page shows at most this many items, the newest.
constexpr int kNewsOnPage = 50;

// The items of the newest day with news (today's or yesterday's), as
// plain lines; none when the store is out of order.
std::vector<std::string> last_days_news() {
  std::vector<std::string> lines;
  int day = game_day();
  std::vector<NewsItem> items = news_between(day - 1, day, kNewsOnPage);
  if (items.empty()) return lines;
  int newest = items.front().day;
  for (const NewsItem& it : items) newest = std::max(newest, it.day);
  std::vector<NewsItem> last;
  for (const NewsItem& it : items)
    if (it.day == newest) last.push_back(it);
  return news_plain_lines(last);
}

}  // namespace

std::string scores_html(const std::vector<tUserRecord>& players, const std::string& bbs_name,
                        std::time_t written, const std::vector<std::string>& news, const std::string& season,
                        const std::vector<std::vector<HallEntry>>& hall) {
  std::vector<const tUserRecord*> ranked = ranked_boards(players);
  const std::string whose = bbs_name.empty() ? "this BBS" : html_text(bbs_name.c_str());
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Torval III: the boards of " + whose + "</title>\n<style>\n"
      "body{background:#000;color:#aaa;font-family:monospace;margin:2em auto;max-width:60em;padding:0 1em;"
      "overflow-wrap:anywhere}\n"
      "h1{color:#fff;font-size:1.4em}h2{color:#5ff;font-size:1.1em;margin-top:2em}\n"
      "table{border-collapse:collapse;width:100%}th{color:#55f;text-align:left;border-bottom:1px solid #55f}\n"
      "td,th{padding:.2em .6em;overflow-wrap:anywhere}td{color:#5f5}.n{text-align:right;white-space:nowrap}"
      "td.n{color:#5ff}\n"
      "p{color:#888}\n"
      "@media (max-width:40em){body{margin:1em auto;padding:0 .5em}td,th{padding:.2em .25em}}\n</style>\n</head>\n<body>\n<h1>Torval III: the boards of " + whose + "</h1>\n";
  if (written)
    out +=
        std::string(kWrittenOpen) + "Standings as of " + local_date(written, "%Y-%m-%d %H:%M %Z") + "</p>\n";
  if (!season.empty()) out += "<p class=\"season\">" + html_text(season.c_str()) + "</p>\n";
  if (ranked.empty()) {
    out += "<p>No boards yet. Be the first sysop in town!</p>\n";
  } else if (ranked.size() <= 10) {
    // The top ten would be the same table twice.
    out += "<h2>Every board</h2>\n";
    html_table(out, ranked, ranked.size());
  } else {
    out += "<h2>Top ten</h2>\n";
    html_table(out, ranked, 10);
    out += "<h2>Every board</h2>\n";
    html_table(out, ranked, ranked.size());
  }
  if (!hall.empty()) {
    out += "<h2>The hall of fame</h2>\n";
    for (size_t k = 0; k < hall.size() && k < 10; ++k) {
      const HallEntry& first = hall[k].front();
      std::string name = (first.league.empty() ? "Season " : "League " + first.league + " season ") +
                         std::to_string(first.season);
      if (first.last_day > 0)
        name += " (" + (first.first_day > 0 ? iso_day(first.first_day) + " to " : std::string("ended ")) +
                iso_day(first.last_day) + ")";
      out += "<h3>" + html_text(name.c_str()) +
             "</h3>\n<table>\n<thead><tr><th class=\"n\">Place</th><th>Board</th>"
             "<th>Sysop</th>" +
             std::string(first.league.empty() ? "" : "<th>BBS</th>") +
             "<th class=\"n\">Score</th></tr></thead>\n<tbody>\n";
      for (size_t i = 0; i < hall[k].size() && i < 3; ++i) {
        const HallEntry& e = hall[k][i];
        out += "<tr><td class=\"n\">" + std::to_string(e.place) + "</td><td>" + html_text(e.board.c_str()) +
               "</td><td>" + html_text(e.handle.c_str()) + "</td>" +
               (e.league.empty() ? "" : "<td>" + html_text(e.bbs.c_str()) + "</td>") + "<td class=\"n\">" +
               std::to_string(e.score) + "</td></tr>\n";
      }
      out += "</tbody>\n</table>\n";
    }
  }
  if (!news.empty()) {
    out += "<h2>The news</h2>\n<ul>\n";
    for (const std::string& line : news) out += "<li>" + html_text(line.c_str()) + "</li>\n";
    out += "</ul>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string season_title() {
  Season s = season_on(game_day());
  if (!s.on || !s.begun) return "";
  std::string t = "Season " + std::to_string(s.number) + ": ";
  if (s.days_left <= 0) return t + "over, the hall of fame records it tonight";
  if (s.days_left == 1) return t + "the last day";
  return t + std::to_string(s.days_left) + " days left (it ends on " + iso_day(s.end_day - 1) + ")";
}

std::string bulletin_text(const std::vector<tUserRecord>& players, bool ansi, const std::string& bbs_name,
                          std::time_t written) {
  return render(ranked_rows(players), ansi, bbs_name, written);
}

std::string bulletin_bbs_name() {
  if (std::string set = od_kit_options().bbs_name.value_or(""); !set.empty()) return set;
  if (od_control.system_name[0]) return od_control.system_name;
  return OD_DEFAULT_BBS_NAME;
}

bool write_bulletins(std::string& error, bool* rewritten) { return write_bulletins(scan_players(), error, rewritten); }

bool write_bulletins(const PlayerScan& pass, std::string& error, bool* rewritten) {
  std::string bbs = bulletin_bbs_name();
  // One day for the three; the page has the time as well.
  const std::time_t now = std::time(nullptr);
  const std::string season = season_title();
  bool any = false;
  // Nodes that end visits at once take turns: each one's temporary file is
  // its own until it is renamed into place.
  int turn = lock_bulletin_writers();
  // What the files were last written or checked from, if it is what they
  // would show now: nothing to make (sysop/bulletinstamp.h).
  const uint64_t inputs = bulletin_inputs(pass.records, bbs, season, game_day());
  uint64_t noted = 0;
  if (turn >= 0 && read_bulletin_stamp(turn, noted) && noted == bulletin_stamp(inputs)) {
    ::close(turn);
    if (rewritten) *rewritten = false;
    return true;
  }
  std::vector<Row> rows = ranked_rows(pass.records);
  // One file's text at a time.
  bool ok = write_atomically("scores.asc", render(rows, false, bbs, now, season), error, any);
  if (ok) ok = write_atomically("scores.ans", render(rows, true, bbs, now, season), error, any);
  if (ok)
    ok = write_atomically("scores.html",
                          scores_html(pass.records, bbs, now, last_days_news(), season, hall_seasons(hall_of_fame(3))),
                          error, any, true);
  if (ok && turn >= 0) write_bulletin_stamp(turn, bulletin_stamp(inputs));
  if (turn >= 0) ::close(turn);
  if (rewritten) *rewritten = any;
  return ok;
}

int run_bulletin(int argc, char** argv) {
  char here[4096];
  std::string folder = ::getcwd(here, sizeof here) ? here : ".";
  // Run from the wrong folder, a bulletin of nobody would be written there,
  // with a store and a lock file beside it.
  struct stat st {};
  if (::lstat(USERS_FILE, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr,
                 "torval: %s is no game folder (no %s): run --bulletin in the game folder, after the first "
                 "visit\n",
                 folder.c_str(), USERS_FILE);
    return 1;
  }
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--bulletin") != 0) rest.push_back(argv[i]);
  rest.push_back(nullptr);
  program_names();
  od_parse_cmd_line(static_cast<int>(rest.size()) - 1, rest.data());
  if (std::string note = ownership_note(); !note.empty()) std::printf("torval: %s\n", note.c_str());
  PlayerScan pass = scan_players();
  std::string error;
  bool rewritten = false;
  if (!write_bulletins(pass, error, &rewritten)) {
    std::fprintf(stderr, "torval: %s\n", error.c_str());
    od_log("score bulletin not written: " + error);
    return 1;
  }
  long boards = std::count_if(pass.records.begin(), pass.records.end(), counts_as_player);
  std::printf(rewritten ? "torval: wrote scores.asc, scores.ans and scores.html in %s (%ld board%s of %s)\n"
                        : "torval: scores.asc, scores.ans and scores.html in %s hold these standings already "
                          "(%ld board%s of %s)\n",
              folder.c_str(), boards, boards == 1 ? "" : "s", cp437_to_utf8(bulletin_bbs_name()).c_str());
  // A visit names the BBS as its drop file does; a tool has no drop file.
  if (!od_kit_options().bbs_name)
    std::printf("torval: set bbs-name in torval.cfg so that the tools name your BBS as the drop file does\n");
  return 0;
}
