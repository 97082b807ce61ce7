// Several nodes on one game folder: real torval processes, each a caller
// on its own node, meeting in one users.dat. Locks belong to open files, so
// only separate processes show what nodes do to each other.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "world/catalog.h"
#include "records/record.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

constexpr const char* kPersonal = "Use your skills";

class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
  }

  // A player who was on today already: no roll-over gets in the way.
  static tUserRecord player(const std::string& name, const std::string& board, const std::string& handle) {
    tUserRecord r = make_player(name, board, handle);
    r.laston = today_dt();
    return r;
  }

  // The sysop menu in a shell beside the nodes.
  static std::unique_ptr<Node> sysop() {
    return std::make_unique<Node>(std::vector<std::string>{"CONFIG", "--no-delay", "-U", "The Sysop"});
  }

  // The sysop opens the editor on player 1, who is online, and makes
  // `edits` one after the other; the editor then waits for the next key.
  static void edit_online_player(Node& s, const std::vector<std::string>& edits) {
    ASSERT_TRUE(s.wait_for("Command: ")) << s.output() << s.errors();
    s.send("AM1\r");
    ASSERT_TRUE(s.wait_for("online on another node")) << s.output();
    s.send(" ");
    for (const std::string& edit : edits) {
      ASSERT_TRUE(s.wait_for("Edit which field?")) << s.output();
      s.send(edit);
    }
    ASSERT_TRUE(s.wait_for("Edit which field?")) << s.output();
  }

  static void at_menu(Node& n) { ASSERT_TRUE(n.wait_for(kMenu)) << n.output() << n.errors(); }

  static void quit(Node& n) {
    n.send("QY");
    ASSERT_TRUE(n.wait_for(kAnyKey)) << n.output();
    n.send(" ");
    ASSERT_TRUE(n.wait_for(kAnyKey)) << n.output();
    n.send(" ");
    // The farewell is held, or the BBS's next screen would wipe it.
    ASSERT_TRUE(n.wait_for("Thanks for playing")) << n.output();
    ASSERT_TRUE(n.wait_for(kAnyKey)) << n.output();
    n.send(" ");
    EXPECT_EQ(n.finish(), 0) << n.output() << n.errors();
  }

  static tUserRecord on_file(int slot) {
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, slot), 1);
    return r;
  }

  static int records() { return static_cast<int>(read_file(USERS_FILE).size() / RECORD_SIZE); }

  TempDir dir_;
};

// ---- crimes on a player who is online --------------------------------------

// Bob picks Ann's board at the crime's board prompt and answers yes.
void pick_ann(Node& bob) {
  ASSERT_TRUE(bob.wait_for("Board name (? lists")) << bob.output();
  bob.send("Ann Board\r");
  ASSERT_TRUE(bob.wait_for("You mean")) << bob.output();
  bob.send("Y");
}

void to_skills(Node& bob) {
  bob.send("P");
  ASSERT_TRUE(bob.wait_for(kPersonal)) << bob.output();
  bob.send("U");
  ASSERT_TRUE(bob.wait_for("Rob a bank")) << bob.output();
}

// Bob burgles Ann's board and waits at the take menu.
void into_anns_board(Node& bob) {
  to_skills(bob);
  bob.send("B");
  ASSERT_TRUE(bob.wait_for("Burgle another board?"));
  bob.send("Y");
  pick_ann(bob);
  ASSERT_TRUE(bob.wait_for("Which? (A-D")) << bob.output();
}

TEST_F(NodesTest, BurglaryOfAnOnlineVictimHoldsAfterBothQuit) {
  tUserRecord ann = player("Ann Able", "Ann Board", "Ann");
  ann.cpu = 5;
  tUserRecord bob = player("Bob Baker", "Bob Board", "Bob");
  bob.education[1] = 9.0f;
  write_players({ann, bob});

  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  a->send("W");  // Ann plays on meanwhile: one move of work
  at_menu(*a);

  auto b = caller_on_node("Bob Baker", 2);
  at_menu(*b);
  into_anns_board(*b);
  b->send("B");  // the computer
  ASSERT_TRUE(b->wait_for(kPersonal)) << b->output();
  b->send("Q");
  at_menu(*b);
  leave_game(*b);

  leave_game(*a);
  tUserRecord ann_now = on_file(0), bob_now = on_file(1);
  EXPECT_EQ(ann_now.cpu, 0) << "the victim's save gave the computer back";
  EXPECT_EQ(bob_now.cpu, 5);
  EXPECT_LT(ann_now.actions, 100) << "the victim's own move is kept";
}

TEST_F(NodesTest, HackOfAnOnlineVictimHoldsAfterBothQuit) {
  tUserRecord ann = player("Ann Able", "Ann Board", "Ann");
  ann.users_f = 600;
  ann.mspeed.low = 10;  // no overload: her own screens leave the users alone
  tUserRecord bob = player("Bob Baker", "Bob Board", "Bob");
  bob.education[0] = 9.0f;
  bob.education[1] = 9.0f;
  write_players({ann, bob});

  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  a->send("W");  // Ann plays on meanwhile; her report writes her record
  at_menu(*a);
  a->send("R");
  at_menu(*a);
  auto b = caller_on_node("Bob Baker", 2, 5);
  at_menu(*b);
  to_skills(*b);
  b->send("H");
  ASSERT_TRUE(b->wait_for("Hack into another board?"));
  b->send("Y");
  pick_ann(*b);
  ASSERT_TRUE(b->wait_for("Delete free user accounts")) << b->output();
  b->send("A");
  ASSERT_TRUE(b->wait_for("free user(s) vanish")) << b->output();
  ASSERT_TRUE(b->wait_for(kPersonal)) << b->output();
  const int16_t after_hack = on_file(0).users_f;
  ASSERT_LT(after_hack, 600);
  b->send("Q");
  at_menu(*b);
  leave_game(*b);

  leave_game(*a);
  EXPECT_EQ(on_file(0).users_f, after_hack) << "the victim's save brought the users back";
  EXPECT_LT(on_file(0).actions, 100) << "the victim's own move is kept";
  EXPECT_GT(on_file(1).skore_now, 0u);
}

// Bob has read Ann's record and waits at the take menu; Ann renames her
// board, buys a better computer and quits; then Bob takes. Ann's names
// stay, and Bob takes the computer she has now.
TEST_F(NodesTest, AStaleCopyKeepsTheVictimsLaterProgress) {
  tUserRecord ann = player("Ann Able", "Ann Board", "Ann");
  ann.cpu = 3;
  ann.funds = 100000.0f;
  tUserRecord bob = player("Bob Baker", "Bob Board", "Bob");
  bob.education[1] = 9.0f;
  write_players({ann, bob});

  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  auto b = caller_on_node("Bob Baker", 2);
  at_menu(*b);
  into_anns_board(*b);

  a->send("TY");
  ASSERT_TRUE(a->wait_for("Name of your board:")) << a->output();
  a->send("Annex\r");
  ASSERT_TRUE(a->wait_for("Your sysop handle:")) << a->output();
  a->send("Queen Ann\r");
  at_menu(*a);
  a->send("SB");
  ASSERT_TRUE(a->wait_for("Buy which computer")) << a->output();
  a->send("E");
  ASSERT_TRUE(a->wait_for(kAnyKey)) << a->output();
  a->send(" ");
  ASSERT_TRUE(a->wait_for("The Byte Barn")) << a->output();
  a->send("Q");
  at_menu(*a);
  leave_game(*a);
  ASSERT_EQ(on_file(0).cpu, 4);

  b->send("B");
  ASSERT_TRUE(b->wait_for(kPersonal)) << b->output();
  b->send("Q");
  at_menu(*b);
  leave_game(*b);

  tUserRecord ann_now = on_file(0);
  EXPECT_STREQ(ann_now.bbsname, "Annex");
  EXPECT_STREQ(ann_now.sysopname, "Queen Ann");
  EXPECT_EQ(ann_now.cpu, 0);
  EXPECT_EQ(on_file(1).cpu, 4);
}

// ---- the sysop beside a node -----------------------------------------------

TEST_F(NodesTest, TheEditorsFundsAndThePlayersPurchaseAreBothKept) {
  tUserRecord ann = player("Ann Able", "Ann Board", "Ann");
  ann.funds = 1000.0f;
  write_players({ann});

  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  auto s = sysop();
  edit_online_player(*s, {"J5000\r"});

  a->send("SB");
  ASSERT_TRUE(a->wait_for("Buy which computer")) << a->output();
  a->send("B");
  ASSERT_TRUE(a->wait_for(kAnyKey)) << a->output();
  a->send(" ");
  ASSERT_TRUE(a->wait_for("The Byte Barn")) << a->output();
  a->send("Q");
  at_menu(*a);
  leave_game(*a);

  s->send("QQQ ");
  EXPECT_EQ(s->finish(), 0) << s->output();
  tUserRecord now = on_file(0);
  EXPECT_EQ(now.cpu, 1);
  EXPECT_FLOAT_EQ(now.funds, 5000.0f - static_cast<float>(computer_at(1).cost));
}

// What callers complain about (lines, modems, names) mended while the
// player plays on: the sysop's counts and the player's purchase add up, and
// the new names stay after the player's own saves.
TEST_F(NodesTest, TheEditorsLinesModemsAndNamesAndThePlayersModemAreAllKept) {
  tUserRecord ann = player("Ann Able", "Ann Board", "Ann");
  ann.funds = 5000.0f;
  ann.bbs_sw = 4;
  write_players({ann, player("Bob Baker", "Bob Board", "Bob")});

  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  auto s = sysop();
  edit_online_player(*s, {"M5\r", "P3\r", "S2\r", "1Bob Board\r ", "1Mended Board\r", "AAnnie\r"});

  a->send("SC");
  ASSERT_TRUE(a->wait_for("Which modem")) << a->output();
  a->send("A");
  ASSERT_TRUE(a->wait_for("How many?")) << a->output();
  a->send("1\r");
  ASSERT_TRUE(a->wait_for("Install")) << a->output();
  a->send("Y");
  ASSERT_TRUE(a->wait_for("Modems racked")) << a->output();
  a->send("Q");
  at_menu(*a);
  leave_game(*a);

  s->send("QQQ ");
  EXPECT_EQ(s->finish(), 0) << s->output();
  tUserRecord now = on_file(0);
  EXPECT_EQ(now.mspeed.low, 6);  // 1, +4 by the sysop, +1 bought
  EXPECT_EQ(now.pacbell_installed, 3);
  EXPECT_EQ(now.pacbell_broke, 2);
  EXPECT_STREQ(now.bbsname, "Mended Board");  // Bob's name was refused
  EXPECT_STREQ(now.sysopname, "Annie");
  EXPECT_LT(now.funds, 5000.0f);
  EXPECT_STREQ(on_file(1).bbsname, "Bob Board");
}

// The sysop deletes Bob while Ann plays: the pack must wait, but Bob is
// gone for the game at once.
TEST_F(NodesTest, APlayerDeletedWhileAnotherIsOnlineIsGoneForTheGame) {
  tUserRecord bob = player("Bob Baker", "Bob Board", "Bob");
  bob.skore_now = 500;  // would top the list
  write_players({player("Ann Able", "Ann Board", "Ann"), bob});
  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);

  auto s = sysop();
  ASSERT_TRUE(s->wait_for("Command: ")) << s->output() << s->errors();
  s->send("AD2\rY");
  ASSERT_TRUE(s->wait_for("is not packed now")) << s->output();
  s->send(" QQ ");
  EXPECT_EQ(s->finish(), 0) << s->output();
  ASSERT_EQ(on_file(1).status, STATUS_DELETED);

  const size_t from = a->output().size();
  a->send("L");
  at_menu(*a);
  auto b = caller_on_node("Bob Baker", 2);
  ASSERT_TRUE(b->wait_for("Name of your board:")) << b->output();  // a new player
  b->send("Bob Again\rBobby\r");
  at_menu(*b);
  leave_game(*b);
  leave_game(*a);

  const std::string seen = a->output().substr(from);
  EXPECT_NE(seen.find("Ann Board"), std::string::npos);
  EXPECT_NE(seen.find("Bob Again"), std::string::npos);
  EXPECT_EQ(seen.find("Bob Board"), std::string::npos) << "listed or ranked after the delete";
  EXPECT_EQ(read_file("scores.asc").find("Bob Board"), std::string::npos);
  ASSERT_EQ(records(), 3);
  EXPECT_EQ(on_file(1).status, STATUS_DELETED);
  EXPECT_STREQ(on_file(2).bbsname, "Bob Again");
}

// Bob comes into the game while the sysop is asked whether to delete him:
// the answer must not delete a player who is online by now.
TEST_F(NodesTest, ADeleteAnsweredAfterThePlayerCameOnlineIsRefused) {
  write_players({player("Ann Able", "Ann Board", "Ann"), player("Bob Baker", "Bob Board", "Bob")});
  auto s = sysop();
  ASSERT_TRUE(s->wait_for("Command: ")) << s->output() << s->errors();
  s->send("AD2\r");
  ASSERT_TRUE(s->wait_for("of Bob Board?")) << s->output();

  auto b = caller_on_node("Bob Baker", 2);
  at_menu(*b);
  s->send("Y");
  ASSERT_TRUE(s->wait_for("Bob is online on another node")) << s->output();
  s->send(" QQ ");
  EXPECT_EQ(s->finish(), 0) << s->output();
  EXPECT_EQ(on_file(1).status, STATUS_LIVE);

  b->send("W");
  at_menu(*b);
  leave_game(*b);
  ASSERT_EQ(records(), 2);
  EXPECT_EQ(on_file(1).status, STATUS_LIVE);
  EXPECT_LT(on_file(1).actions, 100);
}

// ---- one caller, one node --------------------------------------------------

TEST_F(NodesTest, TheSameCallerOnASecondNodeIsRefused) {
  write_players({player("Ann Able", "Ann Board", "Ann")});
  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  a->send("W");
  at_menu(*a);

  auto again = caller_on_node("Ann Able", 2);
  ASSERT_TRUE(again->wait_for("another node")) << again->output();
  ASSERT_TRUE(again->wait_for(kAnyKey)) << again->output();  // held: the BBS clears the screen next
  again->send(" ");
  EXPECT_EQ(again->finish(), 0) << again->output();
  EXPECT_TRUE(screen_has(render(again->output(), 60, 80), "You are already playing Torval III on another node."))
      << again->output();
  EXPECT_EQ(again->output().find(kMenu), std::string::npos);
  EXPECT_NE(read_file("torval.log").find("caller 'Ann Able' refused: already in the game on node 1"),
            std::string::npos)
      << read_file("torval.log");

  leave_game(*a);
  EXPECT_EQ(records(), 1);
  EXPECT_LT(on_file(0).actions, 100);
}

// ---- a new player at the naming prompts ------------------------------------

TEST_F(NodesTest, APackWhileANewPlayerNamesMakesNoDuplicate) {
  write_players({player("Ann Able", "Ann Board", "Ann"), player("Bob Baker", "Bob Board", "Bob")});
  auto c = caller_on_node("Cy Clone", 3);
  ASSERT_TRUE(c->wait_for("Name of your board:")) << c->output();
  ASSERT_EQ(records(), 3) << "the new slot is taken before the prompts";

  auto s = sysop();
  ASSERT_TRUE(s->wait_for("Command: ")) << s->output() << s->errors();
  s->send("AD1\rY");  // delete Ann: the file would be packed
  ASSERT_TRUE(s->wait_for("is not packed now")) << s->output();
  s->send(" QQ ");
  EXPECT_EQ(s->finish(), 0) << s->output();

  c->send("Cy Board\rCy\r");
  at_menu(*c);
  leave_game(*c);
  ASSERT_EQ(records(), 3);
  EXPECT_EQ(on_file(0).status, STATUS_DELETED);
  tUserRecord cy = on_file(2);
  EXPECT_STREQ(cy.realname, "Cy Clone");
  EXPECT_STREQ(cy.bbsname, "Cy Board");
  EXPECT_EQ(cy.plyrnum, 2);

  // With nobody online the sysop menu runs the pack that was left.
  auto later = sysop();
  ASSERT_TRUE(later->wait_for("Command: ")) << later->output();
  later->send("Q ");
  EXPECT_EQ(later->finish(), 0) << later->output();
  ASSERT_EQ(records(), 2);
  EXPECT_STREQ(on_file(1).realname, "Cy Clone");
  EXPECT_EQ(on_file(1).plyrnum, 1);
}

TEST_F(NodesTest, ALineDroppedAtTheNamingPromptsAsksTheNamesNextVisit) {
  auto c = caller_on_node("Cy Clone", 3);
  ASSERT_TRUE(c->wait_for("Name of your board:")) << c->output();
  c->send("Cy Board\r");
  ASSERT_TRUE(c->wait_for("Your sysop handle:")) << c->output();
  c->hang_up();
  EXPECT_EQ(c->finish(), 3) << c->output();
  ASSERT_EQ(records(), 1);
  EXPECT_STREQ(on_file(0).sysopname, "");

  auto again = caller_on_node("Cy Clone", 3);
  ASSERT_TRUE(again->wait_for("Name of your board:")) << again->output();
  again->send("Cy Board\rCy\r");
  at_menu(*again);
  leave_game(*again);
  ASSERT_EQ(records(), 1);
  EXPECT_STREQ(on_file(0).bbsname, "Cy Board");
  EXPECT_STREQ(on_file(0).sysopname, "Cy");
}

}  // namespace

// ---- players hear of each other ---------------------------------------------

// Three callers on two nodes over two days: a burglary of a caller who is
// online is told at the victim's next visit and paid by the insurance once,
// D has it, a message written on one node is read on the other, and the
// sysop deletes one and posts an announcement that everybody is told.
TEST_F(NodesTest, ThreeCallersOnTwoNodesHearOfEachOther) {
  tUserRecord ann = player("Ann Able", "Ann Board", "Ann");
  ann.cpu = 5;
  ann.insurance = 3;
  tUserRecord bob = player("Bob Baker", "Bob Board", "Bob");
  bob.education[1] = 9.0f;
  tUserRecord cy = player("Cy Crane", "Cy Board", "Cy");
  write_players({ann, bob, cy});

  auto a = caller_on_node("Ann Able", 1);
  at_menu(*a);
  auto b = caller_on_node("Bob Baker", 2);
  at_menu(*b);
  into_anns_board(*b);
  b->send("B");
  ASSERT_TRUE(b->wait_for(kPersonal)) << b->output();
  b->send("Q");
  at_menu(*b);
  for (const char* to : {"Cy", "Ann"}) {
    b->send("N");
    ASSERT_TRUE(b->wait_for("Netmail command:")) << b->output();
    b->send(std::string("W") + to + "\r");
    ASSERT_TRUE(b->wait_for("Subject:")) << b->output();
    b->send(std::string("Hello ") + to + "\r");
    ASSERT_TRUE(b->wait_for("/a")) << b->output();
    b->send("see you at the swap meet\r/s\r");
    ASSERT_TRUE(b->wait_for("Message sent.")) << b->output();
    b->send("Q");
    at_menu(*b);
  }
  // Ann, still on node 1, hears of the message at her next prompt.
  a->send("X");
  ASSERT_TRUE(a->wait_for("New netmail has just arrived")) << a->output();
  at_menu(*a);
  leave_game(*a);
  leave_game(*b);
  EXPECT_EQ(on_file(0).hackin[2], 1) << "Ann's save kept the break-in";

  // The sysop deletes the newest message (Bob's to Ann) and announces.
  auto s = sysop();
  ASSERT_TRUE(s->wait_for("Command: ")) << s->output();
  s->send("N");
  ASSERT_TRUE(s->wait_for("Netmail of all players (2)")) << s->output();
  s->send("D1\r");
  ASSERT_TRUE(s->wait_for("Delete this message from Bob to Ann Able?")) << s->output();
  s->send("Y");
  ASSERT_TRUE(s->wait_for("Netmail of all players (1)")) << s->output();
  s->send("PSwap meet on Saturday\r");
  ASSERT_TRUE(s->wait_for("Posted")) << s->output();
  s->send(" ");
  ASSERT_TRUE(s->wait_for("Q=Quit")) << s->output();
  s->send("QQ");
  ASSERT_TRUE(s->wait_for(kAnyKey)) << s->output();
  s->send(" ");
  EXPECT_EQ(s->finish(), 0) << s->output() << s->errors();

  // The next day: Ann on node 2, Cy on node 1.
  for (int slot = 0; slot < 3; ++slot) {
    tUserRecord r = on_file(slot);
    r.laston.dy = static_cast<int16_t>(r.laston.dy == 1 ? 2 : r.laston.dy - 1);
    ASSERT_EQ(saveplyr(&r, slot), 1);
  }
  auto a2 = caller_on_node("Ann Able", 2);
  ASSERT_TRUE(a2->wait_for("somebody got into your system")) << a2->output();
  ASSERT_TRUE(a2->wait_for("pays out")) << a2->output();
  ASSERT_TRUE(a2->wait_for("While you were away:")) << a2->output();
  ASSERT_TRUE(a2->wait_for("was burgled by")) << a2->output();
  ASSERT_TRUE(a2->wait_for("The sysop says:")) << a2->output();
  at_menu(*a2);
  EXPECT_EQ(a2->output().find("new netmail message(s)"), std::string::npos) << "the sysop deleted hers";
  a2->send("D");
  ASSERT_TRUE(a2->wait_for("News of the board")) << a2->output();
  ASSERT_TRUE(a2->wait_for("Swap meet on Saturday")) << a2->output();
  ASSERT_TRUE(a2->wait_for("was burgled by")) << a2->output();
  ASSERT_TRUE(a2->wait_for("W)rite on the wall")) << a2->output();
  a2->send("\r");
  at_menu(*a2);
  leave_game(*a2);
  tUserRecord ann_now = on_file(0);
  EXPECT_EQ(ann_now.insurance, 0);
  EXPECT_EQ(ann_now.hackin[2], 0) << "told once";

  auto c = caller_on_node("Cy Crane", 1);
  ASSERT_TRUE(c->wait_for("new netmail message(s)")) << c->output();
  at_menu(*c);
  c->send("NR");
  ASSERT_TRUE(c->wait_for("Hello Cy")) << c->output();
  ASSERT_TRUE(c->wait_for("see you at the swap meet")) << c->output();
  ASSERT_TRUE(c->wait_for("(R)eply")) << c->output();
  c->send("Q");
  ASSERT_TRUE(c->wait_for("Netmail command:")) << c->output();
  c->send("Q");
  at_menu(*c);
  leave_game(*c);
}
