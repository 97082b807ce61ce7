// The lines the game writes to torval.log for a sysop to read: crimes (who,
// against whom, what it did or cost), the sysop's edits, adds and deletes.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "door/od.h"
#include "board/bank.h"
#include "board/events.h"
#include "board/store.h"
#include "personal/crimes.h"
#include "personal/personal.h"
#include "world/globals.h"
#include "players/players.h"
#include "game/startup.h"
#include "sysop/sysop.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// Runs the game's crimes, purchases, sysop menus, sign-on and exit hook with scripted input, then
// searches torval.log for the lines they should leave. The table-driven cases write three players,
// make the first the caller, feed keys and draws, call one routine and check its single line. The
// remaining tests drive longer sessions and also check that visits or keys that change nothing
// leave the log as it was. Everything passes through globals such as plyr, plyrcnt and od_control,
// so these must be set before the routine is called.
class EventLogTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
  }
  // Alice (slot 0) is the caller; Bob and Carol are the other boards.
  void start(tUserRecord alice, tUserRecord bob, tUserRecord carol) {
    write_players({alice, bob, carol});
    plyrcnt = 3;
    // The caller lives in the global plyr as well as in slot 0 of the file. Both start from the
    // same record, and plyrnum has to name that slot.
    plyr = alice;
    plyr.plyrnum = 0;
  }
  static std::string log() { return read_file("torval.log"); }
  // Reads the file afresh on each call and searches all of it, so a match proves the text is there
  // but not where or in what order.
  static bool logged(const std::string& s) { return log().find(s) != std::string::npos; }
};

// One table row: setup adjusts the records before they are written, keys and draws script the run,
// crime is the routine called, and line is the text expected straight after the node number. The
// setup and crime lambdas capture nothing, which lets them convert to plain function pointers.
struct CrimeCase {
  const char* name;
  void (*setup)(tUserRecord& alice, tUserRecord& bob, tUserRecord& carol);
  const char* keys;
  std::vector<int> draws;
  void (*crime)();
  const char* line;
};

// Both the Crimes and the Money tables instantiate this suite, so the money lines are held to the
// same one-line check.
class EventLogCrimes : public EventLogTest, public ::testing::WithParamInterface<CrimeCase> {};

TEST_P(EventLogCrimes, OneLineSaysWhoAgainstWhomAndWhatItDid) {
  const CrimeCase& c = GetParam();
  // Rows that set nothing rely on these defaults: Alice's board is 'Alices BBS' and her money
  // $100, as in the bribe's $100 -> $50.
  tUserRecord alice = make_player("Alice"), bob = make_player("Bob"), carol = make_player("Carol");
  c.setup(alice, bob, carol);
  start(alice, bob, carol);
  keys(c.keys);
  draws(c.draws);
  c.crime();
  std::string l = log();
  // Anything before " node " is left open; the node number itself comes from od_control, so it
  // isn't fixed in the table.
  EXPECT_NE(l.find(std::string(" node ") + std::to_string(od_control.od_node) + ": " + c.line), std::string::npos)
      << l;
  // The first newline must also be the last character, so exactly one line was written. An empty
  // log would pass here too, since npos equals 0 - 1 in size_t; the search above rules that out.
  EXPECT_EQ(l.find('\n'), l.size() - 1) << l;
}

// The name in each row becomes part of the test's name, so it must be unique within its table and
// use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Crimes, EventLogCrimes,
    ::testing::Values(
        CrimeCase{"HackDrivesUsersAway",
                  [](tUserRecord& a, tUserRecord& b, tUserRecord&) {
                    a.education[0] = 5.3f;
                    b.users_f = 60;
                  },
                  "YBOB\rYA", {0, 4, 59}, hack,
                  "crime: hacking by 'Alice' (Alices BBS) against 'Bob' (Bobs BBS): choice A worked, 95 actions, "
                  "9 free users driven away, score +8"},
        CrimeCase{"HackWithoutEducation", [](tUserRecord& a, tUserRecord&, tUserRecord&) { a.funds = 1000; },
                  "YBOB\rY ", {}, hack,
                  "crime: hacking by 'Alice' (Alices BBS) against 'Bob' (Bobs BBS): caught without an education, "
                  "50 actions and money $1000 -> $500"},
        CrimeCase{"BurglaryTakesTheComputer",
                  [](tUserRecord& a, tUserRecord&, tUserRecord& c) {
                    a.education[1] = 5;
                    a.cpu = 1;
                    // Carol's computer differs from Alice's, so the one named in the log has to be
                    // the stolen one.
                    c.cpu = 4;
                  },
                  "YCAROL\rYB", {}, burgle,
                  "crime: burglary by 'Alice' (Alices BBS) against 'Carol' (Carols BBS): took the computer, now a "
                  "50MHz 486 with 16meg RAM"},
        CrimeCase{"BurglaryCaught", [](tUserRecord&, tUserRecord&, tUserRecord&) {}, "YCAROL\rY", {}, burgle,
                  "crime: burglary by 'Alice' (Alices BBS) against 'Carol' (Carols BBS): caught, 75 actions and "
                  "money $100 -> -$80"},
        CrimeCase{"ShopliftingCaught", [](tUserRecord& a, tUserRecord&, tUserRecord&) { a.funds = 1000; }, "Y ",
                  {1}, shoplift,
                  "crime: shoplifting by 'Alice' (Alices BBS): caught, 150 actions and money $1000 -> $500"},
        CrimeCase{"BankRobbery", [](tUserRecord&, tUserRecord&, tUserRecord&) {}, "Y ", {}, robbank,
                  "crime: bank robbery by 'Alice' (Alices BBS): caught, actions set to -100"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the money went: every purchase, fee and event that moves it says
// what, whose, and the money before and after, in the crimes' wording.
INSTANTIATE_TEST_SUITE_P(
    Money, EventLogCrimes,
    ::testing::Values(
        CrimeCase{"Computer", [](tUserRecord& a, tUserRecord&, tUserRecord&) { a.funds = 5000; }, "B ", {},
                  buy_computer,
                  "money: store: computer 12MHz 286 with 1meg RAM by 'Alice' (board 'Alices BBS'): "
                  "money $5000 -> $4000"},
        CrimeCase{"LineOrder", [](tUserRecord& a, tUserRecord&, tUserRecord&) { a.funds = 1000; }, "A2\rYQ", {},
                  phone_co,
                  "money: phone company: 2 line(s) ordered, 2 on order by 'Alice' (board 'Alices BBS'): "
                  "money $1000 -> $965"},
        CrimeCase{"ServiceCall", [](tUserRecord&, tUserRecord&, tUserRecord&) {}, "SQ", {0}, phone_co,
                  "money: phone company: service call, 0 broken line(s) mended by 'Alice' (board 'Alices BBS'): "
                  "money $100 -> $35"},
        CrimeCase{"Tutor", [](tUserRecord& a, tUserRecord&, tUserRecord&) { a.funds = 2000000; }, "4Y", {},
                  hire_tutor, "money: tutor 4 by 'Alice' (board 'Alices BBS'): money $2000000 -> $1899800"},
        CrimeCase{"BankDeal", [](tUserRecord& a, tUserRecord&, tUserRecord&) { a.funds = 200000; }, "Y", {}, bank,
                  "money: bank: the deal's fifth by 'Alice' (board 'Alices BBS'): money $200000 -> $160000"},
        CrimeCase{"Bribe", [](tUserRecord&, tUserRecord&, tUserRecord&) {}, "Y50\r ", {}, bribe,
                  "money: bribe by 'Alice' (board 'Alices BBS'): money $100 -> $50"},
        CrimeCase{"WorkEvent", [](tUserRecord&, tUserRecord&, tUserRecord&) {}, "", {},
                  [] {
                    // The event file is written here because the row has no other place for it.
                    // Its 300 is added to the default $100, giving the expected $400.
                    write_file("msgsa.dat", "!@#\n5\n300\nA donation!\n");
                    read_actions(1);
                  },
                  "money: work: event 1 of msgsa.dat by 'Alice' (board 'Alices BBS'): money $100 -> $400"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventLogTest, SysopEditsAddsAndDeletesAreLoggedWithOldAndNewValues) {
  write_players({make_player("Ann"), make_player("Bob"), make_player("Cy")});
  // Each letter or digit picks a field, the text up to Enter is its new value, and Q leaves. P4,
  // for example, gives "phone lines working 1 -> 4".
  keys("H250\rJ250\rB3\rP4\rS2\rN3\r1Ann Online\rAAnnie\rQ");
  // Slots count from 0 but the log counts players from 1, so slot 0 appears as player 1.
  plyredit(0);
  // Plain names and one wording for money.
  for (const char* change : {"actions 100 -> 250", "money $100 -> $250", "skill level 0 (Absolute Beginner) -> 3 (Average)",
                             "phone lines working 1 -> 4", "phone lines broken 0 -> 2", "fast modems 0 -> 3",
                             "board name 'Anns BBS' -> 'Ann Online'"})
    EXPECT_TRUE(logged(std::string("sysop edit: player 1 'Ann' (board '")) && logged(change)) << change << log();
  // The handle is changed after the board name, so this line already quotes the new board but
  // still the old handle.
  EXPECT_TRUE(logged("sysop edit: player 1 'Ann' (board 'Ann Online'): handle 'Ann' -> 'Annie'\n")) << log();
  // A key that changes nothing writes no line.
  std::string before = log();
  // Bob's value is already 0, so entering 0 is no change.
  keys("B0\rQ");
  plyredit(1);
  EXPECT_EQ(log(), before);

  // Adds Dee as the fourth record, then deletes player 2 with a Y to confirm, then quits.
  keys("ADee\rDee's Den\rD\rD2\rYQ");
  pickplyr();
  EXPECT_TRUE(logged("sysop add: player 4 'Dee', board 'Dee's Den', handle 'D'\n")) << log();
  EXPECT_TRUE(logged("sysop delete: player 2 'Bob' (Bobs BBS)\n")) << log();
  // Three players plus Dee less Bob leaves 3 kept and 1 dropped.
  EXPECT_TRUE(logged("pack: 1 deleted record(s) dropped, 3 kept\n")) << log();
}

TEST_F(EventLogTest, ANewPlayerIsLoggedOnceNamed) {
  write_file("text.dat", "0005 new~CR\n0401 board?\n0404 handle?\n");
  write_players({make_player("Ann")});
  std::snprintf(od_control.user_name, sizeof od_control.user_name, "Neo Caller");
  keys("Matrix BBS\rNeo\r");
  // The result is 1 for a new caller and for a returning one, so only the log tells the two visits
  // apart.
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_TRUE(logged("new player: 'Neo Caller', board 'Matrix BBS', handle 'Neo', player 2\n")) << log();
  // Ann's return visit writes nothing.
  std::string before = log();
  std::snprintf(od_control.user_name, sizeof od_control.user_name, "Ann");
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(log(), before);
}

TEST_F(EventLogTest, ARecordThatCannotBeWrittenAtTheEndOfAVisitIsLogged) {
  // A directory under the file's name makes opening it for writing fail. The assertion matters: if
  // the name were already taken, mkdir would fail and the test would prove nothing.
  ASSERT_EQ(::mkdir(USERS_FILE, 0755), 0);  // no record can be written
  plyr = make_player("Ann");
  plyr.plyrnum = 4;
  plyr_loaded = true;
  save_on_exit();
  // The flag is global and outlives the test, so it is cleared to keep this made-up record from
  // counting as a loaded player afterwards.
  plyr_loaded = false;
  // The number is plyrnum as it stands, without the 1 added in the sysop's lines. The text after
  // the colon is left open.
  EXPECT_TRUE(logged("record 4 not saved to users.dat: ")) << log();
}

}  // namespace
