// The store: BBS software, computers, modems, hard drives and the phone
// company.
#include "board/store.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/od.h"
#include "world/catalog.h"
#include "board/engine.h"
#include "social/news.h"
#include "world/globals.h"
#include "world/money.h"
#include "world/rng.h"
#include "text/text.h"

namespace {

constexpr int32_t kInt16Max = 32767;

// One catalog row as a department lists it.
struct Offer {
  const char* name;
  int32_t cost;
  int16_t req;
};

// The texts and rules that make one of the three catalog departments.
struct Department {
  int rows;
  Offer (*row)(int);
  bool needs_cpu;       // a row is on offer only when req <= cpu
  bool keys_stop_at_gap;  // the keys end at the first row not on offer
  bool pad_name;        // "%-30s" rather than the name as stored
  int16_t* owned;       // the record's row of this department
  const char *heading, *line, *mark, *line_end, *prompt;
};

// Row letters run from A but skip Q, the key that leaves: a computer list
// of 17 or more rows (from cpu.dat) would otherwise offer a row nobody can
// buy.
char row_letter(int row) { return static_cast<char>('A' + row + (row >= 'Q' - 'A' ? 1 : 0)); }
int letter_row(char key) { return key - 'A' - (key > 'Q' ? 1 : 0); }

bool affordable(int32_t cost) { return static_cast<float>(cost) <= plyr.funds; }

// Lists the rows with their marks and returns the keys the prompt takes.
std::string list_department(const Department& d) {
  std::string keys = "Q";
  bool gap = false;
  text(d.heading);
  for (int i = 0; i < d.rows; ++i) {
    Offer o = d.row(i);
    bool on_offer = affordable(o.cost) && (!d.needs_cpu || o.req <= plyr.cpu);
    char letter = row_letter(i);
    if (on_offer) {
      if (!(d.keys_stop_at_gap && gap)) keys += letter;
      LG = letter;
    } else {
      gap = true;
      LG = ' ';
    }
    if (d.pad_name) {
      char padded[81];
      std::snprintf(padded, sizeof padded, "%-30s", o.name);
      set_TS(padded);
    } else {
      set_TS(o.name);
    }
    TLong = o.cost;
    text(d.line);
    if (*d.owned >= i) text(d.mark);
    text(d.line_end);
  }
  set_TS(keys.c_str());
  text(d.prompt);
  return keys;
}

int clamp_rows(int n, int table) { return std::clamp(n, 0, table); }

Offer sw_row(int i) {
  const bbstype& r = bbssw_at(i);
  return {r.bbsname, r.cost, r.req};
}
Offer cpu_row(int i) {
  const cputype& r = computer_at(i);
  return {r.cpuname, r.cost, 0};
}
Offer hd_row(int i) {
  const hdtype& r = harddrive_at(i);
  return {r.hdsize, r.cost, r.req};
}

// Reads a count of up to 7 digits; an empty line is 0.
int32_t read_count() {
  char buf[8];
  od_input_str(buf, 7, '0', '9');
  return static_cast<int32_t>(std::strtol(buf, nullptr, 10));
}

// A float's integer part, held within +-1e9 (and 0 for a damaged NaN) so
// that no conversion leaves the range of a long.
int32_t truncate_bounded(float f) {
  if (std::isnan(f)) return 0;
  return static_cast<int32_t>(std::clamp(f, -1e9f, 1e9f));
}

// One of the three best rows a department offers makes the board's news.
void big_purchase(int row, int rows, const char* name) {
  if (row >= rows - 3) news(NewsKind::purchase, plyr.bbsname, name);
}

// What a 16-bit field holding `v` can still take before it wraps.
int32_t room_in(int16_t v) { return kInt16Max - v; }

}  // namespace

void store() {
  for (;;) {
    text("0100");
    switch (od_get_answer("ABCDEQ")) {
      case 'A':
        buy_bbs_sw();
        break;
      case 'B':
        buy_computer();
        break;
      case 'C':
        buy_modems();
        break;
      case 'D':
        buy_harddrive();
        break;
      case 'E':
        phone_co();
        break;
      case 'Q':
        nl();
        nl();
        return;
    }
  }
}

void buy_bbs_sw() {
  Department d{clamp_rows(MAX_SW, SW_ROWS), sw_row, true, false, true, &plyr.bbs_sw,
               "0730", "0735", "0732", "0733", "0734"};
  std::string keys = list_department(d);
  char key = od_get_answer(keys.c_str());
  if (key == 'Q') return;
  Offer o = sw_row(letter_row(key));
  if (!affordable(o.cost)) {
    text("0737");
  } else {
    float before = plyr.funds;
    plyr.funds = plyr.funds - static_cast<float>(o.cost);
    plyr.bbs_sw = static_cast<int16_t>(letter_row(key));
    log_money(std::string("store: BBS software ") + bbssw_at(plyr.bbs_sw).bbsname, before);
    big_purchase(plyr.bbs_sw, clamp_rows(MAX_SW, SW_ROWS), bbssw_at(plyr.bbs_sw).bbsname);
    text("0736");
    UseActions(1);
  }
  paws();
}

void buy_computer() {
  Department d{clamp_rows(MAX_CPU, CPU_ROWS), cpu_row, false, true, true, &plyr.cpu,
               "0740", "0742", "0743", "0744", "0745"};
  std::string keys = list_department(d);
  char key = od_get_answer(keys.c_str());
  if (key == 'Q') return;
  Offer o = cpu_row(letter_row(key));
  if (!affordable(o.cost)) {
    text("0747");
  } else {
    float before = plyr.funds;
    plyr.funds = plyr.funds - static_cast<float>(o.cost);
    plyr.cpu = static_cast<int16_t>(letter_row(key));
    log_money(std::string("store: computer ") + computer_at(plyr.cpu).cpuname, before);
    big_purchase(plyr.cpu, clamp_rows(MAX_CPU, CPU_ROWS), computer_at(plyr.cpu).cpuname);
    text("0746");
    UseActions(1);
  }
  paws();
}

void buy_harddrive() {
  Department d{clamp_rows(MAX_HD, HD_ROWS), hd_row, false, false, false, &plyr.hd_size,
               "0760", "0761", "0762", "0764", "0765"};
  std::string keys = list_department(d);
  char key = od_get_answer(keys.c_str());
  if (key == 'Q') return;
  Offer o = hd_row(letter_row(key));
  if (!affordable(o.cost) || o.req > plyr.cpu) {
    text("0767");
  } else {
    float before = plyr.funds;
    plyr.funds = plyr.funds - static_cast<float>(o.cost);
    plyr.hd_size = static_cast<int16_t>(letter_row(key));
    log_money(std::string("store: hard drive ") + harddrive_at(plyr.hd_size).hdsize, before);
    big_purchase(plyr.hd_size, clamp_rows(MAX_HD, HD_ROWS), harddrive_at(plyr.hd_size).hdsize);
    UseActions(1);
    text("0766");
  }
  paws();
}

void buy_modems() {
  // Digital modems need no slot of the software.
  int32_t slots = bbssw_at(plyr.bbs_sw).numlines - i16(plyr.mspeed.low + plyr.mspeed.high);
  if (slots <= 0) {
    text("0759");
    return;
  }
  text("0750");
  std::string keys = "Q";
  bool gap = false, any = false;
  for (int i = 0; i < MODEM_ROWS; ++i) {
    const modemtype& m = mtype_at(i);
    inum = static_cast<int16_t>(i);
    if (!(affordable(m.cost) && m.req <= plyr.cpu)) {
      gap = true;
      continue;
    }
    any = true;
    LG = static_cast<char>('A' + i);
    if (!gap) keys += LG;
    text("0751");
  }
  if (!any) {
    text("0752");
    paws();
    return;
  }
  text("0753");
  char key = od_get_answer(keys.c_str());
  if (key == 'Q') return;
  int row = key - 'A';
  const modemtype& m = mtype_at(row);
  int16_t& field = row < 3 ? plyr.mspeed.low : plyr.mspeed.high;

  // The most that may be typed: the free slots, and no more than the count
  // field, the sum of all three classes (which status reads as an int) and,
  // without staff, the actions the batch costs can take without wrapping.
  int32_t most = std::min({slots, room_in(field), modem_room(plyr), kInt16Max});
  if (plyr.employee_actions <= 0) most = std::min<int32_t>(most, plyr.actions + 32768);
  most = std::max<int32_t>(most, 0);  // 0 is always an answer: it leaves
  // Suggest what the funds pay for, when that is fewer. A row on offer costs
  // at most the funds, so this is at least 1 (a free row pays for any count).
  int32_t suggestion = most;
  if (m.cost > 0) {
    float can_pay = plyr.funds / static_cast<float>(m.cost);
    if (can_pay < static_cast<float>(most)) suggestion = std::max<int32_t>(1, static_cast<int32_t>(can_pay));
  }
  suggestion = std::min(suggestion, most);

  int32_t count;
  for (;;) {
    inum = static_cast<int16_t>(suggestion);
    text("0754");
    count = read_count();
    if (count <= most) break;
    text("0755");
  }
  if (count == 0) return;
  inum = static_cast<int16_t>(count);
  text("0756");
  if (yesno() == 'Y') {
    field = static_cast<int16_t>(field + count);
    float before = plyr.funds;
    plyr.funds = plyr.funds - static_cast<float>(static_cast<int32_t>(m.cost) * count);
    log_money("store: " + std::to_string(count) + " modem(s) " + m.modemname, before);
    UseActions(count);
    text("0757");
  } else {
    text("0758");
  }
}

namespace {

// Order lines (key A). Returns true when the caller cannot afford any and
// the phone company is left altogether.
bool order_lines() {
  // Wide: a large fortune must not wrap the figure into a refusal.
  int32_t can = truncate_bounded(plyr.funds / 50);
  // Installing adds the order to the lines in service, so both together
  // must stay within the 16-bit fields.
  int32_t room = kInt16Max - std::max<int16_t>(plyr.pacbell_installed, 0) -
                 std::max<int16_t>(plyr.pacbell_ordered, 0);
  int32_t count;
  for (;;) {
    text(plyr.pacbell_ordered > 0 ? "0211" : "0210");
    if (can <= 1) {
      text("0214");
      return true;
    }
    text("0212");
    count = read_count();
    if (count <= can && count <= room) break;
    text("0213");
  }
  if (count == 0) return false;
  int fee = plyr.pacbell_installed + plyr.pacbell_ordered <= 1 ? 35 : 70;
  text("0215");
  if (yesno() == 'Y') {
    text("0216");
    float before = plyr.funds;
    plyr.funds = plyr.funds - static_cast<float>(fee);
    plyr.pacbell_ordered = static_cast<int16_t>(plyr.pacbell_ordered + count);
    log_money("phone company: " + std::to_string(count) + " line(s) ordered, " + std::to_string(plyr.pacbell_ordered) +
                  " on order",
              before);
  }
  return false;
}

void caller_id() {
  text("0202");
  if (plyr.callid != 0) {
    text("0220");
    return;
  }
  text("0221");
  if (yesno() == 'Y') {
    plyr.callid = 1;
    text("0222");
  }
}

void disconnect() {
  text("0203");
  text(plyr.pacbell_ordered > 0 ? "0230" : "0231");
  text("0232");
  // Compared as typed (32 bits), so 65537 is never taken for 1.
  int32_t count = read_count();
  if (count < 1 || count > plyr.pacbell_installed) return;
  text("0233");
  if (yesno() == 'Y') {
    plyr.pacbell_installed = static_cast<int16_t>(plyr.pacbell_installed - count);
    plyr.pacbell_ordered = 0;
  }
}

void service_call() {
  text("0206");
  nl();
  // Written as "can pay" so that NaN funds (a damaged record) cannot.
  if (!(plyr.funds >= 65)) {
    text("0207");
    return;
  }
  text("0240");
  if (plyr.pacbell_broke < 1) {
    text("0241");
  } else {
    static const char* const kRepairStory[9] = {"0242", "0243", "0244", "0245", "0246",
                                                "0247", "0248", "0249", "0250"};
    text(kRepairStory[random(9)]);
  }
  text("0251");
  float before = plyr.funds;
  int16_t mended = plyr.pacbell_broke;
  plyr.funds = plyr.funds - 65;
  plyr.pacbell_installed = static_cast<int16_t>(plyr.pacbell_installed + plyr.pacbell_broke);
  plyr.pacbell_broke = 0;
  log_money("phone company: service call, " + std::to_string(mended) + " broken line(s) mended", before);
}

}  // namespace

void phone_co() {
  for (;;) {
    text("0200");
    switch (od_get_answer("QPACDSR")) {
      case 'A':
        if (order_lines()) return;
        break;
      case 'C':
        caller_id();
        break;
      case 'D':
        disconnect();
        break;
      case 'P':
        text("0204");
        text("0239");
        break;
      case 'R':
        text("0205");
        text("0238");
        break;
      case 'S':
        service_call();
        break;
      case 'Q':
        return;
    }
  }
}

int32_t modem_room(const tUserRecord& r) {
  return kInt16Max - (static_cast<int32_t>(r.mspeed.low) + r.mspeed.high + r.mspeed.digital);
}
