// ReadOrAddCurrentUser and new_user.
#include "game/players.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/od.h"
#include "game/globals.h"
#include "game/ranking.h"
#include "text/text.h"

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

int ReadOrAddCurrentUser() { return ReadOrAddCurrentUser(scan_players()); }

int ReadOrAddCurrentUser(const PlayerScan& pass) {
  bool found = false;
  // The last record of that name in file order is the caller's.
  for (const tUserRecord& r : pass.records) {
    if (std::strncmp(r.realname, od_control.user_name, sizeof r.realname) == 0) {
      plyr = r;
      found = true;
    }
  }
  if (pass.count() > 0) othr = pass.records.back();
  plyrcnt = static_cast<int16_t>(pass.count());
  if (found) return 1;
  if (plyrcnt >= MAX_PLAYERS) return 0;

  plyr = tUserRecord{};
  new_user();
  // The slot is taken at once, under the file's append lock: a caller on
  // another node who is naming a board at the same moment gets the next
  // one, and the name checks below write to this slot only.
  int slot = append_player(plyr);
  if (slot < 0) return 0;
  plyr.plyrnum = static_cast<int16_t>(slot);
  plyrcnt = static_cast<int16_t>(slot);  // records before ours; ours is counted below
  text("0005");
  change_title();
  change_handle();
  if (!saveplyr(&plyr, plyr.plyrnum)) return 0;
  od_log("new player: '" + std::string(plyr.realname) + "', board '" + plyr.bbsname + "', handle '" + plyr.sysopname +
         "', player " + std::to_string(plyr.plyrnum + 1));
  plyrcnt = static_cast<int16_t>(plyrcnt + 1);
  return 1;
}
