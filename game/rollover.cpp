// The welcome report, the periodic phone bill and the daily roll-over.
#include "game/rollover.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "door/od.h"
#include "social/daynews.h"
#include "social/visitnews.h"
#include "social/hall.h"
#include "social/news.h"
#include "world/globals.h"
#include "world/money.h"
#include "world/rng.h"
#include "text/text.h"
#include "records/usersfile.h"

namespace {

// Days since 1 March of year 0 in the Gregorian calendar, for any figures a
// record may hold: a month outside 1 to 12 runs into the next or last year,
// a day outside its month into the next or last month.
int64_t day_number(const dt& d) {
  int64_t y = d.yr, m = d.mn - 1;
  y += m >= 0 ? m / 12 : (m - 11) / 12;
  m -= 12 * (m >= 0 ? m / 12 : (m - 11) / 12);  // 0 to 11, January first
  if (m < 2) --y;                                // the year runs March to February
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * ((m + 10) % 12) + 2) / 5;  // from 1 March to the first of the month
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe + d.dy - 1;
}

bool same_day(const dt& a, const dt& b) { return a.yr == b.yr && a.mn == b.mn && a.dy == b.dy; }

// The welcome pages with the kit's pager, so that its heading never
// scrolls away unread; a caller who stops at a pause sees the rest unpaged
// (the report still has its work to do). Only the welcome pages.
bool paging = false;
void say(const char* key) {
  if (paging && !od_more()) paging = false;
  text(key);
}

// hackin[1] below 0 marks a rude ANSI on the logon screen (the old game's
// records hold -1 for it too); above 0 it is an older version's count of
// damaging hacks. hackin[2] counts burglaries, hackin[3] the other hacks
// that did damage (a count below 0, which no break-in leaves, is none).
void report_breakins() {
  if (plyr.hackin[1] == 0 && plyr.hackin[2] <= 0 && plyr.hackin[3] <= 0) {
    say("0811");
    return;
  }
  say("0812");
  if (plyr.insurance > 0) {
    say("0813");
    say("0814");
    float before = plyr.funds;
    plyr.funds = static_cast<float>(plyr.funds + 200.0);
    plyr.insurance = 0;
    log_money("insurance: pay-out for a break-in", before);
  }
  say("0815");
  if (plyr.hackin[1] < 0) say("0816");
  // Told once: the merging save keeps a break-in that lands after this.
  plyr.hackin[1] = plyr.hackin[2] = plyr.hackin[3] = 0;
}

void report_board() {
  say("0810");
  report_breakins();
  say("0817");
  say(plyr.cpu >= 0 && plyr.cpu <= 10 ? "0818" : "0819");
  say("0820");
  say(plyr.security < 1 ? "0821" : "0823");
  say("0824");
  say(plyr.callid < 1 ? "0826" : "0828");
  say("0829");
  say(plyr.pacbell_broke != 0 ? "0830" : "0831");
  if (plyr.pacbell_installed < 1) say("0833");
}

// A bill every seventh start-up; the bill is an int, as the counts are.
void phone_bill() {
  if (plyr.lastbill <= 5) {
    plyr.lastbill = static_cast<int16_t>(plyr.lastbill + 1);
    return;
  }
  int bill = plyr.pacbell_installed * (plyr.pacbell_installed > 3 ? 50 : 20);
  if (plyr.callid != 0) bill += 9;
  bill += 4;
  inum = static_cast<int16_t>(bill);
  say("0834");
  float before = plyr.funds;
  plyr.funds = plyr.funds - static_cast<float>(inum);
  log_money("phone bill for " + std::to_string(plyr.pacbell_installed) + " line(s)", before);
  plyr.lastbill = 0;
}

// Staff work carries over from day to day. A pool past the int range would
// wrap into a debt of work; a sysop with that many staff expects a full
// pool, so it stops at the ends of the range.
int16_t refilled_staff_pool() {
  double pool = CONFIG_ACTIONS_PER_DAY * 0.8 * plyr.employees + plyr.employee_actions;
  pool = std::trunc(pool);
  if (pool > 32767.0) return 32767;
  if (pool < -32768.0) return -32768;
  return static_cast<int16_t>(pool);
}

float faded(float education) {
  double left = education - 0.2;
  return left < 0 ? 0.0f : static_cast<float>(left);
}

void new_day() {
  if (plyr.actions >= 0) plyr.actions = 0;
  plyr.actions = static_cast<int16_t>(plyr.actions + CONFIG_ACTIONS_PER_DAY);
  if (plyr.employees > 0) plyr.employee_actions = refilled_staff_pool();
  plyr.laston = today;
  if (plyr.insurance > 0) {
    if (plyr.funds < 1.0) {
      say("0838");
      plyr.insurance = 0;
    } else {
      float before = plyr.funds;
      plyr.funds = static_cast<float>(plyr.funds - 1.0);
      log_money("insurance: the day's premium", before);
      say("0836");
      plyr.insurance = static_cast<int16_t>(plyr.insurance - 1);
      if (plyr.insurance < 3) say("0837");
    }
  }
  plyr.hacktoday = 0;
  if (plyr.education[0] > 0 || plyr.education[1] > 0) {
    say("0839");
    plyr.education[0] = faded(plyr.education[0]);
    plyr.education[1] = faded(plyr.education[1]);
    // The one write of the roll-over; other changes wait for the next save.
    saveplyr(&plyr, plyr.plyrnum);
  }
}

}  // namespace

void get_time_diff() {
  // Calendar days, so December 30 to January 1 is two days away. Only 0800
  // shows the count (the roll-over compares the dates themselves); a
  // record from the distant past shows the most an int holds.
  int64_t days = day_number(today) - day_number(plyr.laston);
  inum = static_cast<int16_t>(std::clamp<int64_t>(days, INT16_MIN, INT16_MAX));
  if (inum > 1) say("0800");
}

void welcome_report() {
  od_more_start();
  paging = true;
  finddate(&today);
  get_time_diff();
  if (plyr.pacbell_ordered > 0) {
    say("0801");
    plyr.pacbell_installed = static_cast<int16_t>(plyr.pacbell_installed + plyr.pacbell_ordered);
    plyr.pacbell_ordered = 0;
  }
  // A deleted record is gone for the game at once, also while its pack waits.
  inum = livecnt;
  say("0802");
  plyr.skore_before = plyr.skore_now;
  report_board();
  phone_bill();
  if (!same_day(plyr.laston, today)) new_day();
  int16_t apd = CONFIG_ACTIONS_PER_DAY;
  chatstat = static_cast<int16_t>(-(random(apd / 3) + apd / 6));
  if (plyr.msgs_waiting != 0) say("0840");
  say("0841");
  say("0842");
  if (paging && !od_more()) paging = false;
  season_welcome(day_of(today));
  // Stopped at a pause of the welcome: the events wait, and the caller
  // hears that they do.
  if (paging)
    away_report();
  else
    away_left_untold();
  paging = false;
  netmail_login_notice();
  // The standings' news waits for Q (or the next caller's): one look a
  // visit at 255 boards is enough.
  visit_begins();
}
