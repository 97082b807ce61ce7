// q2bbs (main menu Q), the top-ten list and its lines.
#include "game/leave.h"

#include <algorithm>
#include <cstring>

#include "door/od.h"
#include "world/globals.h"
#include "social/news.h"
#include "players/ranking.h"
#include "game/startup.h"
#include "text/text.h"
#include "records/usersfile.h"

namespace {
// The board just below the caller in the top ten, when this visit's score
// took the caller past it, makes the news. `pass` is the one the top ten
// was just ranked from, so its ranking serves: the file is not read again.
void passed_in_top_ten(const PlayerScan& pass) {
  int p = ranked_place(plyr.plyrnum);
  if (p < 0 || p >= 9 || p + 1 >= ranked_count()) return;
  const tUserIdx& below = UsersIdx[p + 1];
  int64_t theirs = below.skore;
  if (theirs <= int64_t{plyr.skore_before} || theirs >= int64_t{plyr.skore_now}) return;
  if (const tUserRecord* r = pass.at(below.recno))
    news(NewsKind::passed, plyr.bbsname, r->bbsname, "", p + 1);
}
}  // namespace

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
    passed_in_top_ten(pass);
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
