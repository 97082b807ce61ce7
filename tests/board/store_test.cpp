/*
 * Drives the store's departments and the phone company with scripted key presses, then checks
 * which texts came up and what changed in the player's record. A test sets the global plyr, and
 * sometimes a price table such as computer or mtype, queues input with keys() and random numbers
 * with draws(), and then calls the menu function. Afterwards shown_keys() gives the text numbers
 * in order and output() the text itself. Looped cases share one plyr, so what a round leaves
 * behind stays unless the loop sets it again.
 */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "world/catalog.h"
#include "world/globals.h"
#include "world/rng.h"
#include "board/store.h"
#include "support/harness.h"

namespace {

using Keys = std::vector<std::string>;

class StoreTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Catalog lines show their letter; prompts show the keys they take.
    use_marker_texts({{"0735", "[~LG]"},
                      {"0742", "[~LG]"},
                      {"0761", "[~LG]"},
                      {"0751", "[~LG]"},
                      {"0734", "[~TS]"},
                      {"0745", "[~TS]"},
                      {"0765", "[~TS]"},
                      {"0753", "[~LG]"},
                      {"0754", "[~IN]"},
                      {"0756", "[~IN]"}});
    plyr = make_player("Tester");
    plyr.mspeed = {};
  }
  int count_of(const std::string& key) const {
    Keys k = shown_keys();
    return static_cast<int>(std::count(k.begin(), k.end(), key));
  }
  // A plain substring search, so neighbouring markers are checked for order too. The closing
  // bracket matters: <0754>[2] does not match a suggestion of 20.
  bool shows(const std::string& s) const { return output().find(s) != std::string::npos; }
};

// ---- software, computers, hard drives -------------------------------------

struct OfferCase {
  const char* name;
  void (*dept)();
  float funds;
  int16_t cpu;
  std::string listed;  // the letters the catalog lines carry, in order
  std::string prompt;  // what the prompt says the keys are
};

// Software at funds of 1000 offers two rows with computer 0 and five with computer 2, so the
// computer is the limit there. Hard drives offer all seven rows even with computer 0, because that
// need is checked after the choice. A row not on offer keeps its line but shows a blank for its
// letter.
TEST_F(StoreTest, EachDepartmentOffersWhatTheFundsAndComputerAllow) {
  const OfferCase cases[] = {
      {"computer at 1399.5", buy_computer, 1399.5f, 0,
       "[A][B][ ][ ][ ][ ][ ][ ][ ][ ][ ]", "<0745>[QAB]"},
      {"hard drives at 200000", buy_harddrive, 200000.0f, 0, "[A][B][C][D][E][F][G]", "<0765>[QABCDEFG]"},
      {"hard drives at 1999", buy_harddrive, 1999.0f, 0, "[A][B][ ][ ][ ][ ][ ]", "<0765>[QAB]"},
      {"software needs the computer", buy_bbs_sw, 1000.0f, 0,
       "[A][B][ ][ ][ ][ ][ ][ ][ ][ ][ ]", "<0734>[QAB]"},
      {"software at cpu 2", buy_bbs_sw, 1000.0f, 2, "[A][B][C][D][E][ ][ ][ ][ ][ ][ ]", "<0734>[QABCDE]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plyr.funds = c.funds;
    plyr.cpu = c.cpu;
    keys("Q");
    c.dept();
    std::string out = output();
    std::string letters;
    // Takes three characters from each opening bracket, such as [A] or [ ]. The prompt's key list
    // starts with a bracket and Q, so it is left out: [A][ ]<0745>[QA] gives [A][ ].
    for (size_t at = out.find('['); at != std::string::npos; at = out.find('[', at + 1))
      if (out.compare(at, 2, "[Q") != 0) letters += out.substr(at, 3);
    EXPECT_EQ(letters, c.listed);
    EXPECT_TRUE(shows(c.prompt)) << out;
    EXPECT_EQ(count_of("0080"), 0);  // Q leaves without a pause
  }
}

TEST_F(StoreTest, ComputerKeysStopAtTheFirstRowNotOnOffer) {
  // Puts row B out of reach of 5000 while A and C stay affordable. The gap splits what is marked
  // from what can be pressed: C keeps its letter, but the key list ends at A.
  computer[1].cost = 999999;
  plyr.funds = 5000;
  keys("CBQ");  // C and B are not keys
  buy_computer();
  EXPECT_TRUE(shows("<0742>[C]"));  // still marked as on offer
  EXPECT_TRUE(shows("<0745>[QA]"));
  EXPECT_EQ(plyr.cpu, 0);
  EXPECT_FLOAT_EQ(plyr.funds, 5000);
}

TEST_F(StoreTest, SoftwareKeysHoldEveryRowOnOffer) {
  // Row C now needs computer 9 and drops out, yet D and E keep their keys. For computers a gap
  // ends the key list.
  bbssw[2].req = 9;
  plyr.funds = 1000;
  plyr.cpu = 2;
  keys("D\r");
  buy_bbs_sw();
  EXPECT_TRUE(shows("<0734>[QABDE]"));
  EXPECT_EQ(plyr.bbs_sw, 3);
  EXPECT_FLOAT_EQ(plyr.funds, 150);
  EXPECT_EQ(plyr.actions, 99);
  Keys k = shown_keys();
  EXPECT_EQ(Keys(k.end() - 2, k.end()), Keys({"0736", "0080"}));
}

TEST_F(StoreTest, MarksShowForRowsAtOrBelowTheOneOwned) {
  plyr.funds = 0;
  plyr.hd_size = 2;
  keys("Q");
  buy_harddrive();
  EXPECT_EQ(count_of("0761"), 7);  // Raid is never listed
  EXPECT_EQ(count_of("0762"), 3);
  EXPECT_EQ(count_of("0764"), 7);
}

// Funds of 200000 put G among the keys in both rounds, so the computer is checked after the key
// press. Computer 3 gets the drive for 180000 and one action; computer 2 gets 0767 and pays
// nothing.
TEST_F(StoreTest, HardDriveNeedsItsComputer) {
  for (int16_t cpu : {3, 2}) {
    SCOPED_TRACE(cpu);
    plyr.funds = 200000;
    plyr.cpu = cpu;
    plyr.hd_size = 0;
    plyr.actions = 50;
    keys("G\r");
    buy_harddrive();
    Keys k = shown_keys();
    if (cpu == 3) {
      EXPECT_EQ(plyr.hd_size, 6);
      EXPECT_FLOAT_EQ(plyr.funds, 20000);
      EXPECT_EQ(plyr.actions, 49);
      EXPECT_EQ(k[k.size() - 2], "0766");
    } else {
      EXPECT_EQ(plyr.hd_size, 0);
      EXPECT_FLOAT_EQ(plyr.funds, 200000);
      EXPECT_EQ(plyr.actions, 50);
      EXPECT_EQ(k[k.size() - 2], "0767");
    }
  }
}

TEST_F(StoreTest, ACheaperComputerReplacesTheOwnedOne) {
  // B takes all 1000 and nothing comes back for computer 3. Funds equal to the price are enough.
  plyr.cpu = 3;
  plyr.funds = 1000;
  keys("B\r");
  buy_computer();
  EXPECT_EQ(plyr.cpu, 1);
  EXPECT_FLOAT_EQ(plyr.funds, 0);
}

// ---- modems ---------------------------------------------------------------

TEST_F(StoreTest, NoFreeSlotStopsTheModemStore) {
  plyr.bbs_sw = 0;  // Renegade drives one modem
  plyr.mspeed.low = 1;
  plyr.mspeed.digital = 5;
  // The one low-speed modem already fills the slot, so the store returns before any key is read.
  // The empty script checks that there is no pause.
  keys("");
  buy_modems();
  EXPECT_EQ(shown_keys(), Keys({"0759"}));
}

TEST_F(StoreTest, NothingAffordableShowsAndPauses) {
  plyr.bbs_sw = 9;
  plyr.funds = 69;
  keys("\r");
  buy_modems();
  EXPECT_EQ(shown_keys(), Keys({"0750", "0752", "0080"}));
}

TEST_F(StoreTest, ModemRowsListedAreThoseOnOfferAndKeysStopAtAGap) {
  plyr.bbs_sw = 9;
  plyr.cpu = 1;
  plyr.funds = 600;
  mtype[1].cost = 5000;
  keys("BCQ");
  buy_modems();
  // A, C and D are on offer (D is 550, req 1); B is not, so only A is a key.
  EXPECT_TRUE(shows("<0751>[A]<0751>[C]<0751>[D]<0753>[D]"));
  EXPECT_EQ(count_of("0754"), 0);
}

TEST_F(StoreTest, FiveCheapModemsCostFiveMovesWithoutStaffAndOneWithIt) {
  // Five modems at 70 cost 350 either way, leaving 650. Without staff each modem takes one action,
  // 30 down to 25. With staff the actions stay at 30 and 4 of the 20 staff actions go instead.
  for (int16_t staff : {0, 20}) {
    SCOPED_TRACE(staff);
    plyr.bbs_sw = 9;
    plyr.mspeed = {};
    plyr.funds = 1000;
    plyr.actions = 30;
    plyr.employee_actions = staff;
    keys("A5\rY");
    draws({3});  // the staff's draw: 4 work units
    buy_modems();
    EXPECT_EQ(plyr.mspeed.low, 5);
    EXPECT_FLOAT_EQ(plyr.funds, 650);
    EXPECT_EQ(plyr.actions, staff ? 30 : 25);
    EXPECT_EQ(plyr.employee_actions, staff ? 16 : 0);
    EXPECT_TRUE(shows("<0756>[5]"));
    EXPECT_EQ(shown_keys().back(), "0757");
  }
}

TEST_F(StoreTest, HighSpeedRowsFillTheHighCount) {
  plyr.bbs_sw = 9;
  plyr.cpu = 3;
  plyr.funds = 10000;
  keys("J2\r\r");
  buy_modems();
  EXPECT_EQ(plyr.mspeed.high, 2);
  EXPECT_EQ(plyr.mspeed.low, 0);
  EXPECT_FLOAT_EQ(plyr.funds, 10000 - 2 * 1400);
}

// Rows A to C are low-speed modems, D to J high-speed, each at its price.
TEST_F(StoreTest, EachModemRowLandsInItsClass) {
  const int cost[] = {70, 100, 150, 550, 800, 1000, 1100, 1200, 1300, 1400};
  for (int row = 0; row < 10; ++row) {
    const char letter = static_cast<char>('A' + row);
    SCOPED_TRACE(letter);
    plyr.bbs_sw = 9;
    plyr.cpu = 3;
    // Without this reset the counts would add up over the rows, and the checks for 1 would fail
    // from the second row of a class.
    plyr.mspeed = {};
    plyr.funds = 10000;
    keys(std::string(1, letter) + "1\rY");
    buy_modems();
    EXPECT_EQ(plyr.mspeed.low, row < 3 ? 1 : 0);
    EXPECT_EQ(plyr.mspeed.high, row < 3 ? 0 : 1);
    EXPECT_EQ(plyr.mspeed.digital, 0);
    EXPECT_FLOAT_EQ(plyr.funds, 10000.0f - static_cast<float>(cost[row]));
  }
}

TEST_F(StoreTest, ModemCountIsBoundedBySlotsNotFunds) {
  plyr.bbs_sw = 9;  // 9999 lines
  plyr.funds = 100;
  // 10000 is one over the 9999 lines and is refused, so the count is asked twice. 9999 is accepted
  // although 100 pays for one modem, and funds go down to -699830.
  keys("A10000\r9999\rY");
  buy_modems();
  EXPECT_EQ(count_of("0755"), 1);
  EXPECT_EQ(count_of("0754"), 2);
  EXPECT_EQ(plyr.mspeed.low, 9999);
  EXPECT_FLOAT_EQ(plyr.funds, 100.0f - 70.0f * 9999);
}

struct SuggestCase {
  int16_t sw;
  float funds;
  char row;
  std::string shown;
};

// The suggestion is the smallest of the free slots, funds divided by 70 and the room left in a
// 16-bit count. Funds of 150 give 2, since the fraction is dropped.
TEST_F(StoreTest, SuggestionIsTheFreeSlotsOrWhatTheFundsBuy) {
  const SuggestCase cases[] = {
      {1, 1000, 'A', "<0754>[2]"},      // WWIV: 2 slots, funds pay for 14
      {9, 150, 'A', "<0754>[2]"},       // 9999 slots, funds pay for 2
      {9, 70, 'A', "<0754>[1]"},        // exactly one
      {10, 1e9f, 'A', "<0754>[32767]"}, // 99999 slots: held to the 16-bit count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.funds);
    plyr.bbs_sw = c.sw;
    plyr.funds = c.funds;
    // Enter alone gives no count and buys nothing. The last case depends on this, as modems left
    // from earlier rounds would lower its 32767.
    keys(std::string(1, c.row) + "\r");
    buy_modems();
    EXPECT_TRUE(shows(c.shown)) << output();
  }
}

struct BoundCase {
  const char* name;
  int16_t low, high, actions, staff;
  char row;
  // In each case refused is accepted plus one, so the pair marks the exact limit. Both are 32-bit
  // because 32768 does not fit in 16 bits.
  int32_t refused, accepted;
  int16_t digital = 0;
};

// Each limit comes from 32767 or -32768. Low 30000 + 2767 is 32767, and so is 16000 + 16000 + 767.
// Actions of -100 less 32668 reach -32768, so one more modem would wrap. With staff the actions
// are not charged per modem, and the full 32767 is allowed.
TEST_F(StoreTest, ModemCountNeverWrapsASixteenBitField) {
  const BoundCase cases[] = {
      {"low count", 30000, 0, 100, 0, 'A', 2768, 2767},
      {"high count", 0, 32000, 100, 0, 'D', 768, 767},
      {"empty field", 0, 0, 100, 0, 'A', 32768, 32767},
      {"actions", 0, 0, -100, 0, 'A', 32669, 32668},
      {"actions with staff", 0, 0, -100, 50, 'A', 32768, 32767},
      // The sum of all three classes is an int too, and status reads it.
      {"sum with the high count", 0, 32766, 100, 0, 'A', 2, 1},
      {"sum with the low count", 32766, 0, 100, 0, 'D', 2, 1},
      {"sum with the digital count, low row", 0, 0, 100, 0, 'A', 2, 1, 32766},
      {"sum with the digital count, high row", 0, 0, 100, 0, 'D', 2, 1, 32766},
      {"sum of two classes", 16000, 16000, 100, 0, 'D', 768, 767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With this many lines and funds of 1e9, neither slots nor money can stop the order first.
    plyr.bbs_sw = 10;  // 99999 lines
    plyr.cpu = 3;
    plyr.funds = 1e9f;
    plyr.mspeed = {c.low, c.high, c.digital};
    plyr.actions = c.actions;
    plyr.employee_actions = c.staff;
    keys(std::string(1, c.row) + std::to_string(c.refused) + "\r" + std::to_string(c.accepted) + "\rY");
    draws({0});
    buy_modems();
    EXPECT_EQ(count_of("0755"), 1);
    int16_t& field = c.row == 'A' ? plyr.mspeed.low : plyr.mspeed.high;
    EXPECT_EQ(field, c.row == 'A' ? c.low + c.accepted : c.high + c.accepted);
    EXPECT_GT(field, 0);
    if (!c.staff) {
      EXPECT_EQ(plyr.actions, c.actions - c.accepted);
    }
  }
}

TEST_F(StoreTest, AFullModemSumTakesNoMoreOfAnyClass) {
  const modemspeed full[] = {{32767, 0, 0}, {0, 32767, 0}, {0, 0, 32767}, {10000, 12767, 10000}};
  for (const modemspeed& m : full) {
    for (char row : {'A', 'D'}) {
      SCOPED_TRACE(std::to_string(m.low) + "/" + std::to_string(m.high) + "/" + std::to_string(m.digital) + " row " +
                   row);
      plyr.bbs_sw = 10;  // 99999 lines
      plyr.cpu = 3;
      plyr.funds = 1e9f;
      plyr.actions = 100;
      plyr.mspeed = m;
      // The 1 is refused because the room is 0 in each case; the 0 is then accepted and ends the
      // order without a confirmation.
      keys(std::string(1, row) + "1\r0\r");
      buy_modems();
      EXPECT_EQ(count_of("0755"), 1);
      EXPECT_TRUE(shows("<0754>[0]"));
      EXPECT_EQ(plyr.mspeed.low, m.low);
      EXPECT_EQ(plyr.mspeed.high, m.high);
      EXPECT_EQ(plyr.mspeed.digital, m.digital);
      EXPECT_EQ(plyr.actions, 100);
    }
  }
}

TEST_F(StoreTest, FreeSlotsCountTheModemsAsAnInt) {
  // A sum past the int range (a damaged record) is negative as an int, so
  // the software seems to have slots free; the full sum still sells none.
  plyr.bbs_sw = 9;  // 9999 lines
  plyr.funds = 1000;
  // In 16 bits 32767 + 1 is -32768, so the free slots come out positive and 0759 is not shown. The
  // true sum of 32768 leaves no room, so 1 is refused and 0 ends the order.
  plyr.mspeed = {32767, 1, 0};
  keys("A1\r0\r");
  buy_modems();
  EXPECT_EQ(count_of("0759"), 0);
  EXPECT_EQ(count_of("0755"), 1);
  EXPECT_EQ(plyr.mspeed.low, 32767);
  EXPECT_EQ(plyr.mspeed.high, 1);
}

TEST_F(StoreTest, DecliningOrZeroBuysNothing) {
  // N declines at the confirmation, so 0756 and 0758 both appear. A count of 0 ends before the
  // confirmation, so neither does.
  for (std::string script : {"A3\rN", "A0\r"}) {
    SCOPED_TRACE(script);
    plyr.bbs_sw = 9;
    plyr.funds = 1000;
    plyr.actions = 10;
    keys(script);
    buy_modems();
    EXPECT_EQ(plyr.mspeed.low, 0);
    EXPECT_FLOAT_EQ(plyr.funds, 1000);
    EXPECT_EQ(plyr.actions, 10);
    EXPECT_EQ(count_of("0758"), script == "A3\rN" ? 1 : 0);
    EXPECT_EQ(count_of("0756"), script == "A3\rN" ? 1 : 0);
  }
}

// ---- phone company ---------------------------------------------------------

TEST_F(StoreTest, NinetyNineCannotOrderLinesAndLeavesThePhoneCompany) {
  plyr.funds = 99;
  keys("A");  // nothing more: leaving phone_co must not read another key
  // run_until_exit gives -1 when the function returns by itself. A refused order goes straight out
  // of the phone company, not back to its menu.
  EXPECT_EQ(run_until_exit([] { phone_co(); }), -1);
  EXPECT_EQ(shown_keys(), Keys({"0200", "0210", "0214"}));
}

TEST_F(StoreTest, OrderAboveWhatFundsCoverAsksAgain) {
  plyr.funds = 100;  // two lines
  plyr.pacbell_installed = 1;
  keys("A3\r2\rYQ");
  phone_co();
  // Funds of 100 do not cover 3 lines, so 0213 appears and the order starts again from 0210. A
  // sale returns to the menu 0200, where Q leaves.
  EXPECT_EQ(shown_keys(), Keys({"0200", "0210", "0212", "0213", "0210", "0212", "0215", "0081", "0216", "0200"}));
  EXPECT_EQ(plyr.pacbell_ordered, 2);
  EXPECT_FLOAT_EQ(plyr.funds, 65);  // 35: one line before the order
}

struct FeeCase {
  int16_t installed, ordered;
  float fee;
};

// The fee is 35 for each line installed or on order before this order, with a minimum of one. The
// five new lines do not count: 1 + 1 gives 70, while 0 + 0 and 1 + 0 both give 35.
TEST_F(StoreTest, LineFeeIsOneFeePerOrder) {
  const FeeCase cases[] = {{0, 0, 35}, {1, 0, 35}, {0, 1, 35}, {1, 1, 70}, {2, 0, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.installed) + "+" + std::to_string(c.ordered));
    plyr.funds = 1000;
    plyr.pacbell_installed = c.installed;
    plyr.pacbell_ordered = c.ordered;
    keys("A5\rYQ");
    phone_co();
    EXPECT_FLOAT_EQ(plyr.funds, 1000 - c.fee);
    EXPECT_EQ(plyr.pacbell_ordered, c.ordered + 5);
    EXPECT_EQ(shown_keys()[1], c.ordered > 0 ? "0211" : "0210");
  }
}

TEST_F(StoreTest, LineOrderZeroOrDeclinedChangesNothing) {
  for (std::string script : {"A0\rQ", "A2\rNQ"}) {
    plyr.funds = 1000;
    keys(script);
    phone_co();
    EXPECT_FLOAT_EQ(plyr.funds, 1000);
    EXPECT_EQ(plyr.pacbell_ordered, 0);
    EXPECT_EQ(shown_keys().back(), "0200");
  }
}

TEST_F(StoreTest, LineOrderNeverWrapsTheLineCounts) {
  plyr.funds = 1e8f;
  // 32000 + 500 leaves room for 267 lines, so 268 is refused. The limit is on the sum: ordered
  // alone, at 767, is far from 32767.
  plyr.pacbell_installed = 32000;
  plyr.pacbell_ordered = 500;
  keys("A268\r267\rYQ");
  phone_co();
  EXPECT_EQ(count_of("0213"), 1);
  EXPECT_EQ(plyr.pacbell_ordered, 767);
  EXPECT_EQ(plyr.pacbell_installed + plyr.pacbell_ordered, 32767);
}

struct DisconnectCase {
  std::string typed;
  int16_t installed_after, ordered_after;
  bool asked;
};

// A confirmed disconnect also clears every waiting order, whatever the number: 2 of 5 leaves 3
// installed and 0 on order. 65537 would be 1 if cut to 16 bits, so the range must be checked on
// the wider value. A refused count is not asked for again, unlike when ordering.
TEST_F(StoreTest, DisconnectTakesOneToInstalledAndCancelsOrders) {
  const DisconnectCase cases[] = {
      {"2\rY", 3, 0, true}, {"5\rY", 0, 0, true},  {"2\rN", 5, 3, true},
      {"6\r", 5, 3, false}, {"0\r", 5, 3, false}, {"\r", 5, 3, false},
      {"65537\r", 5, 3, false},  // not taken for 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    plyr.pacbell_installed = 5;
    plyr.pacbell_ordered = 3;
    keys("D" + c.typed + "Q");
    phone_co();
    EXPECT_EQ(plyr.pacbell_installed, c.installed_after);
    EXPECT_EQ(plyr.pacbell_ordered, c.ordered_after);
    EXPECT_EQ(count_of("0233"), c.asked ? 1 : 0);
    EXPECT_EQ(count_of("0230"), 1);
  }
}

struct ServiceCase {
  float funds;
  int16_t broke;
  int draw;
  Keys shown;
  float funds_after;
  int16_t installed_after;
};

// A paid call moves the broken lines back to installed, 2 + 3 = 5, and sets broke to 0. The draw
// picks the repair text, 4 giving 0246 and 8 giving 0250; with nothing broken it is 0241. Funds of
// 64.9 fall short, so nothing changes.
TEST_F(StoreTest, ServiceCallCostsSixtyFiveEvenWithNothingBroken) {
  const ServiceCase cases[] = {
      {65, 0, 0, {"0200", "0206", "0240", "0241", "0251", "0200"}, 0, 2},
      {100, 3, 4, {"0200", "0206", "0240", "0246", "0251", "0200"}, 35, 5},
      {100, 1, 8, {"0200", "0206", "0240", "0250", "0251", "0200"}, 35, 3},
      {64.9f, 3, 0, {"0200", "0206", "0207", "0200"}, 64.9f, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.funds);
    plyr.funds = c.funds;
    plyr.pacbell_installed = 2;
    plyr.pacbell_broke = c.broke;
    keys("SQ");
    draws({c.draw});
    phone_co();
    EXPECT_EQ(shown_keys(), c.shown);
    EXPECT_FLOAT_EQ(plyr.funds, c.funds_after);
    EXPECT_EQ(plyr.pacbell_installed, c.installed_after);
    EXPECT_EQ(plyr.pacbell_broke, c.funds >= 65 ? 0 : c.broke);
  }
}

TEST_F(StoreTest, NanFundsPayForNoCallAndNoLines) {
  // Comparisons such as < and >= are false for NaN. A check that refuses on funds < 65 would let
  // the call through, so the test must be whether funds are enough.
  plyr.funds = std::numeric_limits<float>::quiet_NaN();
  plyr.pacbell_installed = 2;
  plyr.pacbell_broke = 3;
  keys("SA");
  phone_co();
  EXPECT_EQ(shown_keys(), Keys({"0200", "0206", "0207", "0200", "0210", "0214"}));
  EXPECT_EQ(plyr.pacbell_installed, 2);
  EXPECT_EQ(plyr.pacbell_broke, 3);
  EXPECT_EQ(plyr.pacbell_ordered, 0);
}

TEST_F(StoreTest, CallerIdAndInformation) {
  // The first C asks and Y accepts. The second C finds caller ID already there and shows 0220 with
  // no question.
  keys("CYCPRQ");
  phone_co();
  EXPECT_EQ(plyr.callid, 1);
  EXPECT_EQ(shown_keys(), Keys({"0200", "0202", "0221", "0081", "0222", "0200", "0202", "0220", "0200", "0204",
                                "0239", "0200", "0205", "0238", "0200"}));
  EXPECT_FLOAT_EQ(plyr.funds, 100);  // billed later, not now
}

TEST_F(StoreTest, StoreMenuDispatchesAndLeaves) {
  plyr.funds = 0;
  keys("BQEQQ");
  store();
  // Eleven computer rows give eleven pairs of 0742 and 0744. The mark 0743 stands in the first row
  // alone, as computer 0 is the one owned.
  EXPECT_EQ(shown_keys(),
            Keys({"0100", "0740", "0742", "0743", "0744", "0742", "0744", "0742", "0744", "0742", "0744", "0742",
                  "0744", "0742", "0744", "0742", "0744", "0742", "0744", "0742", "0744", "0742", "0744", "0742",
                  "0744", "0745", "0100", "0200", "0100"}));
}

}  // namespace

namespace {

class StoreLettersTest : public StoreTest {};

// Nineteen rows take the letters A to P, then R, S and T. Q is passed over because it leaves the
// store, so from R on the letters are one place ahead: R is index 16, although it is the
// eighteenth letter.
TEST_F(StoreLettersTest, LongComputerListSkipsTheQuitKey) {
  std::string lines;
  for (int i = 0; i < 19; ++i) lines += "Box " + std::to_string(i) + "\n";
  write_file("cpu.dat", lines);
  // The row count is a global, so it must be set from the new file before the store is opened.
  MAX_CPU = count_cpu();
  ASSERT_EQ(MAX_CPU, 19);
  plyr.funds = 1e9f;
  keys("R ");
  buy_computer();
  EXPECT_TRUE(shows("[QABCDEFGHIJKLMNOPRST]"));  // every row on offer, Q only to leave
  EXPECT_TRUE(shows("[P]") && shows("[R]") && shows("[T]"));
  EXPECT_EQ(plyr.cpu, 16);  // R is the seventeenth row
}

}  // namespace
