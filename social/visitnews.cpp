// The away report, the netmail notices and the news command.
#include "social/visitnews.h"

#include <algorithm>

#include "door/od.h"
#include "social/daynews.h"
#include "social/news.h"
#include "social/wall.h"
#include "text/text.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {
// The newest unread message the caller has been told of.
int64_t told_up_to = 0;
bool told_known = false;
}  // namespace

namespace {
void tell_left(size_t n) {
  inum = static_cast<int16_t>(std::min<size_t>(n, 32767));
  text("1333");
}
}  // namespace

void away_left_untold() {
  std::vector<NewsItem> events = take_away(plyr.realname, false);
  if (!events.empty()) tell_left(events.size());
}

void away_report() {
  std::vector<NewsItem> events = take_away(plyr.realname, false);
  if (events.empty()) return;
  if (!od_more(2)) {
    tell_left(events.size());
    return;
  }
  text("1106");
  for (size_t i = 0; i < events.size(); ++i) {
    // Stopped at a pause, or the line dropped: what was not shown waits
    // for the next visit, and the caller who stopped is told so.
    if (!show_news_paged(events[i])) {
      tell_left(events.size() - i);
      return;
    }
    forget_away(plyr.realname, events[i].id);
  }
}

void netmail_login_notice() {
  int n = unread_mail(plyr.realname);
  told_up_to = newest_unread_id(plyr.realname);
  told_known = true;
  gamedb_changed_elsewhere();  // the counter as of now
  if (n <= 0) return;
  inum = static_cast<int16_t>(std::min(n, 32767));
  text("1108");
}

void netmail_arrival_check() {
  if (!gamedb_changed_elsewhere()) return;
  int64_t newest = newest_unread_id(plyr.realname);
  if (told_known && newest > told_up_to) text("1109");
  told_up_to = std::max(told_up_to, newest);
  told_known = true;
}

namespace {
// Under the news: the players' remarks on it, and room for one more.
void offer_the_wall() {
  if (!show_wall()) return;
  text("1254");
  char c = od_get_key(true);
  if (c == 'W' || c == 'w') {
    write_on_wall();
  } else {
    nl();
  }
}
}  // namespace

void show_news() {
  if (!gamedb_open()) {
    text("1104");
    return;
  }
  int day = game_day();
  std::vector<NewsItem> items = news_between(day - 1, day);
  // Pages as every long list does: the kit's pause at each screenful.
  od_more_start();
  text("1100");
  show_digest();
  if (items.empty()) {
    text("1103");
    offer_the_wall();
    return;
  }
  int heading_day = day + 1;
  for (const NewsItem& it : items) {
    if (it.day != heading_day) {
      if (!od_more()) return;
      heading_day = it.day;
      text(it.day == day ? "1101" : "1102");
    }
    if (!show_news_paged(it)) return;
  }
  offer_the_wall();
}
