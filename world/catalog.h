// The equipment catalogs the store sells from and the record indexes, the
// skill titles and the scan times. Built in; cpu.dat may replace the
// computer catalog at start-up. Lookups by a record's index go through the
// *_at helpers, which give a blank row for an index outside the table, so a
// damaged or edited record can never read outside a table.
#pragma once

#include <cstdint>
#include <string_view>

struct hdtype {
  char hdsize[31];
  int32_t cost;
  int16_t req;
};
struct cputype {
  char cpuname[41];
  int32_t cost;
};
struct modemtype {
  char modemname[20];
  int16_t cost;
  int16_t req;
};
struct bbstype {
  char bbsname[31];
  int32_t cost;
  int16_t req;
  int32_t numlines;
};

constexpr int HD_ROWS = 20;
constexpr int CPU_ROWS = 20;
constexpr int MODEM_ROWS = 10;
constexpr int SW_ROWS = 20;
constexpr int SKILL_ROWS = 10;
constexpr int SCANT_ROWS = 6;

extern hdtype harddrive[HD_ROWS];
extern cputype computer[CPU_ROWS];
extern modemtype mtype[MODEM_ROWS];
extern bbstype bbssw[SW_ROWS];
extern const char skill_txt[SKILL_ROWS][30];
extern const int16_t scant[SCANT_ROWS];

extern int16_t MAX_CPU;
extern int16_t MAX_HD;
extern int16_t MAX_SW;
extern int16_t MAX_SKILL;

const hdtype& harddrive_at(int row);
const cputype& computer_at(int row);
const modemtype& mtype_at(int row);
const bbstype& bbssw_at(int row);
// The title of a skill level; empty outside the ten titles.
const char* skill_txt_at(int level);
// The scan time of a hard-drive row; 0 beyond the six figures.
int16_t scant_at(int row);

// Reads cpu.dat (when it can be opened) into the computer catalog and
// returns the new MAX_CPU; returns MAX_CPU unchanged otherwise.
int16_t count_cpu();
// The parsing half of count_cpu, on the file's bytes.
int16_t load_cpu_catalog(std::string_view bytes);
// Puts the built-in tables back (tests).
void reset_catalogs();
