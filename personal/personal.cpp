// The personal menu, school, tutors, the hacker, bribes, hard knocks,
// insurance, security and alarms.
//
// Money and education are 32-bit floats; each computation runs in extended
// precision and only the stored result is rounded to float, so that the
// thresholds (a tutor at exactly 1,000,000, a bribe of exactly 1000 times the
// education) fall where the game has always put them.
#include "personal/personal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "door/od.h"
#include "board/bank.h"
#include "personal/crimes.h"
#include "board/engine.h"
#include "world/globals.h"
#include "world/money.h"
#include "world/rng.h"
#include "text/text.h"
#include "records/usersfile.h"

namespace {

using ext = long double;

// One course as takeclass sells it. Cost and hours both count per class: 3 classes of the first
// course at 5 hours each cost 3 * 240 = 720 and take 15 actions.
struct classtype {
  int16_t classes_available;
  int16_t average_hours;
  int16_t apch;  // most classes per enrolment; hours per class must exceed apch / 2
  int16_t cost;
};

// Keys 1 to 5 of the school menu pick index 0 to 4.
constexpr classtype kClass[5] = {
    {1, 4, 4, 240}, {2, 10, 2, 40}, {3, 6, 2, 50}, {4, 5, 5, 190}, {5, 6, 1, 20},
};

// Tutors 1 to 5 (index 0 unused).
constexpr float kMcosts[6] = {0.0f, 0.202f, 0.101f, 0.0508f, 0.0501f, 0.502f};
constexpr int16_t kActns[6] = {0, 100, 100, 100, 80, 50};
// Whole levels added to education[1], unlike the tenths that a class adds to education[0].
constexpr int16_t kEdlev[6] = {0, 1, 1, 1, 2, 2};

// The result may go below zero. For plyr.actions that is how a debt is kept, and the > 0 tests in
// personal() then refuse further steps.
int16_t sub16(int16_t a, int b) { return static_cast<int16_t>(a - b); }
// Both operands and the product are cut to 16 bits, so 200 * 200 comes back as -25536 and not
// 40000.
int16_t mul16(int a, int b) { return static_cast<int16_t>(static_cast<int16_t>(a) * static_cast<int16_t>(b)); }

// Reads up to `len` digits (an empty line is 0).
long read_number(int len) {
  // The buffer must hold the longest request plus its terminator; bribe asks for the most, 9
  // digits.
  char buf[16] = "";
  od_input_str(buf, len, '0', '9');
  return std::strtol(buf, nullptr, 10);
}

// Whole part of a float, toward zero, for the level comparison.
ext whole(float x) { return std::trunc(static_cast<ext>(x)); }

// The whole part of a float as a long; a value beyond the long range is held
// at its end, so no float can make the conversion undefined.
int32_t to_long(ext x) {
  // NaN is the one value that differs from itself; it would pass both range tests below, so it is
  // turned into 0 first.
  if (!(x == x)) return 0;
  if (x >= static_cast<ext>(INT32_MAX)) return INT32_MAX;
  if (x <= static_cast<ext>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

}  // namespace

void personal() {
  text("0410");
  for (;;) {
    text("0413");
    text("0411");
    char key = od_get_answer("QLUSIBRD?");
    switch (key) {
      case 'Q':
        text("0412");
        return;
      case 'L':
        if (plyr.actions > 0) {
          learn();
          advance();
        } else {
          not_enough();
        }
        break;
      case 'U':
        if (plyr.actions > 0) {
          use_skill();
          advance();
        } else {
          not_enough();
        }
        break;
      case 'I':
        if (plyr.actions > 0) {
          buy_insurance();
          advance();
        } else {
          not_enough();
        }
        break;
      case 'S':
        // The security menu is the last stop: back to the main menu either way.
        if (plyr.actions > 0) {
          security_menu();
          advance();
        } else {
          not_enough();
        }
        return;
      case 'B':
        // The bank and the report test no actions, so a player who has used them up can still
        // reach both.
        bank();
        break;
      case 'R':
        // Saved first because othr is filled from the file: without this the copy would miss what
        // the player changed since the last save. Whatever othr held before is overwritten.
        saveplyr(&plyr, plyr.plyrnum);
        readplyr(&othr, plyr.plyrnum);
        report();
        paws();
        break;
      default:  // D and ?
        break;
    }
  }
}

void buy_insurance() {
  text("0420");
  if (yesno() == 'Y') {
    text("0421");
    // Set and not added to, so buying again at 3 gives 7, not 10.
    plyr.insurance = 7;
  } else {
    text("0422");
  }
}

void learn() {
  text("0430");
  switch (od_get_answer("QTHBV")) {
    case 'Q':
      nl();
      nl();
      break;
    case 'T':
      school();
      break;
    case 'H':
      hire_tutor();
      break;
    case 'B':
      bribe();
      break;
    case 'V':
      visit_hacker();
      break;
    default:
      break;
  }
}

void school() {
  text("0450");
  char key = od_get_answer("0123456");
  // Key 0 matches neither branch and leaves at no cost.
  if (key >= '1' && key <= '5')
    takeclass(key - '1');
  else if (key == '6')
    hardknocks();
}

// Asks for classes and hours, shows the bill, then charges money and actions together once the
// player agrees. The texts take their figures from inum, TLong and TFloat, so each must be set
// just before the text that shows it, and a value needed later has to live in a local such as
// price or study.
void takeclass(int classnum) {
  if (classnum < 0 || classnum > 4) return;
  const classtype& c = kClass[classnum];
  nl();
  nl();
  inum = static_cast<int16_t>(random(c.classes_available + 1));
  // A draw of 0 is raised to 1, so the school has something on offer. The number serves the text
  // alone: inum is reused right after it.
  if (inum < 1) inum = 1;
  text(inum == 1 ? "0470" : "0471");
  inum = c.average_hours;
  text("0472");
  TLong = c.cost;
  inum = c.apch;
  text("0473");
  int16_t count = static_cast<int16_t>(read_number(2));
  // Zero or an empty line backs out free of charge, while the later refusals cost an action. A
  // count above the limit is lowered without a message.
  if (count < 1) return;
  if (count > c.apch) count = c.apch;
  inum = mul16(c.average_hours, c.apch);
  text("0474");
  int16_t hours = static_cast<int16_t>(read_number(3));
  // Integer division makes the least hours 3 for a limit of 5 (5 / 2 is 2) and 1 for a limit of 1.
  if (c.apch / 2 >= hours) {
    text("0475");
    plyr.actions = sub16(plyr.actions, 1);
    return;
  }
  // With count capped at apch the dearest bill is 4 * 240 = 960, well inside 16 bits.
  int16_t price = mul16(c.cost, count);
  int16_t study = mul16(hours, count);
  inum = count;
  text("0476");
  inum = price;
  text("0477");
  inum = hours;
  text("0478");
  // An hour of study costs one action, so this is the study time in days' worth of actions.
  TFloat = static_cast<float>(static_cast<ext>(study) / static_cast<ext>(CONFIG_ACTIONS_PER_DAY));
  text("0479");
  if (static_cast<ext>(price) > static_cast<ext>(plyr.funds)) {
    text("0488");
    plyr.actions = sub16(plyr.actions, 1);
  } else {
    text("0480");
    if (noyes() != 'Y') {
      plyr.actions = sub16(plyr.actions, 1);
    } else {
      // Kept to see whether a whole level is crossed: from 1.8, three classes give 2.1, and whole
      // part 2 against 1 brings the extra text.
      float olded = plyr.education[0];
      float before = plyr.funds;
      plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) - static_cast<ext>(price));
      log_money("school: " + std::to_string(count) + " course(s)", before);
      plyr.education[0] =
          static_cast<float>(static_cast<ext>(plyr.education[0]) + static_cast<ext>(count) / static_cast<ext>(10.0f));
      plyr.actions = sub16(plyr.actions, study);
      // The grade is pure chance and changes nothing in the record. One index picks both the
      // letter and its remark, so the two lists must stay in step.
      int g = random(5);
      LG = "ABCDF"[g];
      text("0481");
      static const char* const kGradeComment[5] = {"0482", "0483", "0484", "0485", "0486"};
      text(kGradeComment[g]);
      if (whole(plyr.education[0]) > whole(olded)) text("0487");
    }
  }
  paws();
}

// A tutor is paid a share of the player's funds, not a fixed sum, and raises education[1].
void hire_tutor() {
  text("0435");
  char key = od_get_answer("012345");
  if (key < '1' || key > '5') return;
  int n = key - '0';
  // True for the odd tutors 1, 3 and 5; it only selects which wording is shown.
  bool mf = (n + 2) % 2 == 1;
  ext share = kMcosts[n];
  // The share stands on both sides, so this asks whether funds are below 1,000,000; exactly that
  // much is enough.
  if (share * static_cast<ext>(1000000.0f) > share * static_cast<ext>(plyr.funds)) {
    text(mf ? "0436" : "0437");
  } else {
    TFloat = static_cast<float>(share * static_cast<ext>(100000.0f));
    inum = kActns[n];
    text(mf ? "0438" : "0439");
    text("0440");
    if (yesno() == 'Y') {
      float before = plyr.funds;
      // Tutor 1 takes 20.2 percent: of 2,000,000 that is 404,000, leaving 1,596,000.
      plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) - share * static_cast<ext>(plyr.funds));
      log_money("tutor " + std::to_string(n), before);
      plyr.education[1] = static_cast<float>(static_cast<ext>(plyr.education[1]) + static_cast<ext>(kEdlev[n]));
    }
  }
  // Any tutor picked costs this action, even when the player is too poor or says no.
  plyr.actions = sub16(plyr.actions, 1);
}

void visit_hacker() {
  // Grows with the skill level: 1900 at level 0, 9500 at level 4.
  TFloat = static_cast<float>(mul16(plyr.skill_lev + 1, 1900));
  text("0460");
  if (noyes() != 'Y') {
    text("0464");
    return;
  }
  // The fee just offered is what the player must be able to show.
  if (static_cast<ext>(TFloat) > static_cast<ext>(plyr.funds)) {
    text("0461");
    plyr.actions = sub16(plyr.actions, 1);
    return;
  }
  // A second visit on the same day teaches nothing and costs 50 actions and half the funds.
  if (plyr.hacktoday > 0) {
    plyr.actions = sub16(plyr.actions, 50);
    // The half is cut to a whole number before it is taken: 1001 gives 500, and 501 stays.
    TLong = to_long(static_cast<ext>(plyr.funds) / static_cast<ext>(2.0f));
    float before = plyr.funds;
    plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) - static_cast<ext>(TLong));
    log_money("hacker: a second visit today", before);
    text("0462");
    return;
  }
  float before = plyr.funds;
  // The player keeps a tenth: 50,000 becomes 5,000.
  plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) / static_cast<ext>(10.0f));
  log_money("hacker: lessons", before);
  plyr.actions = sub16(plyr.actions, random(80) + 10);
  plyr.education[1] = static_cast<float>(static_cast<ext>(plyr.education[1]) + static_cast<ext>(0.2));
  // Marked only after a lesson, so declining or lacking the fee does not use up the day's visit.
  plyr.hacktoday = 1;
  text("0463");
}

void bribe() {
  text("0550");
  if (noyes() == 'Y') {
    text("0551");
    // Nine digits stay below the 32-bit limit, so the cast loses nothing.
    TLong = static_cast<int32_t>(read_number(9));
    if (static_cast<ext>(TLong) > static_cast<ext>(plyr.funds)) {
      text("0553");
    } else {
      float before = plyr.funds;
      // The money goes before the bribe is judged, so one that is too small is lost as well.
      plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) - static_cast<ext>(TLong));
      log_money("bribe", before);
      text("0552");
      // At education 2.5 the price is 2500. The comparison is strict, so offering exactly that
      // succeeds.
      if (static_cast<ext>(plyr.education[1]) * static_cast<ext>(1000.0f) > static_cast<ext>(TLong)) {
        text("0553");
      } else {
        text("0554");
        plyr.education[1] = static_cast<float>(static_cast<ext>(plyr.education[1]) + static_cast<ext>(0.1));
      }
    }
  }
  nl();
  // Charged on every path, including a plain no.
  plyr.actions = sub16(plyr.actions, 1);
  paws();
}

void hardknocks() {
  // Drawn once and held in inum, so the number offered is also the number taken below.
  inum = static_cast<int16_t>(random(51) + 100);
  text("0570");
  if (yesno() == 'Y') {
    plyr.actions = sub16(plyr.actions, inum);
    plyr.education[1] = static_cast<float>(static_cast<ext>(plyr.education[1]) + static_cast<ext>(1.0f));
  }
}

// Returns to its own menu after each purchase, so several levels can be bought in one visit while
// personal() counts it as one step.
void security_menu() {
  for (;;) {
    text("0540");
    char key = od_get_answer("BCQ");
    if (key == 'B')
      buy_security();
    else if (key == 'C')
      buy_alarm();
    else
      return;
  }
}

void buy_security() {
  // Each level costs 100 more than the last: going from 4 to 5 costs 500. It must be worked out
  // before security is raised.
  int16_t price = mul16(plyr.security + 1, 100);
  inum = price;
  text("0541");
  if (yesno() != 'Y') {
    text("0544");
    return;
  }
  if (static_cast<ext>(price) > static_cast<ext>(plyr.funds)) {
    text("0542");
    return;
  }
  // The text shows the figures from before the purchase.
  text("0543");
  float before = plyr.funds;
  plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) - static_cast<ext>(price));
  plyr.security = static_cast<int16_t>(plyr.security + 1);
  // Logged after the raise, so the line names the level just reached.
  log_money("security level " + std::to_string(plyr.security), before);
  plyr.actions = sub16(plyr.actions, 10);
}

// Saying no or lacking the money returns before the record is touched, so neither costs an action.
void buy_alarm() {
  inum = static_cast<int16_t>(plyr.callid + 10);
  text("0545");
  if (yesno() != 'Y') {
    text("0548");
    return;
  }
  if (static_cast<ext>(static_cast<int16_t>(plyr.security + 10)) > static_cast<ext>(plyr.funds)) {
    text("0546");
    return;
  }
  float before = plyr.funds;
  plyr.funds = static_cast<float>(static_cast<ext>(plyr.funds) -
                                  static_cast<ext>(static_cast<int16_t>(plyr.security + 11)));
  plyr.security = static_cast<int16_t>(plyr.security + 1);
  log_money("alarm, security level " + std::to_string(plyr.security), before);
  plyr.actions = sub16(plyr.actions, 1);
  text("0547");
}
