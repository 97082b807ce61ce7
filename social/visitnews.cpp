// The away report, the netmail notices and the news command.
#include "social/visitnews.h"

#include <algorithm>
#include <string>

#include "door/od.h"
#include "social/daynews.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "social/wall.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {
// A record from before player ids whose letters are still to be given
// to its new id (the store was busy at login): tried again at each check.
bool claim_due = false;
// The player whose name-addressed rows were last looked for.
std::string looked_for;

void claim_letters() {
  if (claim_due && claim_old_mail(mail_owner(plyr)) >= 0) claim_due = false;
}

// A record made before player ids is given one at its player's first visit
// since, and takes the letters sent to its name.
void give_player_id() {
  // What was sent to the name alone (a record's letters from before ids,
  // the season's end told to the players of a game that has just begun)
  // is taken by the record of that name.
  if (player_id(plyr) != 0) {
    // The welcome asks twice (the away report, then the unread count): one
    // look a player serves both; a claim the store refused is retried at
    // the prompts.
    std::string who = std::string(plyr.realname) + '\0' + std::to_string(player_id(plyr));
    if (who == looked_for) return;
    looked_for = who;
    claim_due = true;
    claim_letters();
    return;
  }
  // Only the id is written now, through a copy of the slot: the visit's
  // other changes are saved when they always are.
  tUserRecord copy;
  if (readplyr(&copy, plyr.plyrnum) != 1 || std::string(copy.realname) != plyr.realname) return;
  uint32_t id = player_id(copy) ? player_id(copy) : new_player_id();
  set_player_id(copy, id);
  if (saveplyr(&copy, plyr.plyrnum) != 1) return;
  set_player_id(plyr, id);
  claim_due = true;
  claim_letters();
}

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
  give_player_id();
  std::vector<NewsItem> events = take_away(mail_owner(plyr), false);
  if (!events.empty()) tell_left(events.size());
}

void away_report() {
  give_player_id();
  std::vector<NewsItem> events = take_away(mail_owner(plyr), false);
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
    forget_away(mail_owner(plyr), events[i].id);
  }
}

void netmail_login_notice() {
  give_player_id();
  UnreadMail unread = unread_mail_summary(mail_owner(plyr));
  int n = unread.count;
  told_up_to = unread.newest;
  told_known = true;
  gamedb_changed_elsewhere();  // the counter as of now
  if (n <= 0) return;
  inum = static_cast<int16_t>(std::min(n, 32767));
  text("1108");
}

void netmail_arrival_check() {
  claim_letters();
  if (!gamedb_changed_elsewhere()) return;
  int64_t newest = newest_unread_id(mail_owner(plyr));
  if (told_known && newest > told_up_to) text("1109");
  told_up_to = std::max(told_up_to, newest);
  told_known = true;
}

void netmail_visit_end() { claim_letters(); }

namespace {
// Under the news: the players' remarks on it, and room for one more.
void offer_the_wall() {
  if (!show_wall()) return;
  // The question, a blank line above it, below a full screen starts a new one.
  if (!od_more(2)) return;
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
      // A day's heading never ends a screen without its first item.
      if (!od_more(2)) return;
      heading_day = it.day;
      text(it.day == day ? "1101" : "1102");
    }
    if (!show_news_paged(it)) return;
  }
  offer_the_wall();
}
