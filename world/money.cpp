// Money in the log's one wording.
#include "world/money.h"

#include <cmath>
#include <cstdio>

#include "door/od.h"
#include "world/globals.h"

std::string money_text(float funds) {
  // Rounding comes before the sign test: -0.4 becomes -0, which is not below zero, and so prints
  // as "$0".
  double v = std::nearbyint(static_cast<double>(funds));
  if (!(v == v)) v = 0;  // a damaged record's NaN
  char b[48];
  std::snprintf(b, sizeof b, "%s$%.0f", v < 0 ? "-" : "", std::fabs(v));
  return b;
}

std::string money_change(float before, float after) {
  return "money " + money_text(before) + " -> " + money_text(after);
}

void log_money(const std::string& what, float before) {
  // NaN never equals itself, so without the second test funds that stay NaN would be logged as a
  // change.
  if (plyr.funds == before || (plyr.funds != plyr.funds && before != before)) return;
  od_log("money: " + what + " by '" + plyr.realname + "' (board '" + plyr.bbsname + "'): " +
         money_change(before, plyr.funds));
}
