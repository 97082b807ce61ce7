// ReadOrAddCurrentUser and new_user.
#include "players/players.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/od.h"
#include "world/globals.h"
#include "social/news.h"
#include "players/ranking.h"
#include "text/text.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"

void new_user() {
  plyr.status = STATUS_LIVE;
  plyr.plyrnum = plyrcnt;
  set_record_string(plyr.realname, od_control.user_name);
  char board[64];
  std::snprintf(board, sizeof board, "%ss BBS", od_control.user_name);
  set_record_string(plyr.bbsname, board);
  plyr.users_p = plyr.users_f = plyr.expert = plyr.cpu = plyr.hd_size = 0;
  plyr.funds = 100.0f;
  plyr.pacbell_installed = 1;
  plyr.pacbell_ordered = 0;
  plyr.mspeed = modemspeed{1, 0, 0};
  plyr.bbs_sw = plyr.security = plyr.msgs_waiting = plyr.skill_lev = 0;
  plyr.skore_now = plyr.skore_before = 0;
  plyr.charge_lev = 0;
  plyr.education[0] = plyr.education[1] = 0.0f;
  plyr.hacktoday = plyr.rapsheet = 0;
  plyr.actions = CONFIG_ACTIONS_PER_DAY;
  plyr.laston = today;
}

namespace {

// The board name and handle, then the first write of the named record.
// The naming mark stays on every write before that one (the board name's
// check writes the record), so a line that drops at the prompts leaves it.
bool name_new_player() {
  text("0005");
  change_title();
  change_handle();
  mark_naming(plyr, false);
  if (saveplyr(&plyr, plyr.plyrnum) != 1) return false;
  od_log("new player: '" + std::string(plyr.realname) + "', board '" + plyr.bbsname + "', handle '" + plyr.sysopname +
         "', player " + std::to_string(plyr.plyrnum + 1));
  news(NewsKind::new_board, plyr.bbsname, plyr.sysopname);
  return true;
}

// The slot of the caller's record in `pass` (the last live one with the
// caller's name), or -1.
int find_caller(const PlayerScan& pass) {
  int found = -1;
  for (int slot = 0; slot < pass.count(); ++slot) {
    const tUserRecord& r = pass.records[slot];
    if (r.status != STATUS_DELETED && std::strncmp(r.realname, od_control.user_name, sizeof r.realname) == 0)
      found = slot;
  }
  return found;
}

}  // namespace

int ReadOrAddCurrentUser() { return ReadOrAddCurrentUser(scan_players()); }

int ReadOrAddCurrentUser(PlayerScan pass) {
  // A pack may renumber the file between the scan and the mark; once the
  // mark is ours no pack runs, so the slot is read again under it.
  for (int tries = 0; tries < 10; ++tries, pass = scan_players()) {
    if (pass.count() > 0) othr = pass.records.back();
    plyrcnt = static_cast<int16_t>(pass.count());
    livecnt = static_cast<int16_t>(std::count_if(pass.records.begin(), pass.records.end(), counts_as_player));
    int slot = find_caller(pass);
    if (slot < 0) break;
    if (!mark_slot_in_use(slot, od_control.od_node)) {
      if (!slot_in_use_elsewhere(slot)) return 0;  // users.lck unusable
      int node = slot_holder_node(slot);
      od_log("caller '" + std::string(od_control.user_name) + "' refused: already in the game on node " +
             (node >= 0 ? std::to_string(node) : std::string("unknown")));
      return -1;
    }
    if (!readplyr(&plyr, slot) || plyr.status == STATUS_DELETED ||
        std::strncmp(plyr.realname, od_control.user_name, sizeof plyr.realname) != 0) {
      unmark_slot();
      continue;
    }
    if (!naming_unfinished(plyr)) return 1;
    return name_new_player() ? 1 : 0;
  }
  if (plyrcnt >= MAX_PLAYERS) return 0;

  plyr = tUserRecord{};
  new_user();
  mark_naming(plyr, true);
  // The slot is taken and marked at once, under the file's append lock: a
  // caller on another node who is naming a board at the same moment gets
  // the next one, and no pack can renumber it while the names are asked.
  int slot = append_player(plyr, od_control.od_node);
  if (slot < 0) return 0;
  plyrcnt = static_cast<int16_t>(slot);  // records before ours; ours is counted below
  if (!name_new_player()) return 0;
  plyrcnt = static_cast<int16_t>(plyrcnt + 1);
  livecnt = static_cast<int16_t>(livecnt + 1);
  return 1;
}
