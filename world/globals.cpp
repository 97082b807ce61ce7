/*
 * Holds the game's shared state at its start values and gives dates to callers. finddate writes
 * only through its pointer, so today changes only when a caller passes its address. A day fixed by
 * set_game_day_for_tests takes precedence over the system clock until it is cleared.
 */
#include "world/globals.h"

#include <chrono>
#include <cstdio>
#include <ctime>

tUserRecord plyr;
tUserRecord othr;
int16_t plyrcnt = 0;
int16_t livecnt = 0;
dt today;

int16_t CONFIG_ACTIONS_PER_DAY = 100;
int16_t actcount = 0;
int16_t vtxtcount = 0;
int16_t msgsrcount = 0;
int16_t vlcnt = 0;

int16_t virusscan = 0;
int16_t chatstat = -1;
int16_t subscribe_arrive = 0;

int16_t inum = 0;
int16_t inum2 = 0;
char LG = 0;  // 0 until a list sets it: ~LG shows nothing before then
char TS[81] = "";
float TFloat = 0;
int32_t TLong = 0;

// A null `s` empties TS. `s` must not point into TS, as snprintf forbids overlapping buffers.
void set_TS(const char* s) { std::snprintf(TS, sizeof TS, "%s", s ? s : ""); }

namespace {
int fixed_day = -1;
}  // namespace

// Repeats the initial values above by hand, so a changed default must be changed here too.
void reset_globals() {
  plyr = tUserRecord{};
  othr = tUserRecord{};
  plyrcnt = 0;
  livecnt = 0;
  today = dt{};
  fixed_day = -1;
  CONFIG_ACTIONS_PER_DAY = 100;
  actcount = vtxtcount = msgsrcount = vlcnt = 0;
  virusscan = 0;
  chatstat = -1;
  subscribe_arrive = 0;
  inum = inum2 = 0;
  LG = 0;
  TS[0] = '\0';
  TFloat = 0;
  TLong = 0;
}

void set_game_day_for_tests(int day) { fixed_day = day; }

void finddate(dt* tday) {
  if (fixed_day >= 0) {
    using namespace std::chrono;
    // Pure calendar arithmetic with no time zone: day 31 gives 1970-02-01.
    year_month_day ymd{sys_days{days{fixed_day}}};
    tday->yr = static_cast<int16_t>(static_cast<int>(ymd.year()));
    tday->mn = static_cast<int16_t>(static_cast<unsigned>(ymd.month()));
    tday->dy = static_cast<int16_t>(static_cast<unsigned>(ymd.day()));
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  tday->yr = static_cast<int16_t>(tm.tm_year + 1900);
  tday->mn = static_cast<int16_t>(tm.tm_mon + 1);
  tday->dy = static_cast<int16_t>(tm.tm_mday);
}
