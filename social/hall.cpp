// The hall of fame on screen, and the season's line in the welcome.
#include "social/hall.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "door/od.h"
#include "social/news.h"
#include "social/sysopmail.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/globals.h"
#include "world/season.h"

namespace {

// Turns the stored results of ended seasons into a paged screen for callers and a numbered,
// deletable list for the sysop, and words the running season's line in the welcome. Both lists
// first check that the store is open, then read rows with hall_of_fame. For callers the rows are
// grouped by season, and each heading and row is filled into a numbered text. The sysop's loop
// keeps the rows flat, so that a typed number maps straight to an index.
constexpr size_t kTop = 10;

// One line of text `key` with its @ fields, shown as it stands.
void show_filled(const char* key, const std::vector<std::pair<char, std::string>>& fields) {
  show_made_line(fill_text(key, fields));
}

// Pads on the left only: "7" at width 3 becomes "  7", while a longer number comes back whole and
// pushes the rest of its row along.
std::string right(const std::string& s, size_t n) {
  return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

std::string date_or_blank(int day) { return day > 0 ? iso_day(day) : std::string("?"); }

void season_heading(const HallEntry& e) {
  std::vector<std::pair<char, std::string>> f{{'N', std::to_string(e.season)},
                                              {'A', date_or_blank(e.first_day)},
                                              {'B', date_or_blank(e.last_day)},
                                              {'C', clean_mail_text(e.league, 8)}};
  // A league name decides first, whether or not the first day is known; only without one does a
  // first day of 0 or less choose 1313.
  show_filled(!e.league.empty() ? "1307" : e.first_day > 0 ? "1306" : "1313", f);
}

void season_row(const HallEntry& e) {
  std::vector<std::pair<char, std::string>> f{
      {'P', right(std::to_string(e.place), 3)},  {'A', sysop_column(e.board, 30)},     {'B', sysop_column(e.handle, 22)},
      {'S', right(std::to_string(e.score), 10)}, {'U', std::to_string(e.users)}, {'C', sysop_column(e.bbs, 22)}};
  show_filled(e.league.empty() ? "1308" : "1309", f);
}

}  // namespace

std::vector<std::vector<HallEntry>> hall_seasons(const std::vector<HallEntry>& rows) {
  std::vector<std::vector<HallEntry>> out;
  for (const HallEntry& e : rows) {
    // A game recorded by hand ("game N") may share a season's number: the
    // last day tells them apart.
    const HallEntry* head = out.empty() ? nullptr : &out.back().front();
    // Only the newest group is compared, so a season's rows must arrive next to each other; a
    // season met again later would open a second group. The emplace_back below may move the
    // groups, so head must not be used after it.
    if (!head || head->league != e.league || head->season != e.season || head->last_day != e.last_day)
      out.emplace_back();
    out.back().push_back(e);
  }
  return out;
}

void hall_of_fame_screen() {
  if (!gamedb_open()) {
    text("1104");
    return;
  }
  std::vector<std::vector<HallEntry>> seasons = hall_seasons(hall_of_fame(static_cast<int>(kTop)));
  od_more_start();
  text("1305");
  if (seasons.empty()) {
    text("1310");
    return;
  }
  for (const std::vector<HallEntry>& s : seasons) {
    if (!od_more()) return;
    // A group is opened only to take a row at once, so front() always has one.
    season_heading(s.front());
    for (size_t i = 0; i < s.size() && i < kTop; ++i) {
      if (!od_more()) return;
      season_row(s[i]);
    }
  }
}

void season_welcome(int today) {
  Season s = season_on(today);
  if (!s.on || !s.begun) return;
  std::vector<std::pair<char, std::string>> f{{'N', std::to_string(s.number)},
                                              {'D', std::to_string(std::max(s.days_left, 0))}};
  // The tests run from the fewest days up: 0 or less gives 1303, 1 gives 1302, 2 to 7 give 1301,
  // and 8 or more give 1300.
  show_filled(s.days_left <= 0 ? "1303" : s.days_left == 1 ? "1302" : s.days_left <= 7 ? "1301" : "1300", f);
}

namespace {

void sysop_hall_page(const std::vector<HallEntry>& all, int page) {
  sysop_list_page("The hall of fame", "Season          Place Board                     Handle            Score",
                  all.size(), page,
                  [&](size_t i) {
                    const HallEntry& e = all[i];
                    std::string season = (e.league.empty() ? "" : e.league + " ") + std::to_string(e.season);
                    return sysop_column(season, 15) + " " + right(std::to_string(e.place), 5) + " " +
                           sysop_column(e.board, 25) + " " + sysop_column(e.handle, 15) + " " +
                           right(std::to_string(e.score), 7);
                  },
                  "D=Delete a row ]/[=Next/Prev Q=Quit : ");
}

void sysop_hall_delete(const std::vector<HallEntry>& all) {
  nl();
  runmci("Delete which row? : ");
  char buf[6];
  od_input_str(buf, 5, '0', '9');
  long n = std::strtol(buf, nullptr, 10);
  // Enter alone reads as 0 and leaves. Numbers run through the whole list, not the page: 016, the
  // first row of the second page, is all[15].
  if (n < 1 || static_cast<size_t>(n) > all.size()) return;
  const HallEntry& e = all[static_cast<size_t>(n - 1)];
  nl();
  runmci("Delete place %d of %sseason %d, ", e.place, e.league.empty() ? "" : "league ", e.season);
  od_disp_str(clean_mail_text(e.board, 25).c_str());
  runmci("?");
  // No by default, like the sysop's other deletes of what callers wrote or won.
  if (noyes() != 'Y') return;
  // The row goes by its stored id, not its place in the list, and is logged only when hall_delete
  // reports success.
  if (hall_delete(e.id))
    od_log("sysop delete: hall of fame " +
           std::string(e.league.empty() ? "season " : "league " + e.league + " season ") +
           std::to_string(e.season) + " place " + std::to_string(e.place) + " '" +
           clean_mail_text(e.board, 35) + "' (" + clean_mail_text(e.handle, 35) + ")");
}

}  // namespace

void sysop_hall_of_fame() {
  if (!gamedb_open()) {
    nl();
    nl();
    // The cause names the file and why: wrapped, as it may run past a line.
    od_disp_str(
        wrap_screen("The hall of fame is out of order: " + clean_mail_text(gamedb_problem(), 200)).c_str());
    paws();
    return;
  }
  int page = 0;
  for (;;) {
    std::vector<HallEntry> all = hall_of_fame();
    // The list is read afresh each turn, so the page may now lie past the end: with 16 rows,
    // deleting one while on page 1 leaves a single page and brings it back to 0. This also catches
    // a ] on the last page.
    page = sysop_page_within(page, all.size());
    sysop_hall_page(all, page);
    switch (od_get_answer("D[]Q")) {
      case 'D': sysop_hall_delete(all); break;
      case ']': ++page; break;
      case '[':
        if (page > 0) --page;
        break;
      default: return;
    }
  }
}
