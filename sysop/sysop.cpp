// The sysop menu, the paged player list, adding and deleting, and packing
// (the editor is sysop/editor.cpp).
// Everything here runs in the sysop run of the program, beside nodes that
// may have players in the game: those players' slots are marked in
// users.lck, and nothing here renumbers a file or edits a record behind an
// online player's back.
#include "sysop/sysop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/fileio.h"
#include "door/od.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "players/players.h"
#include "players/ranking.h"
#include "records/pack.h"
#include "records/record.h"
#include "text/text.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"
#include "social/hall.h"
#include "social/sysopmail.h"
#include "sysop/prompt.h"

namespace {

constexpr int kPageRows = 15;
constexpr char kRule = static_cast<char>(196);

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
  runmci("Players : A=Add, D=Delete, M=Edit, ]/[=Next/Prev, Q=Quit : ");
}

void add_player() {
  plyrcnt = count_slots();
  if (plyrcnt >= MAX_PLAYERS) {
    tell("~CR~CRThe players file is full (%d players): nobody is added.", MAX_PLAYERS);
    return;
  }
  // The caller is found by the real name the BBS gives: a second record of
  // one name could never be played.
  nl();
  runmci("~CR~CRReal name of the new player, as the BBS knows the caller: ");
  char name[36];
  od_input_str(name, 35, 32, 127);
  std::string realname = name;
  while (!realname.empty() && realname.back() == ' ') realname.pop_back();
  while (!realname.empty() && realname.front() == ' ') realname.erase(0, 1);
  if (realname.empty()) {
    tell("~CR~CRNo name given: nobody is added.");
    return;
  }
  PlayerScan pass = scan_players();
  for (int slot = 0; slot < pass.count(); ++slot) {
    const tUserRecord& r = pass.records[slot];
    if (r.status != STATUS_DELETED && std::strncmp(r.realname, realname.c_str(), sizeof r.realname) == 0) {
      tell("~CR~CR%s is player %d already: nobody is added.", realname.c_str(), slot + 1);
      return;
    }
  }
  // plyr is no caller's record in the sysop run, so it is the scratch that
  // new_user fills.
  plyr = tUserRecord{};
  new_user();
  set_record_string(plyr.realname, realname);
  set_record_string(plyr.bbsname, realname.substr(0, 30) + "s BBS");
  // The slot is taken and marked under the append lock, so a caller joining
  // on a node at the same moment gets a different one; the names are then
  // asked as a new caller's are (a dropped line leaves them to the
  // player's first visit).
  mark_naming(plyr, true);
  int slot = append_player(plyr, od_control.od_node);
  if (slot < 0) {
    tell("~CR~CRThe player could not be added to %s.", USERS_FILE);
    return;
  }
  plyrcnt = static_cast<int16_t>(slot + 1);
  change_title();
  change_handle();
  mark_naming(plyr, false);
  bool saved = saveplyr(&plyr, slot) == 1;
  unmark_slot();
  if (!saved) tell("~CR~CRThe names could not be saved to %s: %s.", USERS_FILE, std::strerror(record_errno()));
  od_log("sysop add: player " + std::to_string(slot + 1) + " '" + plyr.realname + "', board '" + plyr.bbsname +
         "', handle '" + plyr.sysopname + "'");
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
    tell("~CR~CR%s is online on another node:~CRdelete the player after the visit.", othr.sysopname);
    return;
  }
  // Three names of up to 35 characters do not fit one line of 79.
  runmci("~CR~CRDelete %s~CR(%s)~CRof %s?", othr.sysopname, othr.realname, othr.bbsname);
  if (yesno() != 'Y') return;
  // The player may have come into the game while the sysop answered. The
  // slot's own mark, held from this look to the write, also keeps a node
  // from letting the player in between the two.
  bool marked = mark_slot_in_use(n);
  if (!marked && slot_in_use_elsewhere(n)) {
    tell("~CR~CR%s is online on another node:~CRdelete the player after the visit.", othr.sysopname);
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
    runmci("(N) Netmail and news");
    nl();
    runmci("(H) Hall of fame");
    nl();
    runmci("(Q) Quit");
    nl();
    nl();
    runmci("Command: ");
    char key = od_get_answer("ANHQ");
    if (key == 'A') {
      pickplyr();
      continue;
    }
    if (key == 'N') {
      sysop_netmail();
      continue;
    }
    if (key == 'H') {
      sysop_hall_of_fame();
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

PackResult pack_players(std::string& error) {
  std::vector<tUserRecord> leaving = deleted_records();
  int16_t kept = 0;
  PackResult r = pack_users(error, kept);
  if (r == PackResult::packed || r == PackResult::packed_unflushed) {
    plyrcnt = kept;
    forget_players(leaving);
  }
  return r;
}

void pack_plyr() {
  std::string error;
  int before = count_records();
  switch (pack_players(error)) {
    case PackResult::players_online:
      od_log("pack: not now, a player is online");
      tell("~CR~CRA player is online on another node, so %s is not packed now;~CRthe deleted record "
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
