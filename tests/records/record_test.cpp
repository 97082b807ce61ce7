// The record codec, the locked record operations and finding the caller.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

#include "door/od.h"
#include "world/globals.h"
#include "players/players.h"
#include "sysop/sysop.h"
#include "support/harness.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"

namespace {

class RecordTest : public GameTest {};

TEST(RecordFields, TableMatchesTheFileLayout) {
  struct Expected {
    const char* name;
    size_t offset, size;
  };
  const Expected layout[] = {
      {"realname", 0, 36},          {"sysopname", 36, 36},      {"bbsname", 72, 36},
      {"reserved_char", 108, 256},  {"actions", 364, 2},        {"plyrnum", 366, 2},
      {"status", 368, 2},           {"expert", 370, 2},         {"users_p", 372, 2},
      {"users_f", 374, 2},          {"callid", 376, 2},         {"lastbill", 378, 2},
      {"cpu", 380, 2},              {"hd_size", 382, 2},        {"msgs_waiting", 384, 2},
      {"skill_lev", 386, 2},        {"insurance", 388, 2},      {"rapsheet", 390, 2},
      {"bbs_sw", 392, 2},           {"net_lev", 394, 2},        {"charge_lev", 396, 2},
      {"hacktoday", 398, 2},        {"hackin", 400, 10},        {"breakincnt", 410, 2},
      {"damagedby", 412, 2},        {"employee_actions", 414, 2}, {"employees", 416, 2},
      {"pacbell_ordered", 418, 2},  {"pacbell_installed", 420, 2}, {"pacbell_broke", 422, 2},
      {"security", 424, 2},         {"reserved_int", 426, 24},  {"education", 450, 8},
      {"funds", 458, 4},            {"reserved_fl", 462, 12},   {"skore_before", 474, 4},
      {"fundsx", 478, 4},           {"skore_now", 482, 4},      {"reserved_long", 486, 16},
      {"mspeed", 502, 6},           {"laston", 508, 6},
  };
  const auto& fields = record_fields();
  ASSERT_EQ(fields.size(), std::size(layout));
  size_t next = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_STREQ(fields[i].name, layout[i].name);
    EXPECT_EQ(fields[i].offset, layout[i].offset) << layout[i].name;
    EXPECT_EQ(fields[i].size, layout[i].size) << layout[i].name;
    EXPECT_EQ(fields[i].offset, next) << "gap before " << layout[i].name;
    next = fields[i].offset + fields[i].size;
  }
  EXPECT_EQ(next, RECORD_SIZE);
}

TEST(RecordCodec, FieldsLandAtTheirBytesLittleEndian) {
  tUserRecord r;
  set_record_string(r.realname, "Ann");
  r.actions = -2;            // 364: FE FF
  r.funds = 100.0f;          // 458: 00 00 C8 42
  r.skore_now = 0x01020304;  // 482: 04 03 02 01
  r.mspeed.high = 0x0102;    // 504: 02 01
  r.laston = {1999, 12, 31}; // 508: CF 07 0C 00 1F 00
  std::string b = encode_record(r);
  ASSERT_EQ(b.size(), RECORD_SIZE);
  EXPECT_EQ(b.substr(0, 4), std::string("Ann\0", 4));
  EXPECT_EQ(b.substr(364, 2), "\xFE\xFF");
  EXPECT_EQ(b.substr(458, 4), std::string("\x00\x00\xC8\x42", 4));
  EXPECT_EQ(b.substr(482, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(b.substr(504, 2), "\x02\x01");
  EXPECT_EQ(b.substr(508, 6), std::string("\xCF\x07\x0C\x00\x1F\x00", 6));

  tUserRecord back;
  ASSERT_TRUE(decode_record(b, back));
  EXPECT_EQ(encode_record(back), b);
}

// Every byte of the file record lands in a field and comes back in its
// place; only the strings' last bytes become terminators.
TEST(RecordCodec, EveryByteComesBack) {
  std::string b(RECORD_SIZE, '\0');
  for (size_t i = 0; i < RECORD_SIZE; ++i) b[i] = static_cast<char>(i * 7 + 1);
  tUserRecord r;
  ASSERT_TRUE(decode_record(b, r));
  std::string back = encode_record(r);
  for (size_t end : {35, 71, 107}) b[end] = '\0';
  EXPECT_EQ(back, b);
  EXPECT_EQ(r.plyrnum, static_cast<int16_t>((367 * 7 + 1) % 256 << 8 | (366 * 7 + 1) % 256));
}

TEST(RecordCodec, ShortInputAndUnterminatedStrings) {
  tUserRecord r;
  r.actions = 5;
  for (size_t len : {size_t{0}, size_t{1}, size_t{513}})
    EXPECT_FALSE(decode_record(std::string(len, 'x'), r));
  EXPECT_EQ(r.actions, 5);  // unchanged on failure

  std::string b(RECORD_SIZE, 'A');  // no terminator anywhere
  ASSERT_TRUE(decode_record(b, r));
  EXPECT_EQ(std::strlen(r.realname), 35u);
  EXPECT_EQ(std::strlen(r.sysopname), 35u);
  EXPECT_EQ(std::strlen(r.bbsname), 35u);
}

TEST_F(RecordTest, ReadAndSaveSlots) {
  tUserRecord r = make_player("A");
  EXPECT_EQ(readplyr(&r, 0), 0);  // no file yet
  EXPECT_EQ(saveplyr(&r, 3), 1);  // a new file: the record becomes the first
  EXPECT_EQ(read_file(USERS_FILE).size(), RECORD_SIZE);
  r.actions = 77;
  EXPECT_EQ(saveplyr(&r, 1), 1);
  EXPECT_EQ(read_file(USERS_FILE).size(), 2 * RECORD_SIZE);
  tUserRecord back;
  EXPECT_EQ(readplyr(&back, 1), 1);
  EXPECT_EQ(back.actions, 77);
  EXPECT_EQ(readplyr(&back, 2), 0);
  EXPECT_EQ(readplyr(&back, -1), 0);
  EXPECT_EQ(saveplyr(&back, -1), 0);
}

// A slot whose byte offset is past 2^31 (a 32-bit product would overflow)
// lands where it belongs: the file is sparse, so this costs no disk.
TEST_F(RecordTest, SlotPastTheThirtyTwoBitOffsetsIsWhereItBelongs) {
  write_players({make_player("A")});
  constexpr int kSlot = 4200000;  // byte 2,158,800,000
  tUserRecord r = make_player("Far");
  r.actions = 42;
  ASSERT_EQ(saveplyr(&r, kSlot), 1);
  struct stat st {};
  ASSERT_EQ(::stat(USERS_FILE, &st), 0);
  EXPECT_EQ(st.st_size, (static_cast<off_t>(kSlot) + 1) * static_cast<off_t>(RECORD_SIZE));
  tUserRecord back;
  ASSERT_EQ(readplyr(&back, kSlot), 1);
  EXPECT_STREQ(back.realname, "Far");
  EXPECT_EQ(back.actions, 42);
}

TEST_F(RecordTest, AppendFillsTheLastSlotThenRefusesAndLeavesTheFile) {
  std::vector<tUserRecord> all;
  for (int i = 0; i < MAX_PLAYERS - 1; ++i) all.push_back(make_player("P" + std::to_string(i)));
  write_players(all);
  tUserRecord last = make_player("Last");
  EXPECT_EQ(append_player(last), MAX_PLAYERS - 1);
  EXPECT_EQ(last.plyrnum, MAX_PLAYERS - 1);
  const std::string full = read_file(USERS_FILE);
  ASSERT_EQ(full.size(), MAX_PLAYERS * RECORD_SIZE);
  tUserRecord more = make_player("More");
  EXPECT_EQ(append_player(more), -1);
  EXPECT_TRUE(read_file(USERS_FILE) == full) << "users.dat changed";
}

TEST_F(RecordTest, PartialRecordIsNeverRead) {
  write_players({make_player("A")});
  write_file(USERS_FILE, read_file(USERS_FILE) + std::string(100, 'z'));
  tUserRecord r;
  EXPECT_EQ(readplyr(&r, 0), 1);
  EXPECT_EQ(readplyr(&r, 1), 0);
  EXPECT_EQ(count_records(), 1);
}

class FindCallerTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    today = dt{2026, 12, 22};
    write_file("text.dat", "0005 new~CR\n0401 board?\n0404 handle?\n");
  }
};

TEST_F(FindCallerTest, FirstCallerEverGetsSlotZero) {
  keys("My Board\rMe\r");
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(plyr.plyrnum, 0);
  EXPECT_EQ(plyrcnt, 1);
  std::string file = read_file(USERS_FILE);
  ASSERT_EQ(file.size(), RECORD_SIZE);
  tUserRecord r;
  ASSERT_TRUE(decode_record(file, r));
  EXPECT_STREQ(r.realname, "Test Caller");
  EXPECT_STREQ(r.bbsname, "My Board");
  EXPECT_STREQ(r.sysopname, "Me");
  EXPECT_FALSE(naming_unfinished(r));  // a named record holds its reserved fields as 0
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.funds, 100.0f);
  EXPECT_EQ(r.actions, 100);
  EXPECT_EQ(r.pacbell_installed, 1);
  EXPECT_EQ(r.mspeed.low, 1);
  EXPECT_EQ(r.laston.yr, 2026);
  EXPECT_EQ(r.laston.dy, 22);
}

// The caller's name may fill its 35 characters: the default board name
// "<name>s BBS" is cut to the field, which keeps its terminator.
TEST_F(FindCallerTest, DefaultBoardNameIsCutInsideItsField) {
  for (size_t len : {size_t{30}, size_t{34}, size_t{35}}) {
    SCOPED_TRACE(len);
    const std::string name(len, 'n');
    std::snprintf(od_control.user_name, sizeof od_control.user_name, "%s", name.c_str());
    plyr = tUserRecord{};
    new_user();
    EXPECT_EQ(std::string(plyr.bbsname), (name + "s BBS").substr(0, 35));
    EXPECT_EQ(std::string(plyr.realname), name);
    const std::string bytes = encode_record(plyr);
    EXPECT_EQ(bytes[72 + 35], '\0');  // the last byte of bbsname
    EXPECT_EQ(bytes[35], '\0');       // and of realname
  }
}

TEST_F(FindCallerTest, NameDifferingInCaseIsAnotherPlayer) {
  write_players({make_player("test caller"), make_player("TEST CALLER")});
  keys("\r\r");
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(plyr.plyrnum, 2);
  EXPECT_EQ(plyrcnt, 3);
  EXPECT_STREQ(plyr.bbsname, "Test Caller's BBS");  // the empty answer's default
  EXPECT_STREQ(plyr.sysopname, "Test Caller");
}

TEST_F(FindCallerTest, LaterOfTwoRecordsWithOneNameIsTheCaller) {
  tUserRecord a = make_player("Test Caller", "First");
  tUserRecord b = make_player("Test Caller", "Second");
  write_players({a, make_player("X"), b});
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(plyr.plyrnum, 2);
  EXPECT_STREQ(plyr.bbsname, "Second");
  EXPECT_EQ(plyrcnt, 3);
}

TEST_F(FindCallerTest, FullFileRefusesNewCallerButNotAKnownOne) {
  std::vector<tUserRecord> all;
  for (int i = 0; i < 255; ++i) all.push_back(make_player("P" + std::to_string(i)));
  write_players(all);
  std::string before = read_file(USERS_FILE);
  EXPECT_EQ(ReadOrAddCurrentUser(), 0);
  EXPECT_EQ(read_file(USERS_FILE), before);

  std::snprintf(od_control.user_name, sizeof od_control.user_name, "P254");
  EXPECT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(plyr.plyrnum, 254);
}

// The caller plays their own live record only: a deleted record with the
// same name is no one's, also when it was deleted after the pass was taken.
TEST_F(FindCallerTest, ADeletedRecordIsNeverTheCallers) {
  tUserRecord deleted = make_player("Test Caller", "Gone Board");
  deleted.status = STATUS_DELETED;
  write_players({make_player("Test Caller", "Live Board"), deleted});
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(plyr.plyrnum, 0);
  EXPECT_STREQ(plyr.bbsname, "Live Board");
  EXPECT_EQ(count_records(), 2) << "a record was appended";

  write_players({make_player("X"), make_player("Test Caller", "Old Board")});
  PlayerScan pass = scan_players();
  tUserRecord gone = pass.records[1];
  gone.status = STATUS_DELETED;  // the sysop's delete, after the pass
  ASSERT_EQ(saveplyr(&gone, 1), 1);
  unmark_slot();
  keys("New Board\rMe\r");
  ASSERT_EQ(ReadOrAddCurrentUser(std::move(pass)), 1);
  EXPECT_EQ(plyr.plyrnum, 2);
  EXPECT_STREQ(plyr.bbsname, "New Board");
}

// A caller already in the game on another node is refused, and the log
// names that node, wherever the caller's slot is.
TEST_F(FindCallerTest, ASecondNodeIsRefusedAndTheLogNamesTheFirst) {
  write_players({make_player("X"), make_player("Y"), make_player("Test Caller")});
  OnlineNode other(2, 7);
  EXPECT_EQ(ReadOrAddCurrentUser(), -1);
  EXPECT_NE(read_file("torval.log").find("caller 'Test Caller' refused: already in the game on node 7"),
            std::string::npos)
      << read_file("torval.log");
  EXPECT_EQ(count_records(), 3);
}

TEST_F(FindCallerTest, NewPlayerOverwritesStrayBytes) {
  write_players({make_player("A"), make_player("B"), make_player("C")});
  write_file(USERS_FILE, read_file(USERS_FILE) + std::string(100, 'z'));
  keys("\r\r");
  ASSERT_EQ(ReadOrAddCurrentUser(), 1);
  EXPECT_EQ(plyr.plyrnum, 3);
  std::string file = read_file(USERS_FILE);
  EXPECT_EQ(file.size(), 4 * RECORD_SIZE);
  tUserRecord r;
  ASSERT_TRUE(decode_record(std::string_view(file).substr(1542), r));
  EXPECT_STREQ(r.realname, "Test Caller");
}

// Two processes add players at once, many times over: every record lands
// in a slot of its own and the file holds them all.
TEST_F(RecordTest, ConcurrentAddsNeverShareASlot) {
  constexpr int kEach = 40;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  const char* who = child == 0 ? "child" : "parent";
  for (int i = 0; i < kEach; ++i) {
    tUserRecord r = make_player(std::string(who) + std::to_string(i));
    if (append_player(r) < 0) {
      if (child == 0) _exit(1);
      ADD_FAILURE() << "append failed";
    }
  }
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(count_records(), 2 * kEach);
  int children = 0, parents = 0;
  for (int slot = 0; slot < 2 * kEach; ++slot) {
    tUserRecord r;
    ASSERT_EQ(readplyr(&r, slot), 1);
    EXPECT_EQ(r.plyrnum, slot);
    (std::strncmp(r.realname, "child", 5) == 0 ? children : parents)++;
  }
  EXPECT_EQ(children, kEach);
  EXPECT_EQ(parents, kEach);
}

TEST_F(RecordTest, SlotMarksAreSeenByOtherProcessesOnly) {
  ASSERT_TRUE(mark_slot_in_use(4));
  EXPECT_FALSE(slot_in_use_elsewhere(4));  // our own mark
  EXPECT_FALSE(any_slot_in_use_elsewhere());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    unmark_slot();  // the child starts with the parent's descriptor; drop it
    char c = mark_slot_in_use(7) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_TRUE(slot_in_use_elsewhere(7));
  EXPECT_TRUE(any_slot_in_use_elsewhere());
  (void)!write(done[1], "x", 1);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(slot_in_use_elsewhere(7));  // gone with the process
  unmark_slot();
}

// Another process that holds a lock on users.dat's bytes [start, start +
// len) until it sees this process waiting for that lock (a blocked entry
// on the file in /proc/locks); then it runs `before_release` on its
// descriptor, writes a marker to a pipe and releases. A holder that sees
// nobody waiting within `timeout_ms` releases anyway and exits 1. The bound
// only ends a failing case: a passing one goes on as soon as it is seen
// waiting, so it may be long enough for a busy two-core machine.
class LockHolder {
 public:
  LockHolder(short type, off_t start, off_t len, std::function<void(int)> before_release, int timeout_ms = 20000) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(released_) != 0) ADD_FAILURE() << "pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(released_[0]);
      ::_exit(hold(type, start, len, before_release, timeout_ms, ready[1], released_[1]));
    }
    ::close(ready[1]);
    ::close(released_[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y') << "the holder could not take its lock";
    ::close(ready[0]);
  }
  ~LockHolder() { finish(); }

  // Whether the holder has released its lock by now (never waits).
  bool released() const {
    pollfd p{released_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  // Waits for the holder; 0 when it saw this process waiting for the lock.
  int finish() {
    if (pid_ > 0) {
      int st = 0;
      ::waitpid(pid_, &st, 0);
      code_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      pid_ = -1;
      ::close(released_[0]);
    }
    return code_;
  }

 private:
  static int hold(short type, off_t start, off_t len, const std::function<void(int)>& before_release,
                  int timeout_ms, int ready, int released) {
    int fd = ::open(USERS_FILE, O_RDWR);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    struct stat st {};
    bool ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 && ::fstat(fd, &st) == 0;
    if (::write(ready, ok ? "y" : "n", 1) != 1 || !ok) return 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool seen = false;
    while (!(seen = lock_waited_for(st.st_ino)) && std::chrono::steady_clock::now() < deadline) ::usleep(1000);
    if (seen && before_release) before_release(fd);
    if (::write(released, "r", 1) != 1) return 2;
    ::close(fd);  // the lock goes with the descriptor
    return seen ? 0 : 1;
  }

  pid_t pid_ = -1;
  int released_[2] = {-1, -1};
  int code_ = -1;
};

// Each record access waits for the lock that another node holds, and goes
// on only once it is released: a read never sees a record half written, a
// write never lands under a reader, and packing never copies a record that
// is being written.
TEST_F(RecordTest, AccessesWaitForAnotherProcesssLock) {
  struct Case {
    const char* name;
    short held;  // the other process's lock on record 1
    std::function<void()> op;
    std::function<void()> check;
  };
  // What the holder writes into record 1 just before it lets go.
  static const auto rewrite_slot_1 = [](int fd) {
    tUserRecord r = make_player("Written While Locked");
    r.plyrnum = 1;
    std::string b = encode_record(r);
    if (::pwrite(fd, b.data(), b.size(), RECORD_SIZE) != static_cast<ssize_t>(b.size())) ::_exit(2);
  };
  const Case cases[] = {
      {"readplyr waits for a write lock", F_WRLCK,
       [] {
         tUserRecord r;
         ASSERT_EQ(readplyr(&r, 1), 1);
         EXPECT_STREQ(r.realname, "Written While Locked");
       },
       [] {}},
      {"saveplyr waits for a read lock", F_RDLCK,
       [] {
         tUserRecord r = make_player("Saved");
         ASSERT_EQ(saveplyr(&r, 1), 1);
       },
       [] {
         tUserRecord r;
         ASSERT_EQ(readplyr(&r, 1), 1);
         EXPECT_STREQ(r.realname, "Saved");
       }},
      {"packing waits for a write lock", F_WRLCK, [] { pack_plyr(); },
       [] {
         tUserRecord r;
         ASSERT_EQ(readplyr(&r, 1), 1);
         EXPECT_STREQ(r.realname, "Written While Locked");
         EXPECT_EQ(count_records(), 3);
       }},
      // A pack excludes a scan's read lock too, and so another pack.
      {"packing waits for a read lock", F_RDLCK, [] { pack_plyr(); }, [] { EXPECT_EQ(count_records(), 3); }},
  };
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see a waiting process in";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_players({make_player("A"), make_player("B"), make_player("C")});
    LockHolder holder(c.held, RECORD_SIZE, RECORD_SIZE, c.held == F_WRLCK ? std::function<void(int)>(rewrite_slot_1) : nullptr);
    c.op();
    EXPECT_TRUE(holder.released()) << "returned while the other process held its lock";
    EXPECT_EQ(holder.finish(), 0) << "the other process never saw this one wait";
    c.check();
  }
}

}  // namespace
