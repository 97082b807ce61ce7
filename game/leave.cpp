// q2bbs (main menu Q), the top-ten list and its lines.
#include "game/leave.h"

#include <algorithm>
#include <cstring>

#include "door/od.h"
#include "world/globals.h"
#include "social/daynews.h"
#include "players/ranking.h"
#include "game/startup.h"
#include "text/text.h"
#include "records/usersfile.h"

void q2bbs() {
  text("0009");
  if (yesno() != 'Y') {
    nl();
    return;
  }
  saveplyr(&plyr, plyr.plyrnum);
  text("0010");
  paws();
  // The bulletins rank what the list has just ranked: they are written
  // from its pass at once, before the caller's key lets time pass, and
  // while the caller already reads the list.
  {
    PlayerScan pass = show_topten();
    od_flush();
    write_visit_bulletins(pass);
    count_visit();
    news_of_the_standings(pass);
    standings_told = true;
  }  // od_exit does not return: the pass goes here
  paws();
  text("0011");
  od_exit(0, false);
}

namespace {
// One line of the list for the board in othr.
void show_topten_line() {
  inum = static_cast<int16_t>(othr.users_f + othr.users_p);
  text("0902");
  text("0904");
  int dots = 45 - static_cast<int>(std::strlen(othr.bbsname));
  od_repeat('.', static_cast<uint8_t>(std::clamp(dots, 0, 255)));
  text("0905");
  text("0901");
}
}  // namespace

void topten() { show_topten(); }

PlayerScan show_topten() {
  text("0298");
  // The lines show the records as the ranking read them: one pass.
  PlayerScan pass = ranked_pass();
  // Boards that joined during the visit, the caller's own among them, are
  // in the list: the file is counted again.
  plyrcnt = static_cast<int16_t>(pass.count());
  for (int i = 0; i < 10 && i < ranked_count(); ++i) {
    inum2 = static_cast<int16_t>(i + 1);
    // An unreadable record gives no line; its place is not given to the next.
    if (const tUserRecord* r = pass.at(UsersIdx[i].recno)) {
      othr = *r;
      show_topten_line();
    }
  }
  return pass;
}

void toptenrecord(int i) {
  readplyr(&othr, i);
  show_topten_line();
}
