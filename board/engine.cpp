// UseActions, advance, status, act_change, the score and the report.
#include "board/engine.h"

#include "world/catalog.h"
#include "world/globals.h"
#include "world/money.h"
#include "players/ranking.h"
#include "world/rng.h"
#include "text/text.h"

void UseActions(int numacts) {
  if (plyr.employee_actions > 0) {
    int j = random(9) + 1;
    if (plyr.employee_actions < j) {
      plyr.actions = static_cast<int16_t>(plyr.actions - 1);
      // Not "0300" (users lost to busy lines), whose count in inum is not
      // set here: the staff has run dry and the player does the work.
      text("0951");
    }
    int left = plyr.employee_actions - j;
    plyr.employee_actions = static_cast<int16_t>(left < 0 ? 0 : left);
    return;
  }
  plyr.actions = static_cast<int16_t>(plyr.actions - numacts);
}

void advance() {
  if (plyr.skill_lev < 9) {
    // In unsigned 32 bits, as the score compares: a damaged level far below
    // 0 wraps instead of overflowing.
    uint32_t step = static_cast<uint32_t>(plyr.skill_lev + 1);
    uint32_t next = step * step * 1000u;
    if (plyr.skore_now > next) plyr.skill_lev = static_cast<int16_t>(plyr.skill_lev + 1);
  }
  int r = random(10);
  if (r > 4 && plyr.msgs_waiting < 40) plyr.msgs_waiting = static_cast<int16_t>(plyr.msgs_waiting + 1);
  virusscan = static_cast<int16_t>(virusscan + 1);
  chatstat = static_cast<int16_t>(chatstat + 1);
  subscribe_arrive = static_cast<int16_t>(subscribe_arrive + 1);
}

void status() {
  if (plyr.actions < 1) return;
  if (plyr.pacbell_installed < 0) plyr.pacbell_installed = 0;
  if (plyr.pacbell_ordered < 0) plyr.pacbell_ordered = 0;
  if (plyr.pacbell_installed < 1) {
    if (plyr.pacbell_ordered > 0) {
      plyr.pacbell_installed = plyr.pacbell_ordered;
      plyr.pacbell_ordered = 0;
      inum = static_cast<int16_t>(plyr.actions / 4);
      plyr.actions = static_cast<int16_t>(plyr.actions - inum);
    } else {
      // Lines out of order want a service call; no lines at all, an order.
      text(plyr.pacbell_broke > 0 ? "0950" : "0865");
      return;
    }
  }
  int16_t users = i16(plyr.users_f + plyr.users_p);
  int16_t modems = i16(plyr.mspeed.low + plyr.mspeed.high + plyr.mspeed.digital);
  if (modems > 0) {
    int load = (users / modems) / 4;
    if (load > 50) {
      int lostf = random(plyr.users_f) / 8;
      int lostp = random(plyr.users_p) / 8;
      plyr.users_f = static_cast<int16_t>(plyr.users_f - lostf);
      plyr.users_p = static_cast<int16_t>(plyr.users_p - lostp);
      inum = static_cast<int16_t>(lostf);
      text("0300");
      inum = static_cast<int16_t>(lostp);
      text("0301");
    } else if (load >= 26) {
      text("0302");
    }
  } else if (modems == 0) {
    // Only a board with no modem at all gets one. A negative sum (a damaged
    // record) is left alone: taking it for "none" would wipe out the modems.
    text("0862");
    plyr.mspeed.low = 1;
  }
  if (chatstat > 0) text("0303");
  if (chatstat == 0) text("0304");
  if (subscribe_arrive > 0 && plyr.users_p > 0) {
    text("0305");
    act_change(5, (plyr.users_p / 3) * (plyr.charge_lev + 1), 1);
    subscribe_arrive = static_cast<int16_t>(1 - (CONFIG_ACTIONS_PER_DAY / 3));
  }
  if (plyr.skill_lev > 9) plyr.skill_lev = 9;
}

namespace {
int16_t floor0(int v) { return static_cast<int16_t>(v < 0 ? 0 : v); }
void show_if(int opflag, const char* key) {
  if (opflag) text(key);
}
// Free users subscribe (rows 2 and 9): the count is left in inum.
void subscribe_free_users() {
  inum = static_cast<int16_t>(random(i16(plyr.users_f + 1) / 5));
  if (inum > 0) {
    plyr.users_f = floor0(plyr.users_f - inum);
    plyr.users_p = static_cast<int16_t>(plyr.users_p + inum);
  }
}
}  // namespace

void act_change(int idx, int val, int opflag) {
  val = i16(val);  // an int parameter: its low 16 bits
  switch (idx) {
    case 0:
      break;
    case 1:
      inum = static_cast<int16_t>(random(i16(6 * (plyr.skill_lev + 1))));
      if (inum > 0) {
        plyr.users_f = static_cast<int16_t>(plyr.users_f + inum);
        show_if(opflag, "0850");
      }
      upskore(inum);
      break;
    case 2:
      nl();
      subscribe_free_users();
      if (inum > 0) show_if(opflag, "0851");
      upskore(inum);
      break;
    case 3:
      nl();
      inum = static_cast<int16_t>(random(i16(plyr.users_f + 1) / 10));
      if (inum > 0) {
        plyr.users_f = floor0(plyr.users_f - inum);
        show_if(opflag, "0852");
      }
      downskore(inum);
      break;
    case 4:
      inum = static_cast<int16_t>(random(i16(plyr.users_p + 1) / 10));
      if (inum > 0) {
        plyr.users_p = floor0(plyr.users_p - inum);
        show_if(opflag, "0853");
      }
      downskore(2);
      break;
    case 5:
      plyr.funds = plyr.funds + static_cast<float>(val);
      show_if(opflag, "0854");
      upskore(1);
      break;
    case 6:
      plyr.funds = plyr.funds - static_cast<float>(val);
      if (plyr.funds < 0) plyr.funds = 0;
      downskore(1);
      break;
    case 7:
      if (plyr.cpu < MAX_CPU) {
        plyr.cpu = static_cast<int16_t>(plyr.cpu + 1);
        show_if(opflag, "0855");
        upskore(plyr.cpu);
      } else {
        show_if(opflag, "0863");
      }
      break;
    case 8:
      plyr.actions = static_cast<int16_t>(plyr.actions + val);
      upskore(val / 2);
      break;
    case 9:
      subscribe_free_users();
      if (inum > 0) show_if(opflag, "0856");
      upskore(i16((plyr.skill_lev + 1) * inum));
      break;
    case 10:
      if (plyr.hd_size < MAX_HD) {
        plyr.hd_size = static_cast<int16_t>(plyr.hd_size + 1);
        show_if(opflag, "0857");
        upskore(plyr.hd_size);
      } else {
        show_if(opflag, "0863");
      }
      break;
    case 11:
      downskore(plyr.cpu);
      plyr.cpu = floor0(plyr.cpu - 1);
      text(plyr.cpu == 0 ? "0858" : "0859");
      break;
    case 12:
      downskore(plyr.hd_size);
      plyr.hd_size = floor0(plyr.hd_size - 1);
      text(plyr.hd_size == 0 ? "0860" : "0861");
      break;
    case 13:
      if (plyr.mspeed.low != 0)
        plyr.mspeed.low = static_cast<int16_t>(plyr.mspeed.low - 1);
      else if (plyr.mspeed.high != 0)
        plyr.mspeed.high = static_cast<int16_t>(plyr.mspeed.high - 1);
      else if (plyr.mspeed.digital != 0)
        plyr.mspeed.digital = static_cast<int16_t>(plyr.mspeed.digital - 1);
      downskore(2);
      break;
    case 14:
      // Only a line in service can break; otherwise the broken line would be
      // one nobody bought, and a service call would put it in service.
      if (plyr.pacbell_installed > 0) {
        plyr.pacbell_installed = static_cast<int16_t>(plyr.pacbell_installed - 1);
        plyr.pacbell_broke = static_cast<int16_t>(plyr.pacbell_broke + 1);
      }
      break;
    default:
      break;
  }
}

void upskore(int sk) {
  sk = i16(sk);
  if (sk < 0) {
    // Not through downskore(-sk): -(-32768) is no int, and would come back
    // as a gain.
    uint32_t loss = static_cast<uint32_t>(-static_cast<int32_t>(sk));
    plyr.skore_now = loss > plyr.skore_now ? 0 : plyr.skore_now - loss;
    return;
  }
  plyr.skore_now += static_cast<uint32_t>(sk);
}

void downskore(int sk) {
  sk = i16(sk);
  if (sk < 0) {
    // A negative loss is a gain: the score moves up, never wraps.
    plyr.skore_now += static_cast<uint32_t>(-static_cast<int64_t>(sk));
    return;
  }
  uint32_t loss = static_cast<uint32_t>(sk);
  plyr.skore_now = loss > plyr.skore_now ? 0 : plyr.skore_now - loss;
}

void report() {
  bool own = othr.plyrnum == plyr.plyrnum;
  text("0700");
  if (!own) text("0701");
  text("0702");
  text("0703");
  text("0704");
  text("0705");
  if (othr.mspeed.low > 0) text("0706");
  if (othr.mspeed.high > 0) text("0707");
  if (othr.mspeed.digital > 0) text("0708");
  text("0709");
  text("0710");
  if (othr.pacbell_ordered > 0) text("0711");
  text("0712");
  if (own) {
    text("0713");
    text("0714");
    text("0715");
    text("0716");
    if (othr.msgs_waiting > 0) text("0717");
    text(othr.insurance > 0 ? "0719" : "0718");
    if (othr.skore_before < othr.skore_now) {
      TLong = static_cast<int32_t>(othr.skore_now - othr.skore_before);
      text("0720");
    } else if (othr.skore_before > othr.skore_now) {
      TLong = static_cast<int32_t>(othr.skore_before - othr.skore_now);
      text("0721");
    }
    text("0722");
    if (othr.skore_now == 0) text("0723");
    inum = static_cast<int16_t>(rankplyr(othr.plyrnum));
    text(inum == 0 ? "0724" : "0725");
    return;
  }
  text("0726");
  float before = plyr.funds;
  plyr.funds = plyr.funds - 1;
  log_money(std::string("rumour mill: a look at board '") + othr.bbsname + "'", before);
}

void not_enough() { text("0315"); }
