// The player editor: the fields a sysop is asked to mend (levels, gear,
// money, education, phone lines, modems, the board's name and the handle).
// Every key's change is saved at once through the merging save, so a
// player online on another node keeps what they do meanwhile: amounts move
// by the editor's change, names take the editor's value. Each change is
// logged old -> new under the field's plain name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "door/dropfile.h"
#include "door/od.h"
#include "social/news.h"
#include "players/ranking.h"
#include "records/nodemarks.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "sysop/prompt.h"
#include "sysop/sysop.h"
#include "text/text.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "world/money.h"

namespace {

// What the editor may do with the record in othr.
struct EditSlot {
  bool loaded = false;  // othr holds the record of the slot
};

EditSlot load_for_edit(int i) {
  EditSlot s;
  s.loaded = readplyr(&othr, i) == 1;
  // Each save merges only the fields changed here into the record, so the
  // game on the other node keeps what its player does meanwhile.
  if (s.loaded && slot_in_use_elsewhere(i))
    tell("~CR~CR%s is online on another node.~CRA change here moves that game's figures by the same "
         "amount;~CRa new name replaces the one that game shows.",
         othr.sysopname);
  return s;
}

void put_record(EditSlot& s, int i) {
  if (s.loaded) saveplyr(&othr, i);
}

std::string row_named(int row, const char* name) { return std::to_string(row) + " (" + name + ")"; }

std::string education_value(float e) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", static_cast<double>(e));
  return b;
}

// The editor's fields by key, with the name and the value the log shows.
struct Field {
  char key;
  const char* name;
  std::string (*value)(const tUserRecord&);
};

const Field kFields[] = {
    {'1', "board name", [](const tUserRecord& r) { return "'" + std::string(r.bbsname) + "'"; }},
    {'A', "handle", [](const tUserRecord& r) { return "'" + std::string(r.sysopname) + "'"; }},
    {'B', "skill level", [](const tUserRecord& r) { return row_named(r.skill_lev, skill_txt_at(r.skill_lev)); }},
    {'C', "computer", [](const tUserRecord& r) { return row_named(r.cpu, computer_at(r.cpu).cpuname); }},
    {'E', "BBS software", [](const tUserRecord& r) { return row_named(r.bbs_sw, bbssw_at(r.bbs_sw).bbsname); }},
    {'H', "actions", [](const tUserRecord& r) { return std::to_string(r.actions); }},
    {'J', "money", [](const tUserRecord& r) { return money_text(r.funds); }},
    {'M', "slow modems", [](const tUserRecord& r) { return std::to_string(r.mspeed.low); }},
    {'N', "fast modems", [](const tUserRecord& r) { return std::to_string(r.mspeed.high); }},
    {'O', "digital modems", [](const tUserRecord& r) { return std::to_string(r.mspeed.digital); }},
    {'P', "phone lines working", [](const tUserRecord& r) { return std::to_string(r.pacbell_installed); }},
    {'R', "phone lines ordered", [](const tUserRecord& r) { return std::to_string(r.pacbell_ordered); }},
    {'S', "phone lines broken", [](const tUserRecord& r) { return std::to_string(r.pacbell_broke); }},
    {'U', "public education", [](const tUserRecord& r) { return education_value(r.education[0]); }},
    {'V', "private education", [](const tUserRecord& r) { return education_value(r.education[1]); }},
};

const Field* field_of(char key) {
  for (const Field& f : kFields)
    if (f.key == key) return &f;
  return nullptr;
}

void show_banner() {
  static const char* const pieces[] = {"P", "L", "A", "Y", "E", "R E", "D", "I", "T", "O", "R"};
  std::string b = "~CR";
  for (size_t k = 0; k < std::size(pieces); ++k) {
    if (k) b += "\x1b[1;34m\xf9";
    b += "\x1b[1;33m";
    b += pieces[k];
  }
  runmci("%s", b.c_str());
}

// Every numbered text from `first` to `last`, in order.
void show_texts(const char* first, const char* last) {
  char key[8];
  for (int k = std::atoi(first); k <= std::atoi(last); ++k) {
    std::snprintf(key, sizeof key, "%04d", k);
    text(key);
  }
}

void show_editor() {
  od_clr_scr();
  runmci("\x1b[1;33mTorval III");
  show_banner();
  nl();
  nl();
  char ttxt[512];
  std::snprintf(ttxt, sizeof ttxt,
                "#%02d/%02d \x1b[0;32mRealname   \x1b[1;36m: %-35.35s \x1b[0;32mLast on \x1b[1;36m: %02d/%02d/%02d",
                othr.plyrnum + 1, plyrcnt, othr.realname, othr.laston.mn, othr.laston.dy, othr.laston.yr);
  runmci("%s", ttxt);
  nl();
  nl();
  show_texts("1000", "1026");
  text("1030");
}

// A field key: the new value, or the old one kept with a message when the
// value names no row of its table.
void edit_skill() {
  text("1040");
  int32_t v = read_number(2);
  if (v >= SKILL_ROWS) {
    tell("~CRThere is no skill level %d (0-%d); it stays %d.", v, SKILL_ROWS - 1, othr.skill_lev);
    return;
  }
  othr.skill_lev = static_cast<int16_t>(v);
}

// Rows 0 to MAX_CPU: the row one past those on sale is reached by upgrades
// and shoplifting, so a record may hold it.
void edit_cpu() {
  text("1041");
  int32_t v = read_number(2);
  int last = MAX_CPU < CPU_ROWS ? MAX_CPU : CPU_ROWS - 1;
  if (v > last) {
    tell("~CRThere is no computer %d (0-%d); it stays %d.", v, last, othr.cpu);
    return;
  }
  othr.cpu = static_cast<int16_t>(v);
}

void edit_bbs_sw() {
  runmci("~CR~CRSelect new BBS Software.");
  for (int x = 0; x < MAX_SW; ++x) runmci("%-2d %s~CR", x, bbssw_at(x).bbsname);
  runmci("~CRPick One (0-%d) : ", MAX_SW - 1);
  int32_t v = read_number(2);
  int rows = MAX_SW < SW_ROWS ? MAX_SW : SW_ROWS;
  if (v >= rows) {
    tell("~CRThere is no BBS software %d (0-%d); it stays %d.", v, rows - 1, othr.bbs_sw);
    return;
  }
  othr.bbs_sw = static_cast<int16_t>(v);
}

// Amounts beyond their field (an int, a long) are refused, not wrapped: a
// typed 40000 must not become a debt of 25536 actions.
void edit_actions() {
  runmci("~CRNew Actions Amount: ");
  int64_t v = read_wide(5);
  if (v > INT16_MAX) {
    tell("~CRActions can be 0 to 32767; %lld is refused and they stay %d.", static_cast<long long>(v), othr.actions);
    return;
  }
  othr.actions = static_cast<int16_t>(v);
}

void edit_funds() {
  runmci("~CRNew Funds Ammount: ");
  int64_t v = read_wide(10);
  if (v > INT32_MAX) {
    tell("~CRFunds can be 0 to 2147483647; %lld is refused~CRand they stay %1.0f.", static_cast<long long>(v),
         static_cast<double>(othr.funds));
    return;
  }
  othr.funds = static_cast<float>(static_cast<int32_t>(v));
}

// Lines and modems: counts of 0 to 32767.
void edit_count(const char* what, int16_t& field) {
  runmci("~CRNew number of %s (0-32767): ", what);
  int64_t v = read_wide(5);
  if (v > INT16_MAX) {
    tell("~CR%lld is more than 32767; the %s stay %d.", static_cast<long long>(v), what, field);
    return;
  }
  field = static_cast<int16_t>(v);
}

// A new board name or handle, held to the players' own rule: no other
// player (another real name) may hold it exactly. An empty answer keeps
// the name.
void edit_name(int slot, bool board) {
  const char* what = board ? "BBS name" : "handle";
  char(&field)[36] = board ? othr.bbsname : othr.sysopname;
  runmci("~CRNew %s (Enter keeps \"%s\"):~CR", what, field);
  char raw[31] = {};
  od_input_str(raw, 30, 32, 255);
  if (!plain_name(raw)) {
    tell("~CRIt stays \"%s\".", field);
    return;
  }
  // Stored without blanks at either end, as the players' own renames are.
  std::string trimmed = clean_name(raw);
  const char* answer = trimmed.c_str();
  if (!answer[0]) return;
  PlayerScan pass = scan_players();
  for (const tUserRecord& r : pass.records) {
    if (r.plyrnum == slot || !counts_as_player(r)) continue;
    if (name_clash(board ? r.bbsname : r.sysopname, r.realname, answer, othr.realname)) {
      tell("~CRThat %s is player %d's (%s).~CRIt stays \"%s\".", what, r.plyrnum + 1, r.realname, field);
      return;
    }
  }
  set_record_string(field, answer);
}

// Runs the key's input; false for keys that change nothing.
void edit_field(char key, int slot) {
  switch (key) {
    case '1': edit_name(slot, true); break;
    case 'A': edit_name(slot, false); break;
    case 'B': edit_skill(); break;
    case 'C': edit_cpu(); break;
    case 'E': edit_bbs_sw(); break;
    case 'H': edit_actions(); break;
    case 'J': edit_funds(); break;
    case 'M': edit_count("slow modems", othr.mspeed.low); break;
    case 'N': edit_count("fast modems", othr.mspeed.high); break;
    case 'O': edit_count("digital modems", othr.mspeed.digital); break;
    case 'P': edit_count("phone lines working", othr.pacbell_installed); break;
    case 'R': edit_count("phone lines ordered", othr.pacbell_ordered); break;
    case 'S': edit_count("phone lines broken", othr.pacbell_broke); break;
    case 'U':
      runmci("~CRNew Public Education Ammount: ");
      othr.education[0] = read_float(3);
      break;
    case 'V':
      runmci("~CRNew Private Education Ammount: ");
      othr.education[1] = read_float(3);
      break;
    default: break;
  }
}

}  // namespace

void plyredit(int i) {
  plyrcnt = count_slots();
  EditSlot s = load_for_edit(i);
  if (!s.loaded) return;
  bool done = false;
  while (!done) {
    show_editor();
    char key = od_get_answer("1ABCDEFGHIJKLMNOPQRSTUVWXYZ[]");
    nl();
    nl();
    const Field* field = field_of(key);
    std::string before = field ? field->value(othr) : "";
    // The board as the sysop knew it when pressing the key.
    std::string board = othr.bbsname;
    if (key == ']' || key == '[') {
      put_record(s, i);
      if (key == ']')
        i = i + 1 >= plyrcnt ? 0 : i + 1;
      else
        i = i - 1 < 0 ? plyrcnt - 1 : i - 1;
      s = load_for_edit(i);
      if (!s.loaded) {
        tell("~CR~CRRecord %d of %s cannot be read.", i + 1, USERS_FILE);
        return;
      }
    } else if (key == 'Q') {
      done = true;
    } else {
      edit_field(key, i);
    }
    // The value as saved: after the merge, so the log shows what the file
    // holds now.
    std::string wanted = field ? field->value(othr) : "";
    put_record(s, i);
    if (field && wanted != before && s.loaded) {
      od_log("sysop edit: player " + std::to_string(i + 1) + " '" + othr.realname + "' (board '" + board +
             "'): " + field->name + " " + before + " -> " + field->value(othr));
      tell_player(othr, NewsKind::sysop_edit, field->name, before, field->value(othr));
    }
  }
}
