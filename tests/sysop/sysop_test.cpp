// The sysop menu: the player list, add, delete, the editor and packing,
// also beside a node that has a player online.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "door/od.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "players/players.h"
#include "sysop/sysop.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// Runs the menu and the editor on scripted keys and then checks the screen output and the bytes of
// users.dat. With marker texts, a shown text comes out as its key, such as <1040>, so these tests
// do not depend on the shipped wording.
class SysopTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
  }
  void TearDown() override {
    // The failure cases below put failing functions into the global pack_ops. Putting the real
    // calls back here works even when a test stops at an ASSERT, and keeps later tests in the same
    // process from inheriting a broken fsync or rename.
    pack_ops = {::rename, ::fsync};
    GameTest::TearDown();
  }

  // Players "Player 01" ... with their number as score.
  static std::vector<tUserRecord> numbered(int n) {
    // Player k lands in slot k - 1: "Player 02" is number 2 on screen, rec(1) in the file and
    // plyrnum 1. Many tests below rest on this shift by one.
    std::vector<tUserRecord> v;
    char name[16];
    for (int k = 1; k <= n; ++k) {
      std::snprintf(name, sizeof name, "Player %02d", k);
      v.push_back(make_player(name));
      v.back().skore_now = static_cast<uint32_t>(k);
    }
    return v;
  }

  // Reads from the file, not from memory, so a test sees what was really saved. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  static tUserRecord rec(int slot) {
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, slot), 1) << "slot " << slot;
    return r;
  }

  // The 15 rows of every list screen shown, in order.
  std::vector<std::vector<std::string>> list_screens() const {
    // A list screen draws its rows between two lines of 78 line-drawing characters (196), and
    // those are what the rows are cut out by.
    const std::string rule(78, static_cast<char>(196));
    std::vector<std::vector<std::string>> screens;
    std::string out = output();
    size_t at = 0;
    while ((at = out.find("Player Listings", at)) != std::string::npos) {
      // The rule is followed by a two-byte line break. Without the + 2 the first row would start
      // with that break and be taken for an empty one.
      size_t top = out.find(rule, at) + rule.size() + 2;  // past the rule's line break
      size_t bottom = out.find(rule, top);
      std::vector<std::string> rows;
      std::string body = out.substr(top, bottom - top);
      // Each row ends in "\n\r", in that order, so the next one starts two bytes past the match.
      // An empty row is kept as an empty string, which lets numbers() show unused places.
      for (size_t p = 0; p < body.size();) {
        size_t e = body.find("\n\r", p);
        rows.push_back(body.substr(p, e - p));
        p = e + 2;
      }
      screens.push_back(rows);
      // The search goes on from the closing rule, so a list drawn again later in the output
      // becomes a screen of its own.
      at = bottom;
    }
    return screens;
  }

  // Squeezes a screen into one line: the three-digit number and a space for a filled row, a dash
  // for an empty one. Twenty players give "016 017 018 019 020 " and ten dashes on the second
  // page, 15 places in all.
  static std::string numbers(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r.empty() ? "-" : r.substr(0, 3) + " ";
    return s;
  }
};

// ------------------------------------------------------------ menu, list

TEST_F(SysopTest, MenuShowsItsLiteralsAndLeavesOnQ) {
  keys("Q");
  sysopmenu();
  // The whole output is compared, so a new menu entry or a changed line break has to be entered
  // here too.
  EXPECT_EQ(output(),
            "\n\r\n\rTorval's REAL sysop menu\n\r\n\r(A) Player Editor\n\r(N) Netmail and news\n\r(H) Hall of fame\n\r(Q) Quit\n\r\n\rCommand: "
            "\n\r\n\rExiting Sysop Menu...\n\r\n\r");
}

TEST_F(SysopTest, ListPagesFifteenAtATimeAndStopsAtTheFirstPage) {
  write_players(numbered(20));
  // Four screens come of these keys: the first page on opening, the second after ], the first
  // again after [, and the first once more after the second [.
  keys("][[Q");
  pickplyr();
  auto screens = list_screens();
  ASSERT_EQ(screens.size(), 4u);
  const std::string first = "001 002 003 004 005 006 007 008 009 010 011 012 013 014 015 ";
  EXPECT_EQ(numbers(screens[0]), first);
  EXPECT_EQ(numbers(screens[1]), "016 017 018 019 020 ----------");
  EXPECT_EQ(numbers(screens[2]), first);
  EXPECT_EQ(numbers(screens[3]), first);  // [ on the first page stays there
  EXPECT_NE(output().find("Players : A=Add, D=Delete, M=Edit, ]/[=Next/Prev, Q=Quit : "), std::string::npos);
}

TEST_F(SysopTest, ListRowCutsNamesAndShowsTheWholeScore) {
  tUserRecord p = make_player("Alexandra Konstantinopolous", "The Very Long Board Name BBS", "Sysop Handle Longer Still");
  // The score is above 2147483647, so it would come out negative if it were printed as a signed
  // 32-bit number. The three names in the expected row are each cut to 20 characters.
  p.skore_now = 4000000000u;
  write_players({p});
  keys("Q");
  pickplyr();
  auto screens = list_screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0][0], "001 Alexandra Konstantin Sysop Handle Longer  The Very Long Board  4000000000");
  EXPECT_NE(output().find("Num Realname             Handle               BBS Name             Score\n\r"),
            std::string::npos);
}

// ------------------------------------------------------------ add, delete

TEST_F(SysopTest, AddAfterStartUpAppendsBehindTheLastRecord) {
  write_players(numbered(3));
  const std::string before = read_file(USERS_FILE);
  // The first A opens the player list and the second adds. After the real name, two bare Enters
  // accept the suggested board and handle, which are checked below; the two Qs leave the list and
  // the menu.
  keys("AATest Caller\r\r\rQQ");
  sysopmenu();
  const std::string after = read_file(USERS_FILE);
  ASSERT_EQ(after.size(), 4 * RECORD_SIZE);
  // The old records must stay the same byte for byte: adding may only append, never rewrite what
  // is there.
  EXPECT_EQ(after.substr(0, before.size()), before);
  tUserRecord r = rec(3);
  EXPECT_STREQ(r.realname, "Test Caller");
  EXPECT_STREQ(r.bbsname, "Test Caller's BBS");
  EXPECT_STREQ(r.sysopname, "Test Caller");
  EXPECT_FALSE(naming_unfinished(r));
  EXPECT_EQ(r.plyrnum, 3);
  EXPECT_EQ(r.status, STATUS_LIVE);
  EXPECT_EQ(r.funds, 100.0f);
  EXPECT_EQ(r.actions, CONFIG_ACTIONS_PER_DAY);
  EXPECT_NE(r.laston.yr, 0);  // a real date, not an empty one
  EXPECT_EQ(plyrcnt, 4);
  EXPECT_EQ(numbers(list_screens().back()), "001 002 003 004 -----------");
}

TEST_F(SysopTest, AddGivesTheProgramsActionsNotApdDats) {
  // The file offers 250 actions, yet the new player gets 100. No users.dat was written first, so
  // this also covers an add that makes the file and fills slot 0.
  write_file("apd.dat", "250\n");
  keys("AATest Caller\r\r\rQQ");
  sysopmenu();
  EXPECT_EQ(rec(0).actions, 100);
}

// The sysop names the player as the game names a new caller; the caller
// is let straight in, with the names the sysop gave.
TEST_F(SysopTest, APlayerTheSysopAddedIsLetStraightIn) {
  keys("AATest Caller\rThe Sysop's Pick\rPicked\rQQ");
  sysopmenu();
  // No keys are scripted for the login, so it must ask nothing. Clearing the output drops what the
  // menu showed, and the empty list of shown keys then speaks for the login alone.
  keys("");
  clear_output();
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_FALSE(showed("0005")) << output();
  EXPECT_EQ(shown_keys(), std::vector<std::string>{});
  EXPECT_STREQ(plyr.bbsname, "The Sysop's Pick");
  EXPECT_STREQ(plyr.sysopname, "Picked");
}

// A second record of one real name could never be played; the names a
// player holds are refused as they are to a new caller; no name, no add.
TEST_F(SysopTest, AddRefusesATakenRealNameAndAsksAgainForATakenBoard) {
  write_players({make_player("Ann Able", "Ann Board", "Ann")});
  // Only the first two As are commands; the third begins the name "Ann Able". The space after
  // Enter answers the pause behind the refusal, and without it the first Q would be used up there.
  keys("AAAnn Able\r QQ");
  sysopmenu();
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE);
  EXPECT_NE(output().find("Ann Able is player 1 already: nobody is added."), std::string::npos) << output();

  keys("AA\r QQ");
  sysopmenu();
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE);
  EXPECT_NE(output().find("No name given"), std::string::npos);

  clear_output();
  // Two answers are refused and asked again: "Ann Board" is taken, so "Bob's Board" follows, then
  // "Ann" is taken as a handle, so "Bob" follows. Neither refusal ends the add, and the real name
  // is not asked for twice.
  keys("AABob Baker\rAnn Board\rBob's Board\rAnn\rBob\rQQ");
  sysopmenu();
  ASSERT_EQ(read_file(USERS_FILE).size(), 2 * RECORD_SIZE);
  EXPECT_TRUE(showed("0402"));
  EXPECT_TRUE(showed("0405"));
  EXPECT_STREQ(rec(1).realname, "Bob Baker");
  EXPECT_STREQ(rec(1).bbsname, "Bob's Board");
  EXPECT_STREQ(rec(1).sysopname, "Bob");
}

TEST_F(SysopTest, AddWithTwoHundredFiftyFivePlayersAddsNothing) {
  write_players(std::vector<tUserRecord>(255, make_player("Same")));
  const std::string before = read_file(USERS_FILE);
  // No name is scripted: at 255 players the refusal comes before the name is asked for, and the
  // space answers its pause.
  keys("AA QQ");
  sysopmenu();
  EXPECT_EQ(read_file(USERS_FILE), before);
  EXPECT_NE(output().find("full"), std::string::npos);
}

TEST_F(SysopTest, DeletePacksAndLaterPlayersMoveUp) {
  write_players(numbered(5));
  keys("D2\rYQ");
  pickplyr();
  EXPECT_NE(output().find("Delete Player 02\n\r(Player 02)\n\rof Player 02s BBS?"), std::string::npos);
  ASSERT_EQ(read_file(USERS_FILE).size(), 4 * RECORD_SIZE);
  const char* names[] = {"Player 01", "Player 03", "Player 04", "Player 05"};
  for (int k = 0; k < 4; ++k) {
    tUserRecord r = rec(k);
    EXPECT_STREQ(r.realname, names[k]);
    // Packing renumbers as it moves: Player 03 was plyrnum 2 in slot 2 and is now plyrnum 1 in
    // slot 1. The number in a record has to match its slot again afterwards.
    EXPECT_EQ(r.plyrnum, k);
  }
  EXPECT_EQ(plyrcnt, 4);
  auto screens = list_screens();
  EXPECT_EQ(numbers(screens.back()), "001 002 003 004 -----------");
  EXPECT_NE(screens.back()[1].find("Player 03"), std::string::npos);
  // The pack builds its result in users.out and renames that to users.dat, so nothing of that name
  // is left after a success.
  EXPECT_FALSE(::access("users.out", F_OK) == 0);
}

// The slot the sysop picked is the one marked, whatever number the record
// itself carries.
TEST_F(SysopTest, DeleteMarksTheSlotReadEvenWithADamagedNumber) {
  std::vector<tUserRecord> players = numbered(3);
  write_players(players);
  tUserRecord damaged = rec(1);
  // Slot 1 now claims to be slot 0. A delete that went by the record's own number would mark
  // Player 01; the sysop picked number 2, so Player 02 has to go.
  damaged.plyrnum = 0;
  std::string bytes = read_file(USERS_FILE);
  // The damaged record is put straight into the bytes at offset RECORD_SIZE, where slot 1 begins.
  bytes.replace(RECORD_SIZE, RECORD_SIZE, encode_record(damaged));
  write_file(USERS_FILE, bytes);
  keys("D2\rYQ");
  pickplyr();
  ASSERT_EQ(read_file(USERS_FILE).size(), 2 * RECORD_SIZE);
  EXPECT_STREQ(rec(0).realname, "Player 01");
  EXPECT_STREQ(rec(1).realname, "Player 03");
}

TEST_F(SysopTest, DeleteAnsweredNoChangesNothing) {
  write_players(numbered(5));
  const std::string before = read_file(USERS_FILE);
  keys("D2\rNQ");
  pickplyr();
  EXPECT_EQ(read_file(USERS_FILE), before);
}

TEST_F(SysopTest, DeleteOrModifyOfNoRecordSaysSoAndChangesNothing) {
  write_players(numbered(3));
  const std::string before = read_file(USERS_FILE);
  // M with a bare Enter counts as number 0, which no player has, and 4 is the first number past
  // the three records. Each refusal pauses, hence the spaces.
  keys("D9\r M\r M4\r Q");
  pickplyr();
  EXPECT_EQ(read_file(USERS_FILE), before);
  const std::string out = output();
  EXPECT_NE(out.find("There is no player 9."), std::string::npos);
  EXPECT_NE(out.find("There is no player 0."), std::string::npos);
  EXPECT_NE(out.find("There is no player 4."), std::string::npos);
  EXPECT_EQ(out.find("PLAYER"), std::string::npos);  // the editor never opened
}

// ----------------------------------------------------------------- packing

TEST_F(SysopTest, PackWithoutDeletedRecordsRewritesTheSameBytes) {
  write_players(numbered(4));
  // Bytes the codec would not reproduce (a name filling its whole array).
  std::string bytes = read_file(USERS_FILE);
  bytes[RECORD_SIZE + 35] = 'X';
  bytes[2 * RECORD_SIZE + 200] = '\x7f';
  write_file(USERS_FILE, bytes);
  pack_plyr();
  // Equal bytes here mean that a kept record is copied as it stands, not decoded and encoded
  // again, which would lose what the codec does not carry.
  EXPECT_EQ(read_file(USERS_FILE), bytes);
  EXPECT_EQ(plyrcnt, 4);
}

TEST_F(SysopTest, PackDropsEveryDeletedRecordAndATrailingPartOne) {
  auto players = numbered(5);
  players[0].status = STATUS_DELETED;
  players[3].status = STATUS_DELETED;
  write_players(players);
  // Seven bytes are less than a record, so the pack leaves them out and the new file is a whole
  // number of records long. Of the five players, 02, 03 and 05 stay and move to slots 0, 1 and 2.
  write_file(USERS_FILE, read_file(USERS_FILE) + "partial");
  pack_plyr();
  ASSERT_EQ(read_file(USERS_FILE).size(), 3 * RECORD_SIZE);
  EXPECT_STREQ(rec(0).realname, "Player 02");
  EXPECT_STREQ(rec(2).realname, "Player 05");
  EXPECT_EQ(rec(2).plyrnum, 2);
}

// One way for a pack to fail: arrange sets it up just before the pack runs, and message is the
// text the sysop must see. As arrange is a plain function pointer, its lambda can capture nothing.
struct PackFailure {
  const char* name;
  void (*arrange)();
  const char* message;
};
// GoogleTest finds this by the argument's type and prints the case's name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const PackFailure& c, std::ostream* os) { *os << c.name; }

class SysopPackFailures : public SysopTest, public ::testing::WithParamInterface<PackFailure> {};

TEST_P(SysopPackFailures, KeepUsersDat) {
  auto players = numbered(3);
  // A deleted record gives the pack something to change. With none, the packed file would equal
  // the old one and the comparison below could not tell a failed pack from a finished one.
  players[1].status = STATUS_DELETED;
  write_players(players);
  const std::string before = read_file(USERS_FILE);
  GetParam().arrange();
  keys(" ");
  pack_plyr();
  EXPECT_EQ(read_file(USERS_FILE), before);
  EXPECT_NE(output().find(GetParam().message), std::string::npos) << output();
  struct stat st {};
  // In the first case users.out is the directory the test made itself, so a directory may stay; a
  // regular file may not.
  EXPECT_TRUE(::stat("users.out", &st) != 0 || S_ISDIR(st.st_mode));  // no half copy left behind
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SysopPackFailures,
    ::testing::Values(
        PackFailure{"UsersOutCannotBeCreated", [] { ::mkdir("users.out", 0755); },
                    "Cannot create users.out: Is a directory. users.dat is unchanged."},
        PackFailure{"FlushFails",
                    [] {
                      pack_ops.fsync = [](int) {
                        errno = EIO;
                        return -1;
                      };
                    },
                    "Cannot flush users.out: Input/output error."},
        PackFailure{"RenameFails",
                    [] {
                      pack_ops.rename = [](const char*, const char*) {
                        // EXDEV is what rename gives across file systems. The new file is complete
                        // by then, yet users.dat must keep its old bytes and users.out must be
                        // removed.
                        errno = EXDEV;
                        return -1;
                      };
                    },
                    "Cannot rename users.out to users.dat: Invalid cross-device link. users.dat is unchanged."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysopTest, PackWithoutUsersDatNamesItAndCreatesNothing) {
  keys(" ");
  pack_plyr();
  EXPECT_NE(output().find("Cannot open users.dat: No such file or directory."), std::string::npos);
  EXPECT_NE(::access(USERS_FILE, F_OK), 0);
}

// ------------------------------------------------------- players online

TEST_F(SysopTest, PackWaitsUntilNoPlayerIsOnline) {
  write_players(numbered(5));
  // Player 01 is the one online, not the player being deleted, so the delete itself is allowed.
  // Only the pack has to wait, since it would shift slots while another node is playing.
  OnlineNode node(0);
  keys("D2\rY Q");
  pickplyr();
  EXPECT_NE(output().find("A player is online on another node"), std::string::npos);
  ASSERT_EQ(read_file(USERS_FILE).size(), 5 * RECORD_SIZE);
  EXPECT_EQ(rec(1).status, STATUS_DELETED);  // marked, goes at the next pack
  EXPECT_EQ(rec(4).plyrnum, 4);

  // Once the node is gone, the same pack goes through and removes the record marked earlier, with
  // no second delete.
  node.leave();
  pack_plyr();
  ASSERT_EQ(read_file(USERS_FILE).size(), 4 * RECORD_SIZE);
  EXPECT_STREQ(rec(1).realname, "Player 03");
}

// With a player online the deleted record waits for its pack; deleting it
// again changes nothing and logs nothing.
TEST_F(SysopTest, DeletingADeletedRecordAgainSaysSo) {
  write_players(numbered(3));
  OnlineNode node(0);
  // The second D2 has no Y behind it: a record already marked is turned down before the question
  // is asked, and the space answers that notice.
  keys("D2\rY D2\r Q");
  pickplyr();
  EXPECT_EQ(rec(1).status, STATUS_DELETED);
  EXPECT_NE(output().find("Player 2 is deleted already"), std::string::npos) << output();
  std::string log = read_file("torval.log");
  EXPECT_EQ(log.find("sysop delete"), log.rfind("sysop delete")) << log;  // logged once
}

TEST_F(SysopTest, DeletingAnOnlinePlayerIsRefused) {
  write_players(numbered(3));
  const std::string before = read_file(USERS_FILE);
  // This time the player to be deleted is online (slot 1, number 2). The refusal comes before the
  // question, so no Y is scripted, and the record is not even marked.
  OnlineNode node(1);
  keys("D2\r Q");
  pickplyr();
  EXPECT_NE(output().find("Player 02 is online on another node"), std::string::npos);
  EXPECT_EQ(read_file(USERS_FILE), before);
}

// The editor's saves merge, so the other node's game keeps its player's
// own changes beside the sysop's (the processes are tested end to end).
TEST_F(SysopTest, EditorOnAnOnlinePlayerSaysSoAndWrites) {
  write_players(numbered(3));
  OnlineNode node(1);
  // The leading space answers the notice that the player is online, which comes before the editor
  // takes commands. B5 then sets the skill level as usual.
  keys(" B5\rQ");
  plyredit(1);
  EXPECT_NE(output().find("Player 02 is online on another node"), std::string::npos);
  EXPECT_EQ(rec(1).skill_lev, 5);
}

// ----------------------------------------------------------------- editor

TEST_F(SysopTest, EditorScreenShowsBannerHeaderAndTexts) {
  auto players = numbered(3);
  players[0].laston = dt{1995, 3, 9};
  write_players(players);
  keys("Q");
  plyredit(0);
  const std::string out = output();
  // The banner changes colour at each letter and puts a blue dot between the letters, so it is
  // pieced together here from the dot (d) and the yellow that follows it (y).
  const std::string d = "\x1b[1;34m\xf9";
  const std::string y = "\x1b[1;33m";
  EXPECT_NE(out.find("\x1b[1;33mTorval III\n\r" + y + "P" + d + y + "L" + d + y + "A" + d + y + "Y" + d + y + "E" + d +
                     y + "R E" + d + y + "D" + d + y + "I" + d + y + "T" + d + y + "O" + d + y + "R\n\r\n\r"),
            std::string::npos);
  EXPECT_NE(out.find("#01/03 \x1b[0;32mRealname   \x1b[1;36m: Player 01                           "
                     "\x1b[0;32mLast on \x1b[1;36m: 03/09/1995\n\r\n\r"),
            std::string::npos);
  // The opening screen shows texts 1000 to 1026 and then 1030, each once and in this order. Texts
  // that belong to a single field, such as 1040 for the skill level, come only when that field is
  // picked.
  std::vector<std::string> expected;
  for (int k = 1000; k <= 1026; ++k) expected.push_back(std::to_string(k));
  expected.push_back("1030");
  EXPECT_EQ(shown_keys(), expected);
}

// One key sequence in the editor and what must be in the record afterwards. An empty shown means
// that only the record is checked.
struct EditCase {
  const char* name;
  std::string keys;  // after the editor opens, before Q
  bool (*check)(const tUserRecord&);
  const char* shown;  // a refusal's words, or ""
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class SysopEditKeys : public SysopTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(SysopEditKeys, SetOrRefuse) {
  auto players = numbered(3);
  // The starting values are not zero, so a refused entry that kept the old value can be told from
  // one that wiped it. B10 must leave skill level 2, C12 computer 4 and E11 software 1.
  players[1].skill_lev = 2;
  players[1].cpu = 4;
  players[1].bbs_sw = 1;
  write_players(players);
  keys(GetParam().keys + "Q");
  plyredit(1);
  tUserRecord r = rec(1);
  EXPECT_TRUE(GetParam().check(r)) << output();
  if (*GetParam().shown) {
    EXPECT_NE(output().find(GetParam().shown), std::string::npos) << output();
  }
  // Whatever field a case edits, the real name and the skill levels of both neighbours must stay,
  // which would show a save into the wrong slot.
  EXPECT_STREQ(r.realname, "Player 02");
  EXPECT_EQ(rec(0).skill_lev, 0);
  EXPECT_EQ(rec(2).skill_lev, 0);
}

// Limits are tested from both sides: skill 9 is taken and 10 refused, 32767 taken and 32768
// refused. The limit on funds has to be checked before the number becomes a float, because
// 2147483647 and 2147483648 are the same float. An empty entry means 0 for a number but keeps a
// name. V9999 stores 999, as that field takes three digits. A space at the end of the keys answers
// the pause after a refusal.
INSTANTIATE_TEST_SUITE_P(
    Fields, SysopEditKeys,
    ::testing::Values(
        EditCase{"SkillSet", "B9\r", [](const tUserRecord& r) { return r.skill_lev == 9; }, "<1040>"},
        EditCase{"SkillBeyondTitlesKept", "B10\r ", [](const tUserRecord& r) { return r.skill_lev == 2; },
                 "There is no skill level 10 (0-9); it stays 2."},
        EditCase{"CpuLastOnSale", "C10\r", [](const tUserRecord& r) { return r.cpu == 10; }, "<1041>"},
        // Row MAX_CPU is not on sale, but upgrades and shoplifting reach it.
        EditCase{"CpuOnePastTheRowsOnSale", "C11\r", [](const tUserRecord& r) { return r.cpu == 11; }, "<1041>"},
        EditCase{"CpuBeyondCatalogKept", "C12\r ", [](const tUserRecord& r) { return r.cpu == 4; },
                 "There is no computer 12 (0-11); it stays 4."},
        EditCase{"SoftwareListedAndSet", "E10\r", [](const tUserRecord& r) { return r.bbs_sw == 10; },
                 "Pick One (0-10) : "},
        EditCase{"SoftwareBeyondRowsKept", "E11\r ", [](const tUserRecord& r) { return r.bbs_sw == 1; },
                 "There is no BBS software 11 (0-10); it stays 1."},
        EditCase{"ActionsTopOfTheInt", "H32767\r", [](const tUserRecord& r) { return r.actions == 32767; },
                 "New Actions Amount: "},
        EditCase{"ActionsAboveTheIntKept", "H40000\r ", [](const tUserRecord& r) { return r.actions == 100; },
                 "Actions can be 0 to 32767; 40000 is refused and they stay 100."},
        EditCase{"ActionsJustAboveTheIntKept", "H32768\r ", [](const tUserRecord& r) { return r.actions == 100; },
                 "32768 is refused"},
        EditCase{"ActionsEmptyIsZero", "H\r", [](const tUserRecord& r) { return r.actions == 0; }, ""},
        EditCase{"FundsSet", "J123456\r", [](const tUserRecord& r) { return r.funds == 123456.0f; },
                 "New Funds Ammount: "},
        EditCase{"FundsTopOfTheLong", "J2147483647\r",
                 [](const tUserRecord& r) { return r.funds == static_cast<float>(2147483647); }, ""},
        EditCase{"FundsAboveTheLongKept", "J2147483648\r ", [](const tUserRecord& r) { return r.funds == 100.0f; },
                 "Funds can be 0 to 2147483647; 2147483648 is refused\n\rand they stay 100."},
        EditCase{"FundsOfTenNinesKept", "J9999999999\r ", [](const tUserRecord& r) { return r.funds == 100.0f; },
                 "9999999999 is refused"},
        EditCase{"PublicEducationWhole", "U12\r", [](const tUserRecord& r) { return r.education[0] == 12.0f; },
                 "New Public Education Ammount: "},
        EditCase{"PrivateEducationThreeDigits", "V9999\r",
                 [](const tUserRecord& r) { return r.education[1] == 999.0f && r.education[0] == 0.0f; },
                 "New Private Education Ammount: "},
        EditCase{"SlowModems", "M7\r", [](const tUserRecord& r) { return r.mspeed.low == 7; },
                 "New number of slow modems (0-32767): "},
        EditCase{"SlowModemsTopOfTheInt", "M32767\r", [](const tUserRecord& r) { return r.mspeed.low == 32767; }, ""},
        EditCase{"LinesOrderedTopOfTheInt", "R32767\r", [](const tUserRecord& r) { return r.pacbell_ordered == 32767; },
                 ""},
        EditCase{"SlowModemsJustAboveTheIntKept", "M32768\r ", [](const tUserRecord& r) { return r.mspeed.low == 1; },
                 "32768 is more than 32767; the slow modems stay 1."},
        EditCase{"DigitalModemsBeyondTheIntKept", "O40000\r ",
                 [](const tUserRecord& r) { return r.mspeed.digital == 0; },
                 "40000 is more than 32767; the digital modems stay 0."},
        EditCase{"LinesOrdered", "R3\r", [](const tUserRecord& r) { return r.pacbell_ordered == 3; }, ""},
        EditCase{"LinesWorkingToNone", "P\r", [](const tUserRecord& r) { return r.pacbell_installed == 0; }, ""},
        EditCase{"BoardName", "1Second Board\r", [](const tUserRecord& r) { return !strcmp(r.bbsname, "Second Board"); },
                 "New BBS name (Enter keeps \"Player 02s BBS\"):"},
        EditCase{"BoardNameOfAnotherPlayerRefused", "1Player 03s BBS\r ",
                 [](const tUserRecord& r) { return !strcmp(r.bbsname, "Player 02s BBS"); },
                 "That BBS name is player 3's (Player 03).\n\rIt stays \"Player 02s BBS\"."},
        // Letter case counts, as in the game's own check.
        EditCase{"BoardNameBeyondAsciiRefused", "1Sch\x94n\r ",
                 [](const tUserRecord& r) { return !strcmp(r.bbsname, "Player 02s BBS"); },
                 "Sch\x94n\r\n<1470>\n\rIt stays \"Player 02s BBS\"."},
        EditCase{"BoardNameInOtherCase", "1PLAYER 03S BBS\r",
                 [](const tUserRecord& r) { return !strcmp(r.bbsname, "PLAYER 03S BBS"); }, ""},
        EditCase{"BoardNameEmptyKeeps", "1\r", [](const tUserRecord& r) { return !strcmp(r.bbsname, "Player 02s BBS"); },
                 ""},
        EditCase{"HandleOfAnotherPlayerRefused", "APlayer 01\r ",
                 [](const tUserRecord& r) { return !strcmp(r.sysopname, "Player 02"); }, "That handle is player 1's (Player 01)."},
        EditCase{"Handle", "ANumber Two\r", [](const tUserRecord& r) { return !strcmp(r.sysopname, "Number Two"); },
                 ""},
        EditCase{"KeyWithoutActionKeepsRecord", "DFZ",
                 [](const tUserRecord& r) { return r.skill_lev == 2 && r.cpu == 4 && r.actions == 100; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysopTest, EditorTakesEveryComputerRowOfALongCpuDat) {
  // A cpu.dat of 20 lines: rows 0 to 19, MAX_CPU 19.
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "Machine " + std::to_string(i) + "\n";
  write_file("cpu.dat", lines);
  // The file changed after the set-up, so the count has to be taken again. MAX_CPU is the highest
  // row number, not the number of rows: 20 lines give 19, and the editor accepts that row too.
  MAX_CPU = count_cpu();
  write_players(numbered(1));
  keys("C19\rQ");
  plyredit(0);
  EXPECT_EQ(rec(0).cpu, 19);
  keys("C20\r Q");
  plyredit(0);
  EXPECT_EQ(rec(0).cpu, 19);
  EXPECT_NE(output().find("There is no computer 20 (0-19); it stays 19."), std::string::npos) << output();
}

TEST_F(SysopTest, EditorSoftwareListShowsEveryOfferedRow) {
  write_players(numbered(1));
  keys("E0\rQ");
  plyredit(0);
  const std::string out = output();
  // Row 0 follows the prompt with no line break between them. The numbers are padded to one width,
  // so 0 has two spaces behind it and 10 has one.
  EXPECT_NE(out.find("\n\r\n\rSelect new BBS Software.0  " + std::string(bbssw[0].bbsname) + "\n\r"),
            std::string::npos);
  EXPECT_NE(out.find("10 " + std::string(bbssw[10].bbsname) + "\n\r\n\rPick One (0-10) : "), std::string::npos);
}

TEST_F(SysopTest, EditorWritesEachChangeAtOnce) {
  write_players(numbered(3));
  keys("B5\rH77\r");  // the line drops before Q
  // The keys run out while the editor is still open, and the program exits with status 3. Both
  // changes must be in the file already, so saving only on Q would lose them.
  EXPECT_EQ(run_until_exit([] { plyredit(1); }), 3);
  EXPECT_EQ(rec(1).skill_lev, 5);
  EXPECT_EQ(rec(1).actions, 77);
}

TEST_F(SysopTest, EditorWrapsAtBothEnds) {
  write_players(numbered(3));
  // From the last slot, ] goes on to the first, so B7 must change slot 0 and leave slot 2, where
  // the editor was opened, alone.
  keys("]B7\rQ");
  plyredit(2);
  EXPECT_NE(output().find("#01/03 "), std::string::npos);
  EXPECT_EQ(rec(0).skill_lev, 7);
  EXPECT_EQ(rec(2).skill_lev, 0);

  // The other way round: [ in slot 0 leads to slot 2. Slot 0 still holds the 7 from the first run,
  // so the edit went to the record on screen.
  keys("[B8\rQ");
  plyredit(0);
  EXPECT_NE(output().find("#03/03 "), std::string::npos);
  EXPECT_EQ(rec(2).skill_lev, 8);
  EXPECT_EQ(rec(0).skill_lev, 7);
}

TEST_F(SysopTest, ModifyOpensTheEditorOnTheNumberShown) {
  write_players(numbered(3));
  // The sysop types the number from the list, and 3 stands for slot 2. The first Q closes the
  // editor, the second the list.
  keys("M3\rB4\rQQ");
  pickplyr();
  EXPECT_EQ(rec(2).skill_lev, 4);
  EXPECT_EQ(rec(1).skill_lev, 0);
}

}  // namespace

namespace {

// A stale users.out that is a link (a pack that died, or a planted one)
// is never written through: the pack makes its own file.
// The sysop menu runs without the start-up check: through a users.dat that
// is a symbolic link it adds, deletes, edits and packs nothing, and the
// file the link leads to is left as it was.
TEST_F(SysopTest, NothingIsWrittenThroughALinkedPlayersFile) {
  auto players = numbered(3);
  players[2].status = STATUS_DELETED;  // a pack would be due
  write_players(players);
  // The real file moves aside and a link takes its name, so writing through the link would show up
  // as a change in other.dat.
  ASSERT_EQ(::rename(USERS_FILE, "other.dat"), 0);
  ASSERT_EQ(::symlink("other.dat", USERS_FILE), 0);
  const std::string before = read_file("other.dat");
  // Add, delete and edit are each tried once, with spaces for the notices they give. The pack is
  // then called on its own below.
  keys("AA  D1\r  M1\r  QQ");
  sysopmenu();
  keys(" ");
  pack_plyr();
  EXPECT_EQ(read_file("other.dat"), before);
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. The check matters because a pack
  // that renamed its result over users.dat would leave other.dat alone and still replace the link.
  ASSERT_EQ(::lstat(USERS_FILE, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(output().find("Cannot open users.dat: Too many levels of symbolic links"), std::string::npos)
      << output();
}

TEST_F(SysopTest, PackNeverWritesThroughALinkNamedUsersOut) {
  auto players = numbered(3);
  players[1].status = STATUS_DELETED;
  write_players(players);
  write_file("elsewhere", "keep me");
  // Opening users.out for writing in the plain way would follow this link and overwrite
  // "elsewhere".
  ASSERT_EQ(::symlink("elsewhere", "users.out"), 0);
  EXPECT_TRUE(pack_pending());
  std::string error;
  // The link must not stop the pack either: it has to succeed with two records left. pack_players
  // hands back a result and an error text, so no key is scripted here as it is for pack_plyr.
  EXPECT_EQ(pack_players(error), PackResult::packed) << error;
  EXPECT_EQ(read_file("elsewhere"), "keep me");
  EXPECT_EQ(read_file(USERS_FILE).size(), 2 * RECORD_SIZE);
  // With the marked record gone nothing is left to pack, so the same question that was true before
  // the pack is now false.
  EXPECT_FALSE(pack_pending());
}

}  // namespace
