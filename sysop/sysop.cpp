// The sysop menu, the paged player list, the player editor and packing.
// Everything here runs in the sysop run of the program, beside nodes that
// may have players in the game: those players' slots are marked in
// users.lck, and nothing here renumbers a file or edits a record behind an
// online player's back.
#include "sysop/sysop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "door/fileio.h"
#include "door/od.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "players/players.h"
#include "records/pack.h"
#include "records/record.h"
#include "text/text.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"

namespace {

constexpr int kPageRows = 15;
constexpr char kRule = static_cast<char>(196);

// A message the sysop has to see before the screen is cleared again.
void tell(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tell(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  runmci("%s", buf);
  paws();
}

// Digits only, at most `digits` of them; empty is 0. The value is what a
// 32-bit strtol gives: ten digits can exceed it, and then it saturates.
int32_t read_number(int digits) {
  char ttxt[21] = {};
  od_input_str(ttxt, digits, '0', '9');
  long long v = std::strtoll(ttxt, nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// The digits typed, in full (ten digits fit): the editor refuses a value
// its field cannot hold rather than store another one.
int64_t read_wide(int digits) {
  char ttxt[21] = {};
  od_input_str(ttxt, digits, '0', '9');
  return std::strtoll(ttxt, nullptr, 10);
}

float read_float(int digits) {
  char ttxt[21] = {};
  od_input_str(ttxt, digits, '0', '9');
  return std::strtof(ttxt, nullptr);
}

// Records that read whole, from slot 0 on.
int16_t count_slots() { return static_cast<int16_t>(scan_players().count()); }

void rule() { od_repeat(kRule, 78); }

// ---------------------------------------------------------------- the list

void show_list(int page) {
  od_clr_scr();
  nl();
  runmci("Player Listings");
  nl();
  nl();
  runmci("Num Realname             Handle               BBS Name             Score");
  nl();
  rule();
  nl();
  PlayerScan pass = scan_players();
  for (int k = 0; k < kPageRows; ++k) {
    if (const tUserRecord* r = pass.at(page * kPageRows + k)) {
      othr = *r;
      char string[121];
      std::snprintf(string, sizeof string, "%-3.3d %-20.20s %-20.20s %-20.20s %-ld", othr.plyrnum + 1,
                    othr.realname, othr.sysopname, othr.bbsname, static_cast<long>(othr.skore_now));
      runmci("%s", string);
    }
    nl();
  }
  rule();
  nl();
  runmci("Player Edit : ]/[=Next/Prev, Q=Quit : ");
}

void add_player() {
  plyrcnt = count_slots();
  if (plyrcnt >= MAX_PLAYERS) {
    tell("~CR~CRThe players file is full (%d players): nobody is added.", MAX_PLAYERS);
    return;
  }
  // plyr is no caller's record in the sysop run, so it is the scratch that
  // new_user fills.
  plyr = tUserRecord{};
  new_user();
  // The slot is taken under the append lock, so a caller joining on a node
  // at the same moment gets a different one.
  int slot = append_player(plyr);
  if (slot < 0) {
    tell("~CR~CRThe player could not be added to %s.", USERS_FILE);
    return;
  }
  plyrcnt = static_cast<int16_t>(slot + 1);
  od_log("sysop add: player " + std::to_string(slot + 1) + " '" + plyr.realname + "'");
}

void delete_player() {
  nl();
  runmci("Delete which player? : ");
  int n = read_number(3) - 1;
  if (!readplyr(&othr, n)) {
    tell("~CR~CRThere is no player %d.", n + 1);
    return;
  }
  if (othr.status == STATUS_DELETED) {
    tell("~CR~CRPlayer %d is deleted already; the record goes at the next pack.", n + 1);
    return;
  }
  // That player's game would write the record back as live.
  if (slot_in_use_elsewhere(n)) {
    tell("~CR~CR%s is online on another node: delete the player after the visit.", othr.sysopname);
    return;
  }
  runmci("~CR~CRDelete %s (%s) of %s?", othr.sysopname, othr.realname, othr.bbsname);
  if (yesno() != 'Y') return;
  // The player may have come into the game while the sysop answered. The
  // slot's own mark, held from this look to the write, also keeps a node
  // from letting the player in between the two.
  bool marked = mark_slot_in_use(n);
  if (!marked && slot_in_use_elsewhere(n)) {
    tell("~CR~CR%s is online on another node: delete the player after the visit.", othr.sysopname);
    return;
  }
  // Another sysop run may have deleted it while this one asked.
  tUserRecord now;
  if (readplyr(&now, n) && now.status == STATUS_DELETED) {
    if (marked) unmark_slot();
    tell("~CR~CRPlayer %d is deleted already; the record goes at the next pack.", n + 1);
    return;
  }
  othr.status = STATUS_DELETED;
  // At the slot it was read from: a record whose number is damaged must not
  // land on another player's slot.
  saveplyr(&othr, n);
  if (marked) unmark_slot();
  od_log("sysop delete: player " + std::to_string(n + 1) + " '" + othr.realname + "' (" + othr.bbsname + ")");
  pack_plyr();
}

void modify_player() {
  nl();
  runmci("Modify which player? : ");
  int n = read_number(3) - 1;
  if (!readplyr(&othr, n)) {
    tell("~CR~CRThere is no player %d.", n + 1);
    return;
  }
  plyredit(n);
}

// -------------------------------------------------------------- the editor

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
    tell("~CR~CR%s is online on another node: a change here moves that game's figures by the same amount.",
         othr.sysopname);
  return s;
}

void put_record(EditSlot& s, int i) {
  if (s.loaded) saveplyr(&othr, i);
}

// The editor's fields by key, as the log shows them; empty for other keys.
std::string field_value(const tUserRecord& r, char key, const char*& name) {
  char b[32];
  switch (key) {
    case 'B': name = "skill_lev"; return std::to_string(r.skill_lev);
    case 'C': name = "cpu"; return std::to_string(r.cpu);
    case 'E': name = "bbs_sw"; return std::to_string(r.bbs_sw);
    case 'H': name = "actions"; return std::to_string(r.actions);
    case 'J': name = "funds"; std::snprintf(b, sizeof b, "%.2f", static_cast<double>(r.funds)); return b;
    case 'U': name = "education[0]"; std::snprintf(b, sizeof b, "%.2f", static_cast<double>(r.education[0])); return b;
    case 'V': name = "education[1]"; std::snprintf(b, sizeof b, "%.2f", static_cast<double>(r.education[1])); return b;
    default: name = nullptr; return "";
  }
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
                "#%02d/%02d \x1b[0;32mRealname   \x1b[1;36m: %-30s      Last on     \x1b[1;36m: %02d/%02d/%02d",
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
    tell("~CRFunds can be 0 to 2147483647; %lld is refused and they stay %1.0f.", static_cast<long long>(v),
         static_cast<double>(othr.funds));
    return;
  }
  othr.funds = static_cast<float>(static_cast<int32_t>(v));
}

}  // namespace

// ------------------------------------------------------------------ public

void sysopmenu() {
  // The sysop run skips the game's start-up: load what the editor and the
  // add depend on (the computer rows of cpu.dat, a new player's date).
  // apd.dat is the game's, read after the sysop switch: a player added
  // here starts with the 100 actions a day the program starts with.
  finddate(&today);
  MAX_CPU = count_cpu();
  // A delete while someone was online left its pack for now.
  if (pack_pending() && !any_slot_in_use_elsewhere()) {
    runmci("~CR~CRPacking %s: players deleted while others were online are removed.", USERS_FILE);
    pack_plyr();
  }
  for (;;) {
    nl();
    nl();
    runmci("Torval's REAL sysop menu");
    nl();
    nl();
    runmci("(A) Player Editor");
    nl();
    runmci("(Q) Quit");
    nl();
    nl();
    runmci("Command: ");
    char key = od_get_answer("AQ");
    if (key == 'A') {
      pickplyr();
      continue;
    }
    nl();
    nl();
    runmci("Exiting Sysop Menu...");
    nl();
    nl();
    return;
  }
}

void pickplyr() {
  int page = 0;
  bool done = false;
  while (!done) {
    show_list(page);
    switch (od_get_answer("AMD[]Q")) {
      case 'A':
        add_player();
        break;
      case 'D':
        delete_player();
        break;
      case 'M':
        modify_player();
        break;
      case ']':
        ++page;
        break;
      case '[':
        if (page > 0) --page;
        break;
      case 'Q':
        done = true;
        break;
    }
  }
}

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
    const char* field_name = nullptr;
    std::string before = field_value(othr, key, field_name);
    switch (key) {
      case 'B':
        edit_skill();
        break;
      case 'C':
        edit_cpu();
        break;
      case 'E':
        edit_bbs_sw();
        break;
      case 'H':
        edit_actions();
        break;
      case 'J':
        edit_funds();
        break;
      case 'U':
        runmci("~CRNew Public Education Ammount: ");
        othr.education[0] = read_float(3);
        break;
      case 'V':
        runmci("~CRNew Private Education Ammount: ");
        othr.education[1] = read_float(3);
        break;
      case ']':
      case '[':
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
        break;
      case 'Q':
        done = true;
        break;
      default:
        break;
    }
    put_record(s, i);
    std::string after = field_value(othr, key, field_name);
    if (field_name && after != before && s.loaded)
      od_log("sysop edit: player " + std::to_string(i + 1) + " '" + othr.realname + "': " + field_name + " " + before +
             " -> " + after);
  }
}

PackResult pack_players(std::string& error) {
  int16_t kept = 0;
  PackResult r = pack_users(error, kept);
  if (r == PackResult::packed || r == PackResult::packed_unflushed) plyrcnt = kept;
  return r;
}

void pack_plyr() {
  std::string error;
  int before = count_records();
  switch (pack_players(error)) {
    case PackResult::players_online:
      od_log("pack: not now, a player is online");
      tell("~CR~CRA player is online on another node, so %s is not packed now; the deleted record "
           "goes at the next pack.",
           USERS_FILE);
      return;
    case PackResult::failed:
      od_log("pack failed: " + error);
      tell("~CR~CR%s", error.c_str());
      return;
    case PackResult::packed:
    case PackResult::packed_unflushed:
      od_log("pack: " + std::to_string(before - plyrcnt) + " deleted record(s) dropped, " + std::to_string(plyrcnt) +
             " kept" + (error.empty() ? "" : "; " + error));
      if (!error.empty()) tell("~CR~CR%s", error.c_str());
      return;
  }
}
