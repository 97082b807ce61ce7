// The bank's deal, the users' charges, and hiring staff.
#include "board/bank.h"

#include "door/od.h"
#include "board/engine.h"
#include "world/globals.h"
#include "world/money.h"
#include "world/rng.h"
#include "text/text.h"

void bank() {
  if (plyr.funds >= 100000.0f) {
    text("0260");
    // Enter means no here; a line feed counts as taking the deal.
    if (noyes() == 'N') return;
    text("0261");
    float before = plyr.funds;
    plyr.funds = plyr.funds - plyr.funds / 5;
    log_money("bank: the deal's fifth", before);
  }
  text("0262");
}

void charge() {
  if (i16(plyr.users_f + plyr.users_p) < 50) {
    text("0270");
    return;
  }
  inum = plyr.charge_lev;  // the rate now, beside the question
  text("0271");
  if (yesno() != 'Y') return;
  text("0272");
  plyr.charge_lev = static_cast<int16_t>(od_get_answer("0123456") - '0');
  if (plyr.charge_lev >= 1) {
    int subscribe = random(plyr.users_f / 2);
    int leave = random(plyr.users_f - subscribe);
    plyr.users_p = static_cast<int16_t>(plyr.users_p + subscribe);
    int left = plyr.users_f - subscribe - leave;
    plyr.users_f = static_cast<int16_t>(left < 0 ? 0 : left);
    inum = static_cast<int16_t>(subscribe);
    text("0273");
    inum = static_cast<int16_t>(leave);
    text("0274");
  }
  advance();
}

void employ() {
  int16_t modems = i16(plyr.mspeed.low + plyr.mspeed.high + plyr.mspeed.digital);
  inum2 = static_cast<int16_t>(modems / 100 + 1);
  nl();
  nl();
  if (modems < 100) {
    text("0090");
    return;
  }
  text("0091");
  if (yesno() != 'Y') {
    text("0095");
    UseActions(1);
    return;
  }
  text("0092");
  // Warnings only: staff are never paid from the funds. Computed wide so a
  // large board is not told it can afford them.
  if (static_cast<float>(static_cast<int32_t>(modems) * 8000) > plyr.funds) text("0093");
  if (static_cast<float>(static_cast<int32_t>(plyr.employees) * 2000) > plyr.funds) text("0094");
  text("0096");
  plyr.employees = static_cast<int16_t>(plyr.employees + inum2);
}
