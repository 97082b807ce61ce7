// Saves that merge: a copy's changes laid onto what another process wrote
// to the slot meanwhile, and appends that leave nothing half written.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "world/globals.h"
#include "support/harness.h"
#include "records/nodemarks.h"
#include "records/usersfile.h"

namespace {

struct MergeCase {
  const char* name;
  std::function<void(tUserRecord&)> base;    // the slot as the copy read it
  std::function<void(tUserRecord&)> mine;    // the copy's own change
  std::function<void(tUserRecord&)> theirs;  // another process's change on disk
  std::function<void(const tUserRecord&)> check;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeFields : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeFields, KeepBothChanges) {
  const MergeCase& c = GetParam();
  tUserRecord base = make_player("Ann", "Ann Board", "Ann");
  c.base(base);
  tUserRecord mine = base, disk = base;
  c.mine(mine);
  c.theirs(disk);
  tUserRecord out;
  ASSERT_TRUE(decode_record(merge_record(encode_record(base), encode_record(mine), encode_record(disk)), out));
  c.check(out);
}

auto none = [](tUserRecord&) {};

INSTANTIATE_TEST_SUITE_P(
    Types, MergeFields,
    ::testing::Values(
        MergeCase{"AmountsMoveByBothChanges", none,
                  [](tUserRecord& r) {
                    r.funds -= 30.0f;  // bought something
                    r.actions -= 2;
                    r.education[1] += 1.5f;
                    r.skore_now += 7;
                  },
                  [](tUserRecord& r) {
                    r.funds += 1000.0f;  // the sysop's editor
                    r.actions = 500;
                    r.skore_now += 3;
                  },
                  [](const tUserRecord& r) {
                    EXPECT_FLOAT_EQ(r.funds, 1070.0f);
                    EXPECT_EQ(r.actions, 498);
                    EXPECT_FLOAT_EQ(r.education[1], 1.5f);
                    EXPECT_EQ(r.skore_now, 10u);
                  }},
        MergeCase{"SixteenBitAmountsWrapAsTheGamesSumsDo",
                  [](tUserRecord& r) { r.actions = 32760; },
                  [](tUserRecord& r) { r.actions = -32766; },  // +10, wrapped
                  [](tUserRecord& r) { r.actions = 32765; },
                  [](const tUserRecord& r) { EXPECT_EQ(r.actions, -32761); }},
        MergeCase{"CountsStopAtZero",
                  [](tUserRecord& r) {
                    r.users_f = 60;
                    r.mspeed.high = 4;
                    r.security = 2;
                  },
                  [](tUserRecord& r) {
                    r.users_f = 10;  // a hack took 50
                    r.mspeed.high = 0;  // a burglary took them all
                    r.security = 1;
                  },
                  [](tUserRecord& r) {
                    r.users_f = 30;  // the board lost 30 meanwhile
                    r.mspeed.high = 1;
                    r.security = 5;
                  },
                  [](const tUserRecord& r) {
                    EXPECT_EQ(r.users_f, 0);
                    EXPECT_EQ(r.mspeed.high, 0);
                    EXPECT_EQ(r.mspeed.low, 1);
                    EXPECT_EQ(r.security, 4);
                  }},
        MergeCase{"TheScoreNeverGoesBelowZero",
                  [](tUserRecord& r) { r.skore_now = 10; },
                  [](tUserRecord& r) { r.skore_now = 0; },
                  [](tUserRecord& r) { r.skore_now = 4; },
                  [](const tUserRecord& r) { EXPECT_EQ(r.skore_now, 0u); }},
        MergeCase{"ChoicesTakeTheCopysValueAndUntouchedFieldsTheDisks", [](tUserRecord& r) { r.cpu = 2; },
                  [](tUserRecord& r) {
                    set_record_string(r.bbsname, "Annex");
                    r.cpu = 3;
                    r.laston = dt{2026, 12, 22};
                  },
                  [](tUserRecord& r) {
                    set_record_string(r.sysopname, "Queen");
                    r.cpu = 0;  // burgled
                    r.hd_size = 0;
                    r.status = STATUS_DELETED;
                    r.laston = dt{2026, 1, 31};
                  },
                  [](const tUserRecord& r) {
                    EXPECT_STREQ(r.bbsname, "Annex");
                    EXPECT_STREQ(r.sysopname, "Queen");
                    EXPECT_EQ(r.cpu, 3);
                    EXPECT_EQ(r.status, STATUS_DELETED);
                    EXPECT_EQ(r.laston.yr, 2026);  // a date goes whole, never mixed
                    EXPECT_EQ(r.laston.mn, 12);
                    EXPECT_EQ(r.laston.dy, 22);
                  }},
        MergeCase{"AChangeNobodyElseMadeIsTheCopysValueExactly",
                  [](tUserRecord& r) { r.funds = 0.1f; },
                  [](tUserRecord& r) { r.funds = 100.3f; },
                  none,
                  [](const tUserRecord& r) { EXPECT_EQ(r.funds, 100.3f); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every count stops at 0 when this copy's change is laid onto the disk's:
// read 60, this copy 10 (50 taken), the disk 30 meanwhile: 0, never -20.
TEST(MergeCounts, EveryCountFieldStopsAtZero) {
  const std::pair<const char*, size_t> counts[] = {
      {"users_p", 2},   {"users_f", 2},  {"msgs_waiting", 2},      {"insurance", 2},
      {"employees", 2}, {"security", 2}, {"pacbell_ordered", 2},   {"pacbell_installed", 2},
      {"pacbell_broke", 2}, {"mspeed", 2}, {"fundsx", 4},          {"skore_now", 4},
  };
  const std::string zero = encode_record(make_player("Ann"));
  for (const auto& [name, width] : counts) {
    SCOPED_TRACE(name);
    const RecordField* field = nullptr;
    for (const RecordField& f : record_fields())
      if (std::string(f.name) == name) field = &f;
    ASSERT_NE(field, nullptr);
    // Each element of the field (little-endian) set to `v`.
    auto with = [&, width = width](char v) {
      std::string r = zero;
      for (size_t at = field->offset; at < field->offset + field->size; at += width) {
        std::memset(&r[at], 0, width);
        r[at] = v;
      }
      return r;
    };
    std::string out = merge_record(with(60), with(10), with(30));
    EXPECT_EQ(out.substr(field->offset, field->size), std::string(field->size, '\0'));
  }
}

class SaveMerge : public GameTest {};

// A record taken from a pass is a copy like any read: saved after another
// process changed its slot, it keeps both changes.
TEST_F(SaveMerge, ARecordFromAPassKeepsAnotherProcesssChange) {
  write_players({make_player("Ann"), make_player("Bob")});
  PlayerScan pass = scan_players();
  pid_t other = ::fork();
  if (other == 0) {
    tUserRecord bob;
    bool ok = readplyr(&bob, 1) == 1;
    bob.cpu = 4;
    ::_exit(ok && saveplyr(&bob, 1) == 1 ? 0 : 1);
  }
  ASSERT_EQ(exit_code_of(other), 0);
  tUserRecord bob = pass.records[1];
  bob.funds -= 40.0f;
  ASSERT_EQ(saveplyr(&bob, 1), 1);
  tUserRecord now;
  ASSERT_EQ(readplyr(&now, 1), 1);
  EXPECT_EQ(now.cpu, 4);
  EXPECT_FLOAT_EQ(now.funds, 60.0f);
}

// Two copies of one record, as a victim's game and a thief's: each save
// writes only its own change and brings the other's into the copy.
TEST_F(SaveMerge, TwoCopiesOfOneSlotKeepBothChanges) {
  tUserRecord ann = make_player("Ann");
  ann.cpu = 5;
  write_players({make_player("Bob"), ann});
  tUserRecord victim, thief;
  ASSERT_EQ(readplyr(&victim, 1), 1);
  ASSERT_EQ(readplyr(&thief, 1), 1);
  thief.cpu = 0;
  ASSERT_EQ(saveplyr(&thief, 1), 1);
  victim.funds -= 40.0f;
  set_record_string(victim.bbsname, "Annex");
  ASSERT_EQ(saveplyr(&victim, 1), 1);
  EXPECT_EQ(victim.cpu, 0) << "the copy catches up with the disk";
  tUserRecord now;
  ASSERT_EQ(readplyr(&now, 1), 1);
  EXPECT_EQ(now.cpu, 0);
  EXPECT_FLOAT_EQ(now.funds, 60.0f);
  EXPECT_STREQ(now.bbsname, "Annex");
  // A copy read from another slot is no base for this one: written whole.
  tUserRecord bob;
  ASSERT_EQ(readplyr(&bob, 0), 1);
  ASSERT_EQ(saveplyr(&bob, 1), 1);
  ASSERT_EQ(readplyr(&now, 1), 1);
  EXPECT_STREQ(now.realname, "Bob");
}

TEST_F(SaveMerge, StartUpCreditingWritesOnlyTheMoneyItMoved) {
  tUserRecord ann = make_player("Ann");
  ann.fundsx = 250;
  write_players({ann});
  tUserRecord online;
  ASSERT_EQ(readplyr(&online, 0), 1);
  PlayerUpdate credited = update_players([](tUserRecord& r) {
    if (!r.fundsx) return false;
    r.funds += static_cast<float>(r.fundsx);
    r.fundsx = 0;
    return true;
  });
  ASSERT_EQ(credited.written, 1);
  online.actions -= 5;
  ASSERT_EQ(saveplyr(&online, 0), 1);
  tUserRecord now;
  ASSERT_EQ(readplyr(&now, 0), 1);
  EXPECT_FLOAT_EQ(now.funds, 350.0f);
  EXPECT_EQ(now.fundsx, 0u);
  EXPECT_EQ(now.actions, 95);
}

// A full disk while a new player is appended: nothing of the record stays,
// and stray bytes after the last record are as they were.
TEST_F(SaveMerge, AnAppendThatFailsLeavesTheFileAsItWas) {
  write_players({make_player("Ann"), make_player("Bob")});
  write_file(USERS_FILE, read_file(USERS_FILE) + std::string(100, 'x'));
  const std::string before = read_file(USERS_FILE);
  ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = before.size() + 200;  // room for part of a record only
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  tUserRecord cy = make_player("Cy");
  int slot = append_player(cy);
  int err = record_errno();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(read_file(USERS_FILE), before);
  EXPECT_EQ(append_player(cy), 2);
  EXPECT_EQ(read_file(USERS_FILE).size(), 3 * RECORD_SIZE);
}

// A new player's slot is marked before the append lock goes; when the mark
// cannot be taken the append fails whole, as a failed write does.
TEST_F(SaveMerge, AnAppendWhoseSlotCannotBeMarkedLeavesTheFileAsItWas) {
  for (bool lock_file_is_a_folder : {true, false}) {
    SCOPED_TRACE(lock_file_is_a_folder ? "users.lck a folder" : "the slot marked by another process");
    write_players({make_player("Ann"), make_player("Bob")});
    const std::string before = read_file(USERS_FILE);
    std::unique_ptr<OnlineNode> other;
    if (lock_file_is_a_folder) ASSERT_EQ(::mkdir("users.lck", 0755), 0);
    else other = std::make_unique<OnlineNode>(2);
    tUserRecord cy = make_player("Cy");
    EXPECT_EQ(append_player(cy, 1), -1);
    EXPECT_EQ(read_file(USERS_FILE), before);
    other.reset();
    ::rmdir("users.lck");
    unmark_slot();
  }
}

}  // namespace

namespace {

// Packing renames a new users.dat over the old one while it holds the whole
// file's lock. A node that was waiting for that lock must write into the
// new file, not into the old one that no name leads to any more.
TEST_F(SaveMerge, ASaveThatWaitedForAPackLandsInTheNewFile) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the waiting save in";
  write_players({make_player("Ann"), make_player("Bob")});
  int packer = ::open(USERS_FILE, O_RDWR);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(packer, F_OFD_SETLKW, &whole), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(packer);  // the lock belongs to the description: only the parent's may hold it
    tUserRecord bob = make_player("Bob");
    bob.plyrnum = 1;
    bob.funds = 777.0f;
    if (::write(ready[1], "x", 1) != 1) ::_exit(2);
    ::_exit(saveplyr(&bob, 1) == 1 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // The child waits for the lock before the rename, so that its save has
  // to find the new file after the wait (a blocked entry in /proc/locks).
  struct stat held {};
  ASSERT_EQ(::fstat(packer, &held), 0);
  bool waiting = false;
  for (int tries = 0; tries < 20000 && !(waiting = lock_waited_for(held.st_ino)); ++tries) ::usleep(1000);
  EXPECT_TRUE(waiting) << "the child never waited for the lock";
  std::string packed = read_file(USERS_FILE);
  write_file("users.out", packed);
  ASSERT_EQ(::rename("users.out", USERS_FILE), 0);
  ::close(packer);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  tUserRecord now;
  ASSERT_EQ(readplyr(&now, 1), 1);
  EXPECT_FLOAT_EQ(now.funds, 777.0f);
}

}  // namespace
