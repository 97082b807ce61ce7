// N as a caller uses it with a busy mailbox: players found by part of a
// name, the list of letters, "n of m" after a delete, deleting and
// blocking a sender, the refusals a sender sees, and a block set on one
// node while a letter is being written on another.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "door/connection.h"
#include "door/od.h"
#include "game/netmail.h"
#include "records/usersfile.h"
#include "social/sysopmail.h"
#include "support/harness.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

// Runs the netmail menu on scripted keys against a store of four players and checks both the
// screen text and the letters left in the mailboxes. A test usually fills Bob's box with
// deliver_mail, lets Alice or Bob play a key string, then searches the output. Each key string has
// to walk the menus exactly, because a prompt more or less shifts every key after it. The last
// test forks instead, and talks to the second node over pipes.
class NetmailReaderTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    alice = make_player("Alice", "Alices Arcade", "Ace");
    alice.skore_now = 100;
    tUserRecord dan = make_player("Dan", "Arcadia", "Dan");
    dan.skore_now = 500;  // ranks above Alice
    tUserRecord bob = make_player("Bob", "Bobs BBS", "Bob");
    bob.skore_now = 50;
    // An old record with blanks at the end of its names.
    tUserRecord eve = make_player("Eve", "Eves Place ", "Eve ");
    // The order fixes the slots the tests use: 0 Alice, 1 Dan, 2 Bob, 3 Eve.
    write_players({alice, dan, bob, eve});
    plyrcnt = livecnt = 4;
  }
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  static tUserRecord slot(int n) {
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, n), 1);
    return r;
  }
  // Alice's visit writes through N with these keys.
  void alice_writes(const std::string& k) {
    // Reading the record again drops whatever an earlier visit left in plyr, so a later check of
    // plyr.actions sees this visit alone.
    plyr = slot(0);
    keys(k);
    netmail_menu();
  }
  void bobs_netmail(const std::string& k) {
    plyr = slot(2);
    keys(k);
    netmail_menu();
  }
  size_t at(const std::string& s) const { return output().find(s); }
  tUserRecord alice;
  // The names match the record in slot 0, so letters and blocks set up with ann count for what
  // Alice herself writes through the menu.
  MailSender ann{"", "Alice", "Alices Arcade", "Ace"};
  MailSender dan{"", "Dan", "Arcadia", "Dan"};
};

TEST_F(NetmailReaderTest, PartOfANameIsOfferedInRankingOrder) {
  plyr = slot(2);
  // "arc" is part of both Arcadia and Alices Arcade. Dan's 500 points put Arcadia first, N
  // declines it, and Y takes Alices Arcade. "Hi" is then the subject, and /s sends.
  keys("Warc\rNY" "Hi\rtext\r/s\rQ");
  netmail_menu();
  size_t arcadia = at("You mean \x1b[1;37mArcadia"), arcade = at("You mean \x1b[1;37mAlices Arcade");
  ASSERT_NE(arcadia, std::string::npos) << output();
  ASSERT_NE(arcade, std::string::npos) << output();
  EXPECT_LT(arcadia, arcade) << "the higher board is asked first";
  ASSERT_EQ(mailbox("Alice").size(), 1u);
  EXPECT_TRUE(mailbox("Dan").empty());
}

TEST_F(NetmailReaderTest, RecipientIsFoundTheWaysACallerTypesIt) {
  // The last case types the same forty letters in lower case, so the BBS name after the @ must
  // match without regard to case.
  std::snprintf(od_control.system_name, sizeof od_control.system_name, "%s", std::string(40, 'T').c_str());
  struct Case {
    const char* name;
    std::string typed;  // up to the subject
    const char* gets;
  } cases[] = {
      {"WholeHandle", "Bob\r", "Bob"},
      {"WholeBoardAnyCase", "alices arcade\r", "Alice"},
      {"DeclinedThenAskedAgain", "arc\rNN" "dan\r", "Dan"},
      {"ListThenName", "?\rBob\r", "Bob"},
      {"TrailingBlankRecord", "Eve\r", "Eve"},
      {"TrailingBlankTyped", "Eves Place  \r", "Eve"},
      {"HandleAtThisBBS", "Ace@" + std::string(40, 't') + "\r", "Alice"},
  };
  for (const Case& c : cases) {
    gamedb_close();
    // Each case expects exactly one letter, and Bob and Eve are recipients twice. The store is
    // closed first, so that the next use opens a new file and not the removed one.
    std::remove(GAMEDB_FILE);
    plyr = slot(2);
    keys("W" + c.typed + "Subj\rline\r/s\rQ");
    netmail_menu();
    EXPECT_EQ(mailbox(c.gets).size(), 1u) << c.name << ": " << output();
  }
  plyr = slot(2);
  keys("Wzzz\rQ");
  netmail_menu();
  EXPECT_NE(at("No player of this BBS has that board name or handle"), std::string::npos);
  keys("W?\r\rQ");
  netmail_menu();
  EXPECT_NE(at("Alices Arcade"), std::string::npos) << "? lists the boards";
}

// A board or handle may hold an "@": typed whole it names that player,
// not a BBS.
TEST_F(NetmailReaderTest, NameHoldingAnAtSignIsFoundWhole) {
  tUserRecord fay = make_player("Fay", "Fays BBS", "fay@home");
  // Slot 4 is the first one after the four from SetUp. The counts go up to 5 along with it, to
  // take the new record in.
  fay.plyrnum = 4;
  saveplyr(&fay, 4);
  plyrcnt = livecnt = 5;
  plyr = slot(2);
  keys("WFay@Home\rSubj\rline\r/s\rQ");
  netmail_menu();
  EXPECT_EQ(mailbox("Fay").size(), 1u) << output();
}

TEST_F(NetmailReaderTest, SenderOverTheLimitIsToldTheLimitAndSpendsNothing) {
  for (int i = 0; i < MAIL_PER_SENDER_DEFAULT; ++i) deliver_mail(ann, {-1, "Bob", ""}, "s", {"x"});
  alice_writes("WBob\rOne more\rtext\r/s\rQ");
  EXPECT_NE(at("That mailbox holds \x1b[1;36m10\x1b[1;31m unread letters from you"), std::string::npos)
      << output();
  EXPECT_EQ(plyr.actions, 100);
}

// A box that refuses the sender says so before anything is typed (the
// store still decides when the letter goes: the two-node test below).
TEST_F(NetmailReaderTest, RefusingBoxSaysSoBeforeTheLetterIsTyped) {
  // fill is a plain function pointer, so the lambdas can capture nothing. The fixture's ann is
  // handed in as a parameter for that reason.
  struct Case {
    const char* name;
    void (*fill)(const MailSender& ann);
    const char* told;
  } cases[] = {
      {"SenderLimit",
       [](const MailSender& ann) {
         for (int i = 0; i < MAIL_PER_SENDER_DEFAULT; ++i) deliver_mail(ann, {-1, "Bob", ""}, "s", {"x"});
       },
       "unread letters from you"},
      {"Blocked", [](const MailSender& ann) { set_mail_block("Bob", ann, true); }, "That mailbox is full"},
      {"FullOfOthers",
       [](const MailSender&) {
         // Every letter has a sender of its own, so the limit per sender cannot stop the filling
         // before the box is full.
         for (int i = 0; i < MAILBOX_MAX; ++i)
           deliver_mail({"", "X" + std::to_string(i), "b", "h" + std::to_string(i)}, {-1, "Bob", ""}, "s",
                        {"x"});
       },
       "That mailbox is full"},
  };
  for (const Case& c : cases) {
    gamedb_close();
    std::remove(GAMEDB_FILE);
    c.fill(ann);
    alice_writes("WBob\rQ");
    EXPECT_NE(at(c.told), std::string::npos) << c.name << ": " << output();
    EXPECT_EQ(at("Subject:"), std::string::npos) << c.name << ": nothing asked in vain";
    EXPECT_EQ(at("50 unread"), std::string::npos)
        << c.name << ": a block reads as a full box, no count claimed";
    EXPECT_EQ(plyr.actions, 100) << c.name;
  }
}

TEST_F(NetmailReaderTest, ListPicksALetterAndDeleteRenumbers) {
  deliver_mail(ann, {-1, "Bob", ""}, "oldest", {"a"});
  deliver_mail(dan, {-1, "Bob", ""}, "middle", {"b"});
  deliver_mail(ann, {-1, "Bob", ""}, "newest", {"c"});
  // The list, letter 2, deleted: the next one is "2 of 2".
  bobs_netmail("L2\rDQQ");
  std::string o = output();
  size_t list = o.find("Your letters, newest first");
  ASSERT_NE(list, std::string::npos) << o;
  EXPECT_NE(o.find("  1\x1b[1;33m* "), std::string::npos) << "number and new mark: " << o;
  EXPECT_LT(o.find("newest", list), o.find("oldest", list));
  EXPECT_NE(o.find("2\x1b[0;32m of 3  from \x1b[1;37mDan"), std::string::npos) << o;
  EXPECT_NE(o.find("2\x1b[0;32m of 2  from \x1b[1;37mAce"), std::string::npos) << o;
  EXPECT_EQ(mailbox("Bob").size(), 2u);
  // Reading from the first, "1 of 2" deleted leaves "1 of 1".
  bobs_netmail("RDQQ");
  o = output();
  EXPECT_NE(o.find("1\x1b[0;32m of 2"), std::string::npos) << o;
  EXPECT_NE(o.find("1\x1b[0;32m of 1"), std::string::npos) << o;
}

// The screen's lines of `out` without colours and carriage returns.
std::vector<std::string> plain_lines(const std::string& out) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < out.size(); ++i) {
    // Skips from the escape to the first letter, which ends a colour code such as "[1;37m". The
    // loop's own ++i then steps over that letter.
    if (out[i] == '\x1b') {
      while (i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) ++i;
    } else if (out[i] == '\n') {
      lines.emplace_back();
    } else if (out[i] != '\r') {
      lines.back() += out[i];
    }
  }
  return lines;
}

TEST_F(NetmailReaderTest, ListHeadingStandsOverItsColumns) {
  deliver_mail(ann, {-1, "Bob", ""}, "subj", {"a"});
  bobs_netmail("L\rQ");
  std::string heading, row;
  for (const std::string& l : plain_lines(output())) {
    if (l.rfind("Num", 0) == 0) heading = l;
    if (l.find("Ace") != std::string::npos) row = l;
  }
  ASSERT_FALSE(heading.empty() || row.empty()) << output();
  // The row's date begins with the year, so the first "20" marks where that column starts.
  EXPECT_EQ(heading.find("Date"), row.find("20")) << heading << "\n" << row;
  EXPECT_EQ(heading.find("From"), row.find("Ace")) << heading << "\n" << row;
  EXPECT_EQ(heading.find("Subject"), row.find("subj")) << heading << "\n" << row;
}

// The list drawn from the reader marks new only what is still unread.
TEST_F(NetmailReaderTest, ListFromTheReaderKnowsWhatWasJustRead) {
  deliver_mail(ann, {-1, "Bob", ""}, "older", {"a"});
  deliver_mail(dan, {-1, "Bob", ""}, "newer", {"b"});
  // R opens the newest letter, Dan's, and that alone makes it read. L lists from inside the
  // reader, where letter 1 must have lost its mark and letter 2 kept it.
  bobs_netmail("RL\rQQ");
  std::string o = output();
  size_t list = o.find("Your letters, newest first");
  ASSERT_NE(list, std::string::npos) << o;
  EXPECT_EQ(o.find("  1\x1b[1;33m* ", list), std::string::npos) << "the letter on the screen is read: " << o;
  EXPECT_NE(o.find("  2\x1b[1;33m* ", list), std::string::npos) << o;
}

TEST_F(NetmailReaderTest, DeleteEverythingFromASenderAsksDefaultNo) {
  for (const char* s : {"a1", "a2"}) deliver_mail(ann, {-1, "Bob", ""}, s, {"x"});
  deliver_mail(dan, {-1, "Bob", ""}, "d1", {"x"});
  deliver_mail(ann, {-1, "Bob", ""}, "a3", {"x"});
  // The reader opens on "a3", so A means everything from Ann. Enter leaves all four letters, while
  // Y in the next visit takes a1, a2 and a3 and leaves Dan's d1 as 1 of 1.
  bobs_netmail("RA\rQQ");  // Enter: No
  EXPECT_EQ(mailbox("Bob").size(), 4u);
  bobs_netmail("RAYQQ");
  auto box = mailbox("Bob");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].subject, "d1");
  EXPECT_NE(at("3\x1b[0;32m letter(s) deleted"), std::string::npos) << output();
  EXPECT_NE(at("1\x1b[0;32m of 1  from \x1b[1;37mDan"), std::string::npos) << output();
}

TEST_F(NetmailReaderTest, BlockFromTheReaderReadsAsAFullBoxAndIsLifted) {
  deliver_mail(ann, {-1, "Bob", ""}, "spam", {"x"});
  bobs_netmail("RB\rQQ");
  EXPECT_FALSE(mail_blocked("Bob", ann)) << "Enter blocks nobody";
  bobs_netmail("RBYQQ");
  EXPECT_TRUE(mail_blocked("Bob", ann));
  alice_writes("WBob\rAgain\rtext\r/s\rQ");
  EXPECT_NE(at("That mailbox is full"), std::string::npos) << output();
  EXPECT_EQ(mailbox("Bob").size(), 1u);
  // B on a sender already blocked lifts the block with no question, so no Y follows it here.
  bobs_netmail("RBQQ");
  EXPECT_FALSE(mail_blocked("Bob", ann));
  EXPECT_NE(at("reach you again"), std::string::npos);
}

// A block outlives the sender's letters: N's list of blocks lifts it.
TEST_F(NetmailReaderTest, BlockWhoseLettersAreGoneIsLiftedFromTheList) {
  bobs_netmail("BQ");
  EXPECT_NE(at("You block nobody"), std::string::npos) << output();
  MailSender far{"1:2/3 Far BBS", "", "Far Board", "Zed"};
  set_mail_block("Bob", far, true);
  deliver_mail(ann, {-1, "Bob", ""}, "spam", {"x"});
  // Once A and Y have emptied the box there is no letter left to read, so a single Q is enough
  // where other visits need two.
  bobs_netmail("RBYAYQ");  // block Ann, delete all she sent
  ASSERT_TRUE(mailbox("Bob").empty());
  bobs_netmail("B\rQ");  // Enter lifts none
  std::string o = output();
  size_t ace = o.find("\x1b[1;37mAce"), zed = o.find("\x1b[1;37mZed\x1b[0;32m Far BBS");
  ASSERT_NE(ace, std::string::npos) << o;
  ASSERT_NE(zed, std::string::npos) << "another BBS's sender with the BBS: " << o;
  // The search starts at the heading, past anything printed before it. "Alice" is also the start
  // of "Alices Arcade", so the list may not show her board either.
  EXPECT_EQ(o.find("Alice", o.find("The senders you block")), std::string::npos) << "no real name shown";
  EXPECT_EQ(mail_blocks("Bob").size(), 2u);
  // Ace is number 1 in the list. The block on Zed must survive, which shows that only the chosen
  // one is lifted.
  bobs_netmail("B1\rQ");
  EXPECT_FALSE(mail_blocked("Bob", ann));
  EXPECT_TRUE(mail_blocked("Bob", far));
  EXPECT_EQ(deliver_mail(ann, {-1, "Bob", ""}, "again", {"x"}), MailResult::delivered);
}

TEST_F(NetmailReaderTest, ReplyToAPlayerDeletedSinceIsRefusedBeforeTheText) {
  deliver_mail(ann, {-1, "Bob", ""}, "q", {"x"});
  tUserRecord a = slot(0);
  // The letter was delivered while Alice still existed. Her record is marked deleted only now, so
  // it is the reply that has to find out.
  a.status = STATUS_DELETED;
  saveplyr(&a, 0);
  bobs_netmail("RRQQ");
  EXPECT_NE(at("no longer on this BBS"), std::string::npos) << output();
  EXPECT_EQ(at("Up to 40 lines"), std::string::npos) << "nothing to type in vain";
}

TEST_F(NetmailReaderTest, SysopsLetterDeleteDefaultsToNo) {
  deliver_mail(ann, {-1, "Bob", ""}, "q", {"x"});
  // The first D1 is answered with Enter, the second with N. Both times the same letter 1 must
  // still be there.
  keys("D1\r\rD1\rNQ");
  sysop_netmail();
  EXPECT_EQ(mailbox("").size(), 1u) << "Enter and N keep it";
  keys("D1\rYQ");
  sysop_netmail();
  EXPECT_TRUE(mailbox("").empty());
}

// ---- two nodes ------------------------------------------------------------

// A caller's line over two pipes: what the test writes is typed, what the
// kit sends can be read back.
class PipeConnection : public Connection {
 public:
  PipeConnection(int in, int out) : in_(in), out_(out) {}
  bool send(std::string_view bytes) override {
    return ::write(out_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // A timeout is reported apart from a closed line. End of file, a failed read and a failed poll
  // all count as closed, so closing the writing end of the pipe hangs up on the caller.
  Status receive(std::string& out, int timeout_ms) override {
    pollfd p{in_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r == 0) return Status::timeout;
    char buf[256];
    ssize_t n = r > 0 ? ::read(in_, buf, sizeof buf) : -1;
    if (n <= 0) return Status::closed;
    out.append(buf, static_cast<size_t>(n));
    return Status::data;
  }

 private:
  int in_, out_;
};

// Reads from `fd` until `want` has arrived (true) or the bound passes.
bool read_until(int fd, std::string& got, const std::string& want, int bound_ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (got.find(want) == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) continue;
    char buf[512];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  return true;
}

TEST_F(NetmailReaderTest, BlockSetOnAnotherNodeWhileALetterIsWrittenHolds) {
  // Opening once makes sure the store is there, and closing it again keeps the two processes from
  // sharing one database connection across the fork.
  ASSERT_TRUE(gamedb_open());
  gamedb_close();
  int keys_in[2], screen[2];
  ASSERT_EQ(pipe(keys_in), 0);
  ASSERT_EQ(pipe(screen), 0);
  pid_t writer = fork();
  if (writer == 0) {
    // Alice's node: she names Bob, then types her letter.
    gamedb_forget_after_fork();
    // The child has to give up its copy of the writing end. While any copy stays open, its own
    // reads would never see end of file.
    close(keys_in[1]);
    close(screen[0]);
    plyr = slot(0);
    od_attach(std::make_unique<PipeConnection>(keys_in[0], screen[1]));
    try {
      netmail_menu();
    } catch (const DoorExit&) {
    }
    od_flush();
    // _exit keeps the child from running on into the rest of the test program. The exit code
    // carries the one thing the parent cannot see, whether an action was spent.
    _exit(plyr.actions == 100 ? 0 : 1);
  }
  close(keys_in[0]);
  close(screen[1]);
  std::string got;
  auto type = [&](const std::string& k) { ASSERT_EQ(::write(keys_in[1], k.data(), k.size()), ssize_t(k.size())); };
  type("WBob\rNice board\rfirst line\r");
  ASSERT_TRUE(read_until(screen[0], got, " 2: ")) << got;
  // Bob's node, meanwhile.
  ASSERT_TRUE(set_mail_block("Bob", ann, true));
  type("/s\rQ");
  ASSERT_TRUE(read_until(screen[0], got, "Netmail command:", 20000) &&
              read_until(screen[0], got, "That mailbox is full"))
      << got;
  close(keys_in[1]);
  EXPECT_EQ(exit_code_of(writer), 0) << "no action spent on a refused letter";
  // Closed only after the child has ended, since its last flush would otherwise write to a pipe
  // that nobody reads.
  close(screen[0]);
  EXPECT_TRUE(mailbox("Bob").empty());
  EXPECT_EQ(got.find("Message sent"), std::string::npos);
}

}  // namespace
