// Letters and wall remarks written on several nodes at the same moment:
// real processes on one torval.db, since its locks belong to open files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

class MailRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
    std::vector<tUserRecord> players;
    for (const char* who : {"Ann Able", "Bob Baker", "Cy Crane"}) {
      tUserRecord r = make_player(who, std::string(who) + " Board", std::string(who, 3));
      r.laston = today_dt();
      r.actions = 50;
      players.push_back(r);
    }
    write_players(players);
  }

  static void at_menu(Node& n) { ASSERT_TRUE(n.wait_for(kMenu)) << n.output() << n.errors(); }

  static int count_of(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }

  TempDir dir_;
};

// Bob and Cy, each on a node of their own, type their letters to Ann with
// every key sent at once, and post on the wall at once: each letter is in
// her box once, a fourth is refused for each (three a sender), and Ann's
// counts say what is there.
TEST_F(MailRaceTest, LettersAndRemarksFromTwoNodesAtOnceArriveOnceAndCountRight) {
  write_file("torval.cfg", "mail-per-sender 3\n");
  auto bob = caller_on_node("Bob Baker", 1);
  auto cy = caller_on_node("Cy Crane", 2);
  at_menu(*bob);
  at_menu(*cy);
  auto letters = [](const std::string& who) {
    std::string keys = "N";
    for (int i = 1; i <= 3; ++i)
      keys += "WAnn\r" + who + " letter " + std::to_string(i) + "\rline of " + who + " " + std::to_string(i) +
              "\r/s\r";
    // The fourth is refused before it is typed.
    return keys + "WAnn\rQ";
  };
  // The keys of both go before either node has shown a thing.
  bob->send(letters("Bob"));
  cy->send(letters("Cy"));
  at_menu(*bob);
  at_menu(*cy);
  for (Node* n : {bob.get(), cy.get()}) {
    EXPECT_EQ(count_of(n->output(), "Message sent."), 3) << n->output();
    EXPECT_EQ(count_of(n->output(), "unread letters from you"), 1) << n->output();
  }
  bob->send("DWBob was here\r");
  cy->send("DWCy was here\r");
  ASSERT_TRUE(bob->wait_for("Your remark is on the wall.")) << bob->output();
  ASSERT_TRUE(cy->wait_for("Your remark is on the wall.")) << cy->output();
  at_menu(*bob);
  at_menu(*cy);
  leave_game(*bob);
  leave_game(*cy);

  auto ann = caller_on_node("Ann Able", 1);
  ASSERT_TRUE(ann->wait_for("new netmail message(s)")) << ann->output();
  EXPECT_NE(ann->output().find("6\x1b[1;33m new netmail message(s)"), std::string::npos) << ann->output();
  at_menu(*ann);
  ann->send("NR");
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(ann->wait_for("(R)eply")) << ann->output();
    ann->send("N");
  }
  ASSERT_TRUE(ann->wait_for("Netmail command:")) << ann->output();
  ann->send("Q");
  at_menu(*ann);
  ann->send("D");
  ASSERT_TRUE(ann->wait_for("W)rite on the wall")) << ann->output();
  ann->send("\r");
  at_menu(*ann);
  leave_game(*ann);
  const std::string& o = ann->output();
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(count_of(o, std::to_string(i) + "\x1b[0;32m of 6"), 1) << i << "\n" << o;
  for (const char* who : {"Bob", "Cy"}) {
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(count_of(o, std::string("line of ") + who + " " + std::to_string(i)), 1) << who << i << o;
    EXPECT_EQ(count_of(o, std::string(who) + " was here"), 1) << o;
  }
}

// The same sender's letters delivered by several processes at the same
// moment (letters arriving while the tosser and a node both deliver):
// the limit is taken in the store's own transaction, so it holds.
TEST_F(MailRaceTest, OneSendersLimitHoldsAcrossProcessesDeliveringAtOnce) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (int k = 0; k < 4; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      if (::read(go[0], &c, 1) != 0) _exit(3);
      int sent = 0;
      for (int i = 0; i < 5; ++i) {
        MailResult r;
        do {
          r = deliver_mail({"1:2/3 Far BBS", "", "Far Board", "Farrah"}, {0, "", ""},
                           "from " + std::to_string(k), {"letter " + std::to_string(i)});
        } while (r == MailResult::store_busy);
        if (r == MailResult::delivered)
          ++sent;
        else if (r != MailResult::sender_limit)
          _exit(4);
      }
      gamedb_close();
      _exit(10 + sent);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // every child starts now
  int sent = 0;
  for (pid_t pid : kids) {
    int code = exit_code_of(pid);
    ASSERT_GE(code, 10) << "a delivery failed otherwise";
    sent += code - 10;
  }
  EXPECT_EQ(sent, 10);
  ASSERT_TRUE(gamedb_open());
  tUserRecord ann;
  ASSERT_EQ(readplyr(&ann, 0), 1);
  EXPECT_EQ(mailbox(mail_owner(ann)).size(), 10u);
  gamedb_close();
}

}  // namespace
