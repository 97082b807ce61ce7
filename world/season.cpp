// The season's schedule and where the game stands on it.
#include "world/season.h"

#include <algorithm>

#include "door/cmdline.h"
#include "world/gamedb.h"

namespace {

// The number of the season of `days` days from `start` that day `today`
// falls in (0 before `start`).
int season_number_on(int start, int days, int today) {
  if (days <= 0 || today < start) return 0;
  return (today - start) / days + 1;
}

}  // namespace

Season season_on(int today) {
  Season s;
  const KitOptions& o = od_kit_options();
  int days = o.season_days.value_or(0);
  if (days <= 0) return s;
  SeasonState st;
  if (!season_state(st)) return s;
  int start = o.season_start ? day_of_iso(*o.season_start) : -1;
  if (!st.seen) {
    st.seen = true;
    st.first_seen = start >= 0 ? start : today;
    if (!set_season_state(st)) return s;
  }
  if (start < 0) start = st.first_seen;
  s.on = true;
  int now = season_number_on(start, days, today);
  s.begun = now > 0;
  if (!s.begun) {
    s.first_day = start;
    s.end_day = start + days;
    s.days_left = start - today;
    return s;
  }
  s.number = std::max(st.last_ended + 1, 1);
  s.first_day = st.last_ended > 0 ? std::max(st.last_end_day, start) : start;
  s.end_day = start + s.number * days;
  s.days_left = s.end_day - today;
  // Runs missed for several seasons end them as one, numbered as the last.
  s.due_number = std::max(s.number, now - 1);
  return s;
}
