// PLACEHOLDER until the module lands.
#include "game/rollover.h"
#include <ctime>
int16_t readapd() { return 100; }
int16_t parse_apd(std::string_view) { return 100; }
void finddate(dt* tday) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tday->yr = static_cast<int16_t>(tm.tm_year + 1900);
  tday->mn = static_cast<int16_t>(tm.tm_mon + 1);
  tday->dy = static_cast<int16_t>(tm.tm_mday);
}
void get_time_diff() {}
void welcome_report() {}
