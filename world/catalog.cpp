// The built-in catalogs and cpu.dat.
#include "world/catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "world/datafile.h"

namespace {

const hdtype kHarddrive[HD_ROWS] = {
    {"30meg 60ms", 500, 0},     {"100meg 29ms", 1000, 0},    {"300meg 16ms", 2000, 1},
    {"600meg 15ms", 6000, 1},   {"1.2Gig 11ms", 80000, 2},   {"6 Gig 3ms", 150000, 3},
    {"24 Gig 3ms", 180000, 3},  {"Raid", 250000, 7},
};

const cputype kComputer[CPU_ROWS] = {
    {"8MHz XT clone with 512k", 0},        {"12MHz 286 with 1meg RAM", 1000},
    {"25MHz 386 with 4meg RAM", 1400},     {"25MHz 486 with 8meg RAM", 4400},
    {"50MHz 486 with 16meg RAM", 6400},    {"99MHz 586 with 32meg RAM", 10000},
    {"Mini v1", 299000},                   {"Mini v11", 400000},
    {"Mainframe", 1000000},                {"Super'puter", 20000000},
    {"Mega'puter", 50000000},
};

const modemtype kModem[MODEM_ROWS] = {
    {"Cheap 2400", 70, 0},       {"Good 2400", 100, 0},        {"2400 v.42bis", 150, 1},
    {"9600", 550, 1},            {"9600 v.32", 800, 2},        {"9600ds", 1000, 2},
    {"14.4kbps v.32bis", 1100, 2}, {"19.2kbps v.32ter", 1200, 3}, {"24.0kbps v.FC", 1300, 3},
    {"28.8kbps v.Fast", 1400, 3},
};

const bbstype kBbs[SW_ROWS] = {
    {"Renegade", 0, 0, 1},         {"WWIV", 60, 0, 2},          {"RemoteAccess", 300, 1, 4},
    {"WildeKat!", 850, 2, 8},      {"Excalibur", 950, 2, 16},   {"Majorr BBS", 1400, 2, 32},
    {"TSX-Online", 2500, 4, 64},   {"TeBBS", 3800, 5, 96},      {"Mindwire", 5000, 6, 999},
    {"Compu$erv", 50000, 8, 9999}, {"AoHell", 500000, 9, 99999},
};

const hdtype kBlankHd{};
const cputype kBlankCpu{};
const modemtype kBlankModem{};
const bbstype kBlankBbs{};

}  // namespace

hdtype harddrive[HD_ROWS];
cputype computer[CPU_ROWS];
modemtype mtype[MODEM_ROWS];
bbstype bbssw[SW_ROWS];

const char skill_txt[SKILL_ROWS][30] = {
    "Absolute Beginner", "Beginner",      "Novice", "Average",
    "Above Average",     "Expert",        "Expert Master", "Guru",
    "Fountain Of Modem Knowledge", "Sysop",
};
const int16_t scant[SCANT_ROWS] = {30, 60, 90, 120, 240, 300};

int16_t MAX_CPU = 11;
int16_t MAX_HD = 7;
int16_t MAX_SW = 11;
int16_t MAX_SKILL = 10;

void reset_catalogs() {
  std::copy(std::begin(kHarddrive), std::end(kHarddrive), harddrive);
  std::copy(std::begin(kComputer), std::end(kComputer), computer);
  std::copy(std::begin(kModem), std::end(kModem), mtype);
  std::copy(std::begin(kBbs), std::end(kBbs), bbssw);
  MAX_CPU = 11;
  MAX_HD = 7;
  MAX_SW = 11;
}

namespace {
// The tables start filled before main runs.
const bool catalogs_ready = (reset_catalogs(), true);
}  // namespace

const hdtype& harddrive_at(int row) { return row >= 0 && row < HD_ROWS ? harddrive[row] : kBlankHd; }
const cputype& computer_at(int row) { return row >= 0 && row < CPU_ROWS ? computer[row] : kBlankCpu; }
const modemtype& mtype_at(int row) { return row >= 0 && row < MODEM_ROWS ? mtype[row] : kBlankModem; }
const bbstype& bbssw_at(int row) { return row >= 0 && row < SW_ROWS ? bbssw[row] : kBlankBbs; }
const char* skill_txt_at(int level) { return level >= 0 && level < SKILL_ROWS ? skill_txt[level] : ""; }
// Rows 6 and 7 (the largest drives) have no figure of their own: they show
// the largest figure, as a full scan of them takes at least that long ("0
// seconds" told a player a 24 Gig drive scans at once).
int16_t scant_at(int row) {
  if (row >= SCANT_ROWS && row < HD_ROWS) return scant[SCANT_ROWS - 1];
  return row >= 0 && row < SCANT_ROWS ? scant[row] : 0;
}

int16_t load_cpu_catalog(std::string_view bytes) {
  int lines = 0;
  size_t pos = 0;
  // Lines past the table's 20 rows are read and dropped; names are cut to
  // the 40 characters the field holds.
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = (end == std::string_view::npos) ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lines < CPU_ROWS) {
      cputype& row = computer[lines];
      std::memset(row.cpuname, 0, sizeof row.cpuname);
      std::memcpy(row.cpuname, line.data(), std::min(line.size(), sizeof row.cpuname - 1));
      row.cost = 100 * lines * lines + 10 * lines;
    }
    ++lines;
  }
  // Rows past the file's lines keep the built-in computers: the row one
  // past those on sale is still reached by upgrades and named by the modems.
  return static_cast<int16_t>(std::min(lines, 19));
}

int16_t count_cpu() {
  std::optional<std::string> bytes = load_text_file("cpu.dat");
  return bytes ? load_cpu_catalog(*bytes) : MAX_CPU;
}
