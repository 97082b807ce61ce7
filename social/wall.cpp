// The wall's lines in D and the caller's remark.
#include "social/wall.h"

#include <algorithm>

#include "door/od.h"
#include "social/news.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/globals.h"

// Handle and text are cleaned and cut on every showing, because write_on_wall passes the typed
// text to post_wall as it stands.
std::string wall_line(const WallRemark& r) {
  return fill_text("1252", {{'B', clean_mail_text(r.handle, 35)},
                            {'D', local_date(r.when, "%m-%d %H:%M")},
                            {'T', clean_mail_text(r.text, WALL_TEXT_MAX)}});
}

bool show_wall() {
  int day = game_day();
  // The range reaches back 36500 days, about a century, so WALL_SHOWN is the limit that counts.
  std::vector<WallRemark> remarks = wall_between(day - 36500, day, WALL_SHOWN);
  if (remarks.empty()) return true;
  // The heading, a blank line above it, stays with a first remark of two.
  if (!od_more(4)) return false;
  text("1251");
  for (const WallRemark& r : remarks) {
    std::string line = wrap_screen(wall_line(r));
    // Asks for the rows the wrapped remark fills: one '\n' in it makes 2.
    if (!od_more(1 + static_cast<int>(std::count(line.begin(), line.end(), '\n')))) return false;
    show_made_line(line);
  }
  return true;
}

void write_on_wall() {
  if (!gamedb_open()) {
    text("1104");
    return;
  }
  int day = game_day();
  // Looked at before the prompt to spare typing in vain; post_wall can still answer day_limit
  // afterwards.
  if (wall_count(plyr.realname, day) >= WALL_PER_DAY) {
    text("1256");
    return;
  }
  text("1255");
  char buf[WALL_TEXT_MAX + 1];
  od_input_str(buf, WALL_TEXT_MAX, 32, 255);
  // Input that cleaning leaves empty ends the command without a message.
  if (clean_mail_text(buf, WALL_TEXT_MAX).empty()) return;
  switch (post_wall(plyr.realname, plyr.sysopname, buf, day)) {
    case WallResult::posted: text("1257"); break;
    case WallResult::day_limit: text("1256"); break;
    case WallResult::store_out_of_order: text("1104"); break;
    case WallResult::empty: break;
  }
}
