// The menu of skills: shoplifting, bank robbery, hacking and burglary, and
// the inspection of the board ranked above.
//
// A victim's record is loaded into othr by findBBS and written back to its
// slot the moment a crime changes it; the thief's changes stay in plyr.
#include "personal/crimes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "door/od.h"
#include "world/catalog.h"
#include "board/engine.h"
#include "board/store.h"
#include "world/globals.h"
#include "world/money.h"
#include "social/news.h"
#include "players/ranking.h"
#include "world/rng.h"
#include "text/text.h"
#include "records/usersfile.h"

namespace {

using ext = long double;

int16_t add16(int a, int b) { return static_cast<int16_t>(a + b); }
int16_t mul16(int a, int b) { return static_cast<int16_t>(static_cast<int16_t>(a) * static_cast<int16_t>(b)); }

// The whole part of an education value. A damaged record's value beyond
// the int range is held at its end rather than left undefined.
int16_t whole(float x) {
  ext t = std::trunc(static_cast<ext>(x));
  if (!(t == t)) return 0;
  return static_cast<int16_t>(std::clamp<ext>(t, INT16_MIN, INT16_MAX));
}

// Half the money goes, when there is money: half of a debt would be a
// gift to the thief who was caught.
float half_lost(float funds) {
  if (funds <= 0) return funds;
  return static_cast<float>(static_cast<ext>(funds) - static_cast<ext>(funds) / static_cast<ext>(2.0f));
}

// Modems both boards count against the software's lines (digital ones take
// no line).
int32_t free_slots(const tUserRecord& r) {
  return bbssw_at(r.bbs_sw).numlines - (static_cast<int32_t>(r.mspeed.low) + r.mspeed.high);
}

// One line in torval.log per crime: who, against whom, what it did or cost.
void crime_log(const char* crime, const tUserRecord* victim, const std::string& what) {
  std::string line = std::string("crime: ") + crime + " by '" + plyr.realname + "' (" + plyr.bbsname + ")";
  if (victim) line += std::string(" against '") + victim->realname + "' (" + victim->bbsname + ")";
  od_log(line + ": " + what);
}

// What the thief holds of the kind taken with `key` (the take menu's).
std::string now_holding(char key) {
  switch (key) {
    case 'A':
      return "modems, now " + std::to_string(plyr.mspeed.low) + " low-speed and " + std::to_string(plyr.mspeed.high) +
             " high-speed";
    case 'B': return std::string("the computer, now a ") + computer_at(plyr.cpu).cpuname;
    case 'C': return std::string("the hard drive, now a ") + harddrive_at(plyr.hd_size).hdsize;
    default: return std::string("the BBS software, now ") + bbssw_at(plyr.bbs_sw).bbsname;
  }
}

void better_already() {
  runmci("~CRYou already have better than what you can find in here.");
  runmci("~CRBetter try something else.~CR");
}

void nothing_of_value() { runmci("~CRYou find nothing of value here.~CR"); }

void got_cpu() { runmci("~CRYou now have a %s~CR", computer_at(plyr.cpu).cpuname); }
void got_hd() { runmci("~CR~CRYou now have a %s~CR", harddrive_at(plyr.hd_size).hdsize); }
void got_sw() { runmci("~CR~CRYou now have a %s software package~CR", bbssw_at(plyr.bbs_sw).bbsname); }

void got_modems(int n, const char* kind) {
  if (n == 1)
    runmci("~CRYou now have another %s modem~CR", kind);
  else
    runmci("~CRYou now have %d more %s modems~CR", n, kind);
}

char take_menu() {
  runmci("~CRNow, what do you want to do now?:~CR");
  runmci("A) Take Modems~CR");
  runmci("B) Take Computer~CR");
  runmci("C) Take Hard Drive~CR");
  runmci("D) Take BBS Software~CR");
  runmci("Q) Never mind.~CR");
  runmci("~CRWhich? (A-D, or Q to Quit) : ");
  return od_get_answer("ABCDQ");
}

// Shows the take menu until `take` (given the key) says the visit is over.
// True when something was taken.
template <typename Take>
bool take_loop(Take take, const char* crime, const tUserRecord* victim) {
  runmci("~CR~CRCongratulations!  You made it in!");
  for (;;) {
    char key = take_menu();
    if (key == 'Q') {
      nothing_of_value();
      crime_log(crime, victim, "got in and took nothing");
      return false;
    }
    if (take(key)) {
      crime_log(crime, victim, "took " + now_holding(key));
      return true;
    }
    better_already();
  }
}

// The store's shelf holds the next row up; of modems, one of the best class
// the software still has a line for.
bool shoplift_take(char key) {
  switch (key) {
    case 'A':
      if (free_slots(plyr) <= 0 || modem_room(plyr) <= 0) return false;
      if (plyr.mspeed.high < INT16_MAX) {
        plyr.mspeed.high = add16(plyr.mspeed.high, 1);
        got_modems(1, "high-speed");
      } else if (plyr.mspeed.low < INT16_MAX) {
        plyr.mspeed.low = add16(plyr.mspeed.low, 1);
        got_modems(1, "low-speed");
      } else {
        return false;
      }
      return true;
    case 'B':
      if (plyr.cpu >= MAX_CPU) return false;
      plyr.cpu = add16(plyr.cpu, 1);
      got_cpu();
      return true;
    case 'C':
      if (plyr.hd_size >= MAX_HD) return false;
      plyr.hd_size = add16(plyr.hd_size, 1);
      got_hd();
      return true;
    case 'D':
      if (plyr.bbs_sw >= MAX_SW) return false;
      plyr.bbs_sw = add16(plyr.bbs_sw, 1);
      got_sw();
      return true;
    default:
      return false;
  }
}

// A crime against the thief's own board takes from the thief's own record:
// it marks no break-in, pays no insurance and is nobody's news.
bool own_board() { return othr.plyrnum == plyr.plyrnum; }

// An attempt that reached the victim's system: the victim hears of it at
// the next visit and the board's news has it. `thief` is the handle of a
// thief who was caught, "" for one who got away.
void tell_attempt(NewsKind kind, const std::string& thief, const std::string& what = "") {
  if (own_board()) return;
  tell_player(othr, kind, othr.bbsname, thief, what);
  news(kind, othr.bbsname, thief, what);
}

// A break-in that did damage: the victim's record counts it (hackin[2]
// burglaries, hackin[3] hacks, told and cleared by the victim's next
// welcome report), and it is told as every attempt is. The thief got away:
// unnamed.
void mark_break_in(int16_t& counter, NewsKind kind, const std::string& what) {
  if (own_board()) return;
  counter = add16(counter, 1);
  tell_attempt(kind, "", what);
}

// The rude ANSI of a hack: hackin[1] holds -1 until the victim's welcome
// has told it (the mark the old game's records hold as well).
void mark_rude_ansi(const std::string& what) {
  if (own_board()) return;
  othr.hackin[1] = -1;
  tell_attempt(NewsKind::hacked, "", what);
}

// Moves up to the thief's free lines of one modem class from the victim:
// high-speed first, low-speed when the victim has none the thief can take.
bool burgle_modems() {
  int32_t room = std::min(free_slots(plyr), modem_room(plyr));
  if (room <= 0) return false;
  int16_t* mine[2] = {&plyr.mspeed.high, &plyr.mspeed.low};
  int16_t* theirs[2] = {&othr.mspeed.high, &othr.mspeed.low};
  const char* kind[2] = {"high-speed", "low-speed"};
  for (int c = 0; c < 2; ++c) {
    int32_t n = std::min<int32_t>({*theirs[c], room, INT16_MAX - *mine[c]});
    if (n <= 0) continue;
    *mine[c] = add16(*mine[c], n);
    *theirs[c] = add16(*theirs[c], -n);
    got_modems(n, kind[c]);
    mark_break_in(othr.hackin[2], NewsKind::burgled, std::to_string(n) + " " + kind[c] + " modem(s)");
    saveplyr(&othr, othr.plyrnum);
    return true;
  }
  return false;
}

// Reads the victim's record again from the slot othr was read from; false
// when it can no longer be read. A victim that was never read from the file
// stays as it is.
bool refresh_victim() {
  if (!othr.as_read.held) return true;
  return readplyr(&othr, othr.as_read.slot) == 1;
}

// The thief takes the victim's better item; the victim is left with row 0.
bool burgle_take(char key) {
  // The victim may have played on while the take menu waited: what is
  // taken is what the board holds now, never an item sold since (which the
  // victim would lose without the thief getting it).
  if (!refresh_victim()) return false;
  int16_t tUserRecord::*field = nullptr;
  void (*shown)() = nullptr;
  switch (key) {
    case 'A':
      return burgle_modems();
    case 'B':
      field = &tUserRecord::cpu;
      shown = got_cpu;
      break;
    case 'C':
      field = &tUserRecord::hd_size;
      shown = got_hd;
      break;
    case 'D':
      field = &tUserRecord::bbs_sw;
      shown = got_sw;
      break;
    default:
      return false;
  }
  if (plyr.*field >= othr.*field) return false;
  plyr.*field = othr.*field;
  othr.*field = 0;
  shown();
  std::string what = key == 'B'   ? std::string("the computer (") + computer_at(plyr.cpu).cpuname + ")"
                     : key == 'C' ? std::string("the hard drive (") + harddrive_at(plyr.hd_size).hdsize + ")"
                                  : std::string("the BBS software (") + bbssw_at(plyr.bbs_sw).bbsname + ")";
  mark_break_in(othr.hackin[2], NewsKind::burgled, what);
  saveplyr(&othr, othr.plyrnum);
  return true;
}

}  // namespace

void use_skill() {
  text("0500");
  switch (od_get_answer("QHBSR")) {
    case 'Q':
      nl();
      nl();
      break;
    case 'H':
      hack();
      break;
    case 'B':
      burgle();
      break;
    case 'S':
      shoplift();
      break;
    case 'R':
      robbank();
      break;
    default:
      break;
  }
}

void shoplift() {
  text("0510");
  if (noyes() != 'Y') {
    text("0516");
  } else if (static_cast<ext>(random(10)) > static_cast<ext>(plyr.education[1])) {
    text("0515");
    float before = plyr.funds;
    int16_t cost = mul16(plyr.rapsheet + 1, 150);
    plyr.actions = static_cast<int16_t>(plyr.actions - cost);
    plyr.rapsheet = add16(plyr.rapsheet, 1);
    plyr.funds = half_lost(plyr.funds);
    crime_log("shoplifting", nullptr,
              "caught, " + std::to_string(cost) + " actions and " + money_change(before, plyr.funds));
    news(NewsKind::shoplift_caught, plyr.bbsname, plyr.sysopname);
    paws();
  } else {
    take_loop(shoplift_take, "shoplifting", nullptr);
  }
  // Every trip to the store, even a refused or failed one, gives an action.
  plyr.actions = add16(plyr.actions, 1);
}

void robbank() {
  text("0520");
  if (noyes() == 'Y') {
    plyr.actions = static_cast<int16_t>(-CONFIG_ACTIONS_PER_DAY);
    crime_log("bank robbery", nullptr, "caught, actions set to " + std::to_string(plyr.actions));
    news(NewsKind::robbery_caught, plyr.bbsname, plyr.sysopname);
    text("0521");
    paws();
  } else {
    text("0522");
  }
}

void hack() {
  text("0530");
  if (yesno() != 'Y') return;
  if (findBBS() == -1) return;
  if (static_cast<ext>(plyr.education[0]) + static_cast<ext>(plyr.education[1]) < static_cast<ext>(1.0f)) {
    float before = plyr.funds;
    plyr.rapsheet = add16(plyr.rapsheet, 1);
    plyr.actions = static_cast<int16_t>(plyr.actions - mul16(plyr.rapsheet, 50));
    plyr.funds = half_lost(plyr.funds);
    crime_log("hacking", &othr,
              "caught without an education, " + std::to_string(mul16(plyr.rapsheet, 50)) + " actions and " +
                  money_change(before, plyr.funds));
    // The fine waived is half of what is left, and no fine below $0.
    TFloat =
        plyr.funds > 0 ? static_cast<float>(static_cast<ext>(plyr.funds) / static_cast<ext>(2.0f)) : 0.0f;
    tell_attempt(NewsKind::hack_failed, plyr.sysopname);
    text("0531");
    paws();
    return;
  }
  int16_t d = add16(add16(whole(othr.education[0]), whole(othr.education[1])), add16(othr.security, othr.callid));
  int r = random(d);
  if (add16(whole(plyr.education[0]), whole(plyr.education[1])) > r) {
    hacking();
  } else {
    crime_log("hacking", &othr, "failed against the board's security");
    tell_attempt(NewsKind::hack_failed, "");
    runmci("~CR~CRSorry.  You failed to hack into this BBS.~CR");
    runmci("Their security is just to good for your~CR");
    runmci("level of education.~CR~CR");
  }
}

namespace {
// A random share of a sixth of the victim's users leave; inum shows how many.
void drive_users_away(int16_t& users, const char* key) {
  inum = users;
  users = static_cast<int16_t>(users - random(users) / 6);
  inum = static_cast<int16_t>(inum - users);
  text(key);
}
}  // namespace

namespace {

// A caller who hacks their own board damages the record through othr, and
// the damage stands until the caller's own copy is saved next: that save has
// the last word on the fields the hack changed, as when every save wrote the
// whole record. The caller's copy takes the damaged values as what it last
// read, so its unchanged users and security count as its change and put the
// board back; every other field merges as usual.
void own_board_damage_undone_at_next_save() {
  if (!plyr.as_read.held || !othr.as_read.held || othr.as_read.slot != plyr.as_read.slot) return;
  const std::string damaged = encode_record(othr);
  for (const RecordField& f : record_fields()) {
    std::string_view name = f.name;
    if (name == "users_f" || name == "users_p" || name == "security")
      std::memcpy(plyr.as_read.bytes + f.offset, damaged.data() + f.offset, f.size);
  }
}

}  // namespace

void hacking() {
  text("0580");
  if (static_cast<ext>(othr.security) >= static_cast<ext>(plyr.education[0]) + static_cast<ext>(plyr.education[1])) {
    crime_log("hacking", &othr, "could not get past security " + std::to_string(othr.security));
    tell_attempt(NewsKind::hack_failed, "");
    return;
  }
  text("0581");
  char key = od_get_answer("ABCDE");
  // The victim may have played on while the thief chose: the damage is
  // done to the board as it is now.
  refresh_victim();
  static const char* const kChosen[5] = {"0582", "0583", "0584", "0585", "0586"};
  text(kChosen[key - 'A']);
  int16_t r = static_cast<int16_t>(random(add16(whole(plyr.education[0]), whole(plyr.education[1]))));
  std::string done = "choice " + std::string(1, key) + " failed";
  std::string damage;  // what the victim lost, when anything
  bool worked = r > othr.security;
  if (worked) {
    text("0587");
    plyr.actions = static_cast<int16_t>(plyr.actions - 95);
    done = "choice " + std::string(1, key) + " worked, 95 actions";
    switch (key) {
      case 'A':
        drive_users_away(othr.users_f, "0590");
        done += ", " + std::to_string(inum) + " free users driven away";
        if (inum > 0) damage = std::to_string(inum) + " free users driven away";
        break;
      case 'B':
        drive_users_away(othr.users_p, "0591");
        done += ", " + std::to_string(inum) + " paying users driven away";
        if (inum > 0) damage = std::to_string(inum) + " paying users driven away";
        break;
      case 'C': {
        int16_t was = othr.security;
        othr.security = static_cast<int16_t>(std::max(0, othr.security - 1));
        done += ", security down to " + std::to_string(othr.security);
        if (othr.security != was)
          damage = "security lowered from " + std::to_string(was) + " to " + std::to_string(othr.security);
        break;
      }
      case 'D': damage = "a rude ANSI left on the logon screen"; break;
      default:
        break;
    }
  } else {
    text("0588");
  }
  if (!worked)
    tell_attempt(NewsKind::hack_failed, "");
  else if (damage.empty())
    tell_attempt(NewsKind::hack_nothing, "");
  else if (key == 'D')
    mark_rude_ansi(damage);
  else
    mark_break_in(othr.hackin[3], NewsKind::hacked, damage);
  crime_log("hacking", &othr, done + ", score +" + std::to_string(mul16(2, r)));
  upskore(mul16(2, r));
  saveplyr(&plyr, plyr.plyrnum);
  if (saveplyr(&othr, othr.plyrnum) == 1) own_board_damage_undone_at_next_save();
}

void burgle() {
  text("0535");
  if (noyes() != 'Y') {
    text("0537");
    return;
  }
  if (findBBS() == -1) return;
  if (!(plyr.education[1] > 4.0f && static_cast<ext>(othr.security) < static_cast<ext>(plyr.education[1]))) {
    plyr.actions = static_cast<int16_t>(plyr.actions - 75);
    float before = plyr.funds;
    plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) - static_cast<ext>(180.0f));
    crime_log("burglary", &othr, "caught, 75 actions and " + money_change(before, plyr.funds));
    tell_attempt(NewsKind::burgle_failed, plyr.sysopname);
    text("0536");
    return;
  }
  if (!take_loop(burgle_take, "burglary", &othr)) tell_attempt(NewsKind::burgle_nothing, "");
}

void inspect() {
  int p = rankplyr(plyr.plyrnum);
  if (p < 1) {
    text("0490");
    return;
  }
  saveplyr(&plyr, plyr.plyrnum);
  readplyr(&othr, UsersIdx[p - 1].recno);
  report();
}
