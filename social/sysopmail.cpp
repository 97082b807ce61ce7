// Netmail and news in the sysop menu and at a pack.
#include "social/sysopmail.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "door/od.h"
#include "social/news.h"
#include "social/wall.h"
#include "records/usersfile.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/gamedb.h"

namespace {


// Text from a player or the store, shown as it stands (no codes expanded).
void plain(const std::string& s) { od_disp_str(clean_mail_text(s, 200).c_str()); }

void list_page(const std::vector<MailMessage>& all, int page) {
  sysop_list_page("Netmail of all players", "From            To              Date        Subject", all.size(), page,
                  [&](size_t i) {
                    const MailMessage& m = all[i];
                    return sysop_column(m.from.handle, 15) + " " + sysop_column(m.to_name, 15) + " " +
                           local_date(m.sent, "%m/%d %H:%M") + " " +
                           sysop_column((m.unread ? "*" : " ") + m.subject, 26);
                  },
                  "R=Read D=Delete P=Post an announcement W=Wall ]/[=Next/Prev Q=Quit : ");
}

// The message the sysop names by its number in the list, or nullptr.
const MailMessage* pick(const std::vector<MailMessage>& all, const char* what) {
  nl();
  runmci("%s which message? : ", what);
  char buf[5];
  od_input_str(buf, 4, '0', '9');
  long n = std::strtol(buf, nullptr, 10);
  return n >= 1 && static_cast<size_t>(n) <= all.size() ? &all[static_cast<size_t>(n - 1)] : nullptr;
}

void read_one(const MailMessage& m) {
  // Paged as the players' reader is: the heading stays on the first screen.
  od_more_start();
  nl();
  nl();
  // The longest handle, board and BBS name run past a line: wrapped.
  od_disp_str(wrap_screen("From: " + clean_mail_text(m.from.handle + " of " + m.from.board +
                                                         (m.from.bbs.empty() ? "" : " at " + m.from.bbs),
                                                     200))
                  .c_str());
  nl();
  runmci("To:   ");
  plain(m.to_name);
  nl();
  runmci("Subj: ");
  plain(m.subject);
  nl();
  nl();
  for (const std::string& line : m.body) {
    if (!od_more()) break;
    plain(line);
    nl();
  }
  if (od_more()) paws();
}

void delete_one(const MailMessage& m) {
  nl();
  // Two of the longest names run past a line: wrapped, with room on the
  // last line for the " [y/N] " that follows.
  od_disp_str(wrap_screen("Delete this message from " + clean_mail_text(m.from.handle, 200) + " to " +
                              clean_mail_text(m.to_name, 200) + "?",
                          SCREEN_WIDTH - 7)
                  .c_str());
  // A letter gone is gone: only Y deletes it.
  if (noyes() != 'Y') return;
  if (delete_mail(m.id, ""))
    od_log("sysop delete: netmail " + std::to_string(m.id) + " from '" + clean_mail_text(m.from.handle, 35) +
           "' to '" + m.to_name + "'");
}

void announce() {
  nl();
  runmci("Announcement (up to 70 characters, Enter gives up):");
  nl();
  char buf[71];
  od_input_str(buf, 70, 32, 255);
  std::string text_typed = clean_mail_text(buf, 70);
  if (text_typed.empty()) return;
  std::vector<MailOwner> names;
  for (const tUserRecord& r : scan_players().records)
    if (counts_as_player(r)) names.push_back(mail_owner(r));
  NewsItem it;
  it.day = game_day();
  it.kind = NewsKind::announcement;
  it.a = text_typed;
  bool ok = post_news(it) && post_away_all(names, it);
  od_log(std::string("sysop announcement: ") + (ok ? "posted" : "not posted") + ", " +
         std::to_string(text_typed.size()) + " bytes, " + std::to_string(names.size()) + " players");
  nl();
  runmci(ok ? "Posted: in the news, and told to every player at the next visit."
            : "Not posted: see torval.log.");
  paws();
}

// The remarks D shows, numbered, a screen at a time: with the longest
// handle and text each takes two lines, so fifteen at once ran past a
// screen and the older ones could not be reached.
constexpr int kWallPage = 9;

void wall_page() {
  std::vector<WallRemark> remarks = wall_between(0, game_day(), WALL_SHOWN);
  long n = 0;
  for (size_t first = 0;; first += kWallPage) {
    size_t last = std::min(first + kWallPage, remarks.size());
    od_clr_scr();
    nl();
    if (remarks.empty()) {
      runmci("The wall holds no remarks.");
      nl();
      paws();
      return;
    }
    runmci("The wall: remark(s) %d to %d of the newest %d", static_cast<int>(first + 1),
           static_cast<int>(last), static_cast<int>(remarks.size()));
    nl();
    nl();
    for (size_t i = first; i < last; ++i) {
      char num[8];
      std::snprintf(num, sizeof num, "%03d ", static_cast<int>(i + 1));
      show_made_line(wrap_screen(num + wall_line(remarks[i])));
    }
    nl();
    bool more = last < remarks.size();
    runmci(more ? "Delete which remark (Enter: the next ones)? : " : "Delete which remark (Enter: none)? : ");
    char buf[4];
    od_input_str(buf, 3, '0', '9');
    n = std::strtol(buf, nullptr, 10);
    if (n != 0 || !more) break;
  }
  if (n < 1 || static_cast<size_t>(n) > remarks.size()) return;
  const WallRemark& r = remarks[static_cast<size_t>(n - 1)];
  nl();
  runmci("Delete this remark by ");
  plain(r.handle);
  runmci("?");
  if (noyes() != 'Y') return;
  if (delete_wall(r.id))
    od_log("sysop delete: wall remark " + std::to_string(r.id) + " by '" + clean_mail_text(r.handle, 35) + "', " +
           std::to_string(r.text.size()) + " bytes");
}

}  // namespace

std::string sysop_column(const std::string& s, size_t n) {
  std::string c = clean_mail_text(s, n);
  return c + std::string(n - c.size(), ' ');
}

int sysop_page_within(int page, size_t count) {
  int pages = std::max<int>(1, static_cast<int>((count + SYSOP_PAGE - 1) / SYSOP_PAGE));
  return std::clamp(page, 0, pages - 1);
}

void sysop_list_page(const std::string& title, const char* heading, size_t count, int page,
                     const std::function<std::string(size_t)>& row, const char* keys) {
  od_clr_scr();
  nl();
  runmci("%s (%d)", title.c_str(), static_cast<int>(count));
  nl();
  nl();
  runmci("Num %s", heading);
  nl();
  od_repeat(static_cast<char>(196), 78);
  nl();
  for (int k = 0; k < SYSOP_PAGE; ++k) {
    size_t i = static_cast<size_t>(page * SYSOP_PAGE + k);
    if (i < count) {
      char num[8];
      std::snprintf(num, sizeof num, "%03d ", static_cast<int>(i + 1));
      od_disp_str((num + row(i)).c_str());
    }
    nl();
  }
  od_repeat(static_cast<char>(196), 78);
  nl();
  runmci("%s", keys);
}

void sysop_netmail() {
  if (!gamedb_open()) {
    nl();
    nl();
    // The cause names the file and why: wrapped, as it may run past a line.
    od_disp_str(
        wrap_screen("Netmail and news are out of order: " + clean_mail_text(gamedb_problem(), 200)).c_str());
    paws();
    return;
  }
  int page = 0;
  for (;;) {
    std::vector<MailMessage> all = mailbox("");
    page = sysop_page_within(page, all.size());
    list_page(all, page);
    switch (od_get_answer("RDPW[]Q")) {
      case 'R':
        if (const MailMessage* m = pick(all, "Read")) read_one(*m);
        break;
      case 'D':
        if (const MailMessage* m = pick(all, "Delete")) delete_one(*m);
        break;
      case 'P': announce(); break;
      case 'W': wall_page(); break;
      case ']': ++page; break;
      case '[':
        if (page > 0) --page;
        break;
      default: return;
    }
  }
}

std::vector<tUserRecord> deleted_records() {
  std::vector<tUserRecord> out;
  for (const tUserRecord& r : scan_players().records)
    if (r.status == STATUS_DELETED) out.push_back(r);
  return out;
}

namespace {

// Deletes the letters and events of every player the players file no
// longer holds: the pack's own, and any an earlier pack or purge could not
// delete while the store was busy. How many letters went, -1 on failure.
int forget_absent() {
  PlayerScan pass = scan_players();
  // A players file that could not be read gives no records: that must not
  // read as "everybody is gone".
  if (pass.records.empty()) return 0;
  std::vector<MailOwner> live;
  for (const tUserRecord& r : pass.records)
    if (counts_as_player(r)) live.push_back(mail_owner(r));
  return forget_absent_players(live);
}

}  // namespace

void forget_players(const std::vector<tUserRecord>& gone) {
  if (gone.empty()) return;
  int n = forget_absent();
  std::string names;
  for (const tUserRecord& r : gone) names += (names.empty() ? "'" : ", '") + std::string(r.realname) + "'";
  if (n > 0) od_log("pack: " + std::to_string(n) + " netmail message(s) of players who are gone deleted (" + names + ")");
  for (const tUserRecord& r : gone) news(NewsKind::deleted, r.bbsname, r.sysopname);
}

std::string trim_news_and_mail(const dt& day, int news_days, int mail_days, bool* failed) {
  if (!gamedb_open()) {
    if (failed) *failed = true;
    return "netmail and news out of order (" + gamedb_problem() + ")";
  }
  int news_gone = purge_news_before(day_of(day) - news_days + 1);
  // The remarks on the news go with it.
  int wall_gone = purge_wall_before(day_of(day) - news_days + 1);
  int mail_gone = mail_days > 0 ? purge_mail_before(gamedb_now() - int64_t{mail_days} * 86400) : 0;
  int orphans = forget_absent();
  if (orphans > 0) od_log("maintenance: " + std::to_string(orphans) + " netmail message(s) of players who are gone deleted");
  if (news_gone < 0 || mail_gone < 0) {
    if (failed) *failed = true;
    std::string what = news_gone < 0 ? "news" : "netmail";
    if (news_gone < 0 && mail_gone < 0) what = "news and netmail";
    return "old " + what + " not removed (" +
           (gamedb_problem().empty() ? std::string(GAMEDB_FILE) + " refused the change" : gamedb_problem()) + ")";
  }
  std::string what = "removed " + std::to_string(std::max(news_gone, 0)) + " news item(s) past " +
                     std::to_string(news_days) + " days and " + std::to_string(std::max(mail_gone, 0)) +
                     " netmail message(s)";
  if (mail_days > 0) what += " past " + std::to_string(mail_days) + " days";
  if (wall_gone > 0) what += ", " + std::to_string(wall_gone) + " remark(s) on the wall";
  return what;
}

std::string kept_store_name(const std::string& kept_users) {
  size_t dash = kept_users.find('-'), dot = kept_users.rfind('.');
  return "torval" + kept_users.substr(dash, dot - dash) + ".db";
}

std::string keep_old_news_and_mail(const std::string& kept_users, std::ostream& err) {
  const std::string kept = kept_store_name(kept_users);
  std::string why;
  if (!gamedb_keep_and_empty(kept, why)) {
    err << "torval: " << why << "; the old netmail and news stay in " << GAMEDB_FILE << "\n";
    return "; netmail and news not started afresh (" + why + ")";
  }
  return ::access(kept.c_str(), F_OK) == 0 ? "; netmail and news kept in " + kept + ", torval.db emptied"
                                           : "";
}
