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

constexpr int kPage = 15;

// Text from a player or the store, shown as it stands (no codes expanded).
void plain(const std::string& s) { od_disp_str(clean_mail_text(s, 200).c_str()); }

std::string cut(const std::string& s, size_t n) {
  std::string c = clean_mail_text(s, n);
  return c + std::string(n - c.size(), ' ');
}

void list_page(const std::vector<MailMessage>& all, int page) {
  od_clr_scr();
  nl();
  runmci("Netmail of all players (%d)", static_cast<int>(all.size()));
  nl();
  nl();
  runmci("Num From            To              Date        Subject");
  nl();
  od_repeat(static_cast<char>(196), 78);
  nl();
  for (int k = 0; k < kPage; ++k) {
    size_t i = static_cast<size_t>(page * kPage + k);
    if (i < all.size()) {
      const MailMessage& m = all[i];
      char num[8];
      std::snprintf(num, sizeof num, "%03d ", static_cast<int>(i + 1));
      plain(num + cut(m.from.handle, 15) + " " + cut(m.to_name, 15) + " " +
            local_date(m.sent, "%m/%d %H:%M") + " " + cut((m.unread ? "*" : " ") + m.subject, 26));
    }
    nl();
  }
  od_repeat(static_cast<char>(196), 78);
  nl();
  runmci("R=Read D=Delete P=Post an announcement W=Wall ]/[=Next/Prev Q=Quit : ");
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
  runmci("Delete this message from ");
  plain(m.from.handle);
  runmci(" to ");
  plain(m.to_name);
  runmci("?");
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
  std::vector<std::string> names;
  for (const tUserRecord& r : scan_players().records)
    if (counts_as_player(r)) names.push_back(r.realname);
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
      od_disp_emu(wrap_screen(num + wall_line(remarks[i])).c_str(), true);
      od_disp_emu("\x1b[0m", true);
      nl();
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

void sysop_netmail() {
  if (!gamedb_open()) {
    nl();
    nl();
    runmci("Netmail and news are out of order: ");
    plain(gamedb_problem());
    paws();
    return;
  }
  int page = 0;
  for (;;) {
    std::vector<MailMessage> all = mailbox("");
    int pages = std::max<int>(1, static_cast<int>((all.size() + kPage - 1) / kPage));
    if (page >= pages) page = pages - 1;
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

void forget_players(const std::vector<tUserRecord>& gone) {
  if (gone.empty()) return;
  PlayerScan now = scan_players();
  for (const tUserRecord& r : gone) {
    bool taken_over = false;
    for (const tUserRecord& live : now.records)
      if (counts_as_player(live) && std::string(live.realname) == r.realname) taken_over = true;
    if (!taken_over) {
      int n = delete_player_mail(r.realname);
      if (n > 0)
        od_log("pack: " + std::to_string(n) + " netmail message(s) of '" + std::string(r.realname) +
               "' deleted");
    }
    news(NewsKind::deleted, r.bbsname, r.sysopname);
  }
}

std::string trim_news_and_mail(const dt& day, int news_days, int mail_days) {
  if (!gamedb_open()) return "netmail and news out of order";
  int news_gone = purge_news_before(day_of(day) - news_days + 1);
  // The remarks on the news go with it.
  int wall_gone = purge_wall_before(day_of(day) - news_days + 1);
  int mail_gone = mail_days > 0 ? purge_mail_before(gamedb_now() - int64_t{mail_days} * 86400) : 0;
  std::string what = "removed " + std::to_string(std::max(news_gone, 0)) + " news item(s) past " +
                     std::to_string(news_days) + " days and " + std::to_string(std::max(mail_gone, 0)) +
                     " netmail message(s)";
  if (mail_days > 0) what += " past " + std::to_string(mail_days) + " days";
  if (wall_gone > 0) what += ", " + std::to_string(wall_gone) + " remark(s) on the wall";
  return what;
}

std::string keep_old_news_and_mail(const std::string& kept_users, std::ostream& err) {
  size_t dash = kept_users.find('-'), dot = kept_users.rfind('.');
  const std::string kept = "torval" + kept_users.substr(dash, dot - dash) + ".db";
  std::string why;
  if (!gamedb_keep_and_empty(kept, why)) {
    err << "torval: " << why << "; the old netmail and news stay in " << GAMEDB_FILE << "\n";
    return "; netmail and news not started afresh (" + why + ")";
  }
  return ::access(kept.c_str(), F_OK) == 0 ? "; netmail and news kept in " + kept + ", torval.db emptied"
                                           : "";
}
