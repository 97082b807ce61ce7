// The one-pass scan of the players file and every walk built on it: each
// gives what a walk of readplyr calls, slot by slot, gives on the same file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/od.h"
#include "sysop/bulletin.h"
#include "world/globals.h"
#include "game/leave.h"
#include "players/players.h"
#include "players/ranking.h"
#include "game/startup.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// A bulletin without its day's line, which a test that runs past midnight
// would see change.
std::string undated(std::string b) {
  size_t at = b.find("Best score first, as of ");
  if (at == std::string::npos) return b;
  size_t end = b.find("\r\n\r\n", at) + 4;
  // In the .ans, the line's colour goes with it.
  if (at >= 7 && b.compare(at - 7, 7, "\x1b[0;32m") == 0) at -= 7;
  b.erase(at, end - at);
  return b;
}

// Players with scores that tie often, some money waiting, boards to search.
std::string players_bytes(int n) {
  std::string bytes;
  for (int k = 0; k < n; ++k) {
    tUserRecord r = make_player("P" + std::to_string(k), "Board " + std::to_string(k));
    r.plyrnum = static_cast<int16_t>(k);
    r.skore_now = static_cast<uint32_t>((k * 37) % 11);
    if (k % 5 == 0) r.fundsx = static_cast<uint32_t>(10 * k + 1);
    bytes += encode_record(r);
  }
  return bytes;
}

std::string with_record(std::string bytes, int slot, const std::function<void(tUserRecord&)>& change) {
  tUserRecord r;
  decode_record(std::string_view(bytes).substr(slot * RECORD_SIZE, RECORD_SIZE), r);
  change(r);
  bytes.replace(slot * RECORD_SIZE, RECORD_SIZE, encode_record(r));
  return bytes;
}

struct FileCase {
  const char* name;
  bool exists;
  std::string bytes;
};

std::vector<FileCase> file_cases() {
  std::string deleted = players_bytes(6);
  for (int slot : {1, 4}) deleted = with_record(deleted, slot, [](tUserRecord& r) { r.status = STATUS_DELETED; });
  // Numbers that point at no record or at another one, and a name that
  // fills its array without a terminator.
  std::string damaged = players_bytes(5);
  damaged = with_record(damaged, 1, [](tUserRecord& r) { r.plyrnum = 9; });
  damaged = with_record(damaged, 2, [](tUserRecord& r) { r.plyrnum = -1; });
  damaged = with_record(damaged, 3, [](tUserRecord& r) { r.plyrnum = 0; });
  damaged.replace(4 * RECORD_SIZE + 72, 36, std::string(36, 'x'));
  return {
      {"missing", false, ""},
      {"empty", true, ""},
      {"one", true, players_bytes(1)},
      {"254", true, players_bytes(254)},
      {"255", true, players_bytes(255)},
      {"partial", true, players_bytes(3) + std::string(100, '\x55')},
      {"deleted", true, deleted},
      {"damaged", true, damaged},
  };
}

// What reading record by record gives: slot 0 on, until a read fails.
std::vector<tUserRecord> walk() {
  std::vector<tUserRecord> out;
  tUserRecord r;
  for (int slot = 0; slot < MAX_PLAYERS && readplyr(&r, slot); ++slot) out.push_back(r);
  return out;
}

std::string bytes_of(const std::vector<tUserRecord>& recs) {
  std::string b;
  for (const tUserRecord& r : recs) b += encode_record(r);
  return b;
}

class ScanTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0894", " |BN"}, {"0902", " ~I2 |BN"}});
  }
  void load(const FileCase& c) {
    std::remove(USERS_FILE);
    if (c.exists) write_file(USERS_FILE, c.bytes);
    reset_globals();
    for (tUserIdx& e : UsersIdx) e = {-1, 0};
  }
  // The names after `marker` in the output, in order.
  std::vector<std::string> rows(const std::string& marker) const {
    std::vector<std::string> out;
    std::string o = output();
    for (size_t at = 0; (at = o.find(marker, at)) != std::string::npos;) {
      at += marker.size();
      out.push_back(o.substr(at, o.find('<', at) - at));
    }
    return out;
  }
};

TEST_F(ScanTest, EveryWalkGivesWhatRecordByRecordReadsGive) {
  for (const FileCase& c : file_cases()) {
    SCOPED_TRACE(c.name);
    load(c);
    const std::vector<tUserRecord> before = walk();
    const int n = static_cast<int>(before.size());

    EXPECT_EQ(bytes_of(scan_players().records), bytes_of(before));
    EXPECT_EQ(read_file(USERS_FILE), c.bytes) << "a scan writes nothing";

    // Crediting: exactly the records with money waiting change, as a
    // readplyr/saveplyr walk changes them; the rest keep their bytes.
    std::string credited = c.bytes;
    for (int k = 0; k < n; ++k) {
      if (before[k].fundsx == 0) continue;
      tUserRecord r = before[k];
      r.funds = r.funds + static_cast<float>(r.fundsx);
      r.fundsx = 0;
      credited.replace(k * RECORD_SIZE, RECORD_SIZE, encode_record(r));
    }
    credit_waiting_money();
    EXPECT_EQ(plyrcnt, n);
    EXPECT_EQ(read_file(USERS_FILE), credited);
    if (!c.exists) {
      EXPECT_EQ(access(USERS_FILE, F_OK), -1) << "crediting creates no file";
    }
    const std::vector<tUserRecord> now = walk();

    // Finding the caller: the last record of the name, and the count.
    if (n > 0) {
      std::snprintf(od_control.user_name, sizeof od_control.user_name, "%s", now[n / 2].realname);
      ASSERT_EQ(ReadOrAddCurrentUser(), 1);
      EXPECT_EQ(encode_record(plyr), encode_record(now[n / 2]));
      EXPECT_EQ(plyrcnt, n);
      EXPECT_EQ(encode_record(othr), encode_record(now.back()));
    } else {
      plyrcnt = 0;
    }

    // The ranking: the exchange order over the records as read, after
    // sort_users has written the caller (into a missing file, too).
    if (n > 0) plyr = now[n / 2];
    sort_users();
    const std::vector<tUserRecord> ranked = walk();
    const int m = static_cast<int>(ranked.size());
    // A deleted record is no player: it is not ranked.
    std::vector<tUserIdx> expected;
    for (const tUserRecord& r : ranked)
      if (r.status != STATUS_DELETED) expected.push_back({static_cast<int32_t>(r.skore_now), r.plyrnum});
    const int live = static_cast<int>(expected.size());
    for (int p = 0; p + 1 < live; ++p)
      for (int q = p + 1; q < live; ++q)
        if (expected[q].skore > expected[p].skore) std::swap(expected[p], expected[q]);
    for (int i = 0; i < live; ++i) {
      EXPECT_EQ(UsersIdx[i].skore, expected[i].skore) << i;
      EXPECT_EQ(UsersIdx[i].recno, expected[i].recno) << i;
    }
    if (live < 255) {
      EXPECT_EQ(UsersIdx[live].skore, -1);
    }
    if (m > 0) {
      EXPECT_EQ(encode_record(othr), encode_record(ranked.back()));
    }

    // The board list and the top ten: each row is the record of its ranked
    // slot, read as readplyr reads it (othr unchanged where none is).
    // The list ranks afresh, which leaves othr on the last record.
    const tUserRecord list_start = m > 0 ? ranked.back() : othr;
    auto expected_rows = [&](int limit) {
      std::vector<std::string> out;
      tUserRecord shown = list_start;
      for (int i = 0; i < limit; ++i) {
        tUserRecord r;
        if (readplyr(&r, UsersIdx[i].recno)) shown = r;
        out.push_back(shown.bbsname);
      }
      return out;
    };
    clear_output();
    bbslist();
    EXPECT_EQ(rows("<0894> "), expected_rows(std::min<int>({plyrcnt, 255, live})));

    clear_output();
    topten();
    std::vector<std::string> top;
    for (std::string row : rows("<0902> ")) top.push_back(row.erase(0, row.find_first_not_of(' ')));
    std::vector<std::string> want;  // "place board"; an unreadable record keeps its place
    for (int i = 0; i < std::min<int>({plyrcnt, 10, live}); ++i) {
      tUserRecord r;
      if (readplyr(&r, UsersIdx[i].recno)) want.push_back(std::to_string(i + 1) + " " + r.bbsname);
    }
    EXPECT_EQ(top, want);

    // The bulletins rank the same records.
    std::string error;
    ASSERT_TRUE(write_bulletins(error)) << error;
    EXPECT_EQ(undated(read_file("scores.asc")), bulletin_text(walk(), false, bulletin_bbs_name()));
  }
}

TEST_F(ScanTest, RecordsPastTheLastPossibleSlotAreNotRead) {
  write_file(USERS_FILE, players_bytes(MAX_PLAYERS) + players_bytes(2));
  EXPECT_EQ(scan_players().count(), MAX_PLAYERS);
}

// Keys as a script, with `hook` run before the key numbered `at` (from 1)
// goes to the kit: something another node does while the caller types.
class HookedConnection : public ScriptedConnection {
 public:
  HookedConnection(std::string keys, int at, std::function<void()> hook)
      : ScriptedConnection(std::move(keys)), at_(at), hook_(std::move(hook)) {}
  Status receive(std::string& out, int timeout_ms) override {
    if (++calls_ == at_) hook_();
    return ScriptedConnection::receive(out, timeout_ms);
  }

 private:
  int calls_ = 0, at_;
  std::function<void()> hook_;
};

TEST_F(ScanTest, SearchLooksAtEachAnswerInAFreshPass) {
  write_file(USERS_FILE, players_bytes(3));
  plyr = walk()[0];
  plyrcnt = 3;
  // No board holds "zed"; while the second answer is typed, another node
  // renames board 1, and that answer finds it.
  auto conn = std::make_unique<HookedConnection>("zed\rzed\rY", 5, [] {
    tUserRecord r;
    ASSERT_EQ(readplyr(&r, 1), 1);
    set_record_string(r.bbsname, "Zed's Place");
    ASSERT_EQ(saveplyr(&r, 1), 1);
  });
  out_ = conn->output();
  out_mark_ = 0;
  od_attach(std::move(conn));
  EXPECT_EQ(findBBS(), 1);
  EXPECT_EQ(othr.plyrnum, 1);
  EXPECT_STREQ(othr.bbsname, "Zed's Place");
}

// Leaving writes the bulletins from the top ten's pass, at once: a write
// by another node while the caller reads the list is not in them, and the
// exit hook reads the file for no second pair.
TEST_F(ScanTest, LeavingWritesTheBulletinsFromTheTopTensPass) {
  write_file(USERS_FILE, players_bytes(4));
  plyr = walk()[1];
  plyr.skore_now = 99;  // the caller's last moves, saved as the caller leaves
  plyrcnt = 4;
  plyr_loaded = true;
  od_control.od_before_exit = save_on_exit;
  std::vector<tUserRecord> at_the_list;
  auto conn = std::make_unique<HookedConnection>("Y  ", 3, [&] {
    at_the_list = walk();
    tUserRecord r;
    ASSERT_EQ(readplyr(&r, 0), 1);
    r.skore_now = 500;
    ASSERT_EQ(saveplyr(&r, 0), 1);
  });
  out_ = conn->output();
  out_mark_ = 0;
  od_attach(std::move(conn));
  EXPECT_EQ(run_until_exit([] { q2bbs(); }), 0);
  ASSERT_EQ(at_the_list.size(), 4u);
  EXPECT_EQ(at_the_list[1].skore_now, 99u);
  EXPECT_EQ(undated(read_file("scores.asc")), bulletin_text(at_the_list, false, bulletin_bbs_name()));
  EXPECT_EQ(undated(read_file("scores.ans")), bulletin_text(at_the_list, true, bulletin_bbs_name()));
}

// --------------------------------------------------- beside another process

// A record whose every field says which generation wrote it.
tUserRecord generation(int slot, int g) {
  tUserRecord r;
  set_record_string(r.realname, "Gen " + std::to_string(g));
  std::memset(r.reserved_char, 'a' + g % 26, sizeof r.reserved_char);
  r.plyrnum = static_cast<int16_t>(slot);
  r.actions = r.users_p = r.users_f = r.security = static_cast<int16_t>(g);
  r.funds = static_cast<float>(g);
  r.skore_now = r.skore_before = static_cast<uint32_t>(g);
  for (uint32_t& v : r.reserved_long) v = static_cast<uint32_t>(g);
  r.laston = {static_cast<int16_t>(g), 1, 1};
  return r;
}

bool whole(const tUserRecord& r, int slot) {
  return encode_record(r) == encode_record(generation(slot, static_cast<int>(r.skore_now)));
}

constexpr int kSlots = 16;  // records that cross page boundaries among them
constexpr int kGenerations = 400;

// One record written as every writer of the file writes one: its own
// open, an exclusive lock of the record's bytes, then the bytes, here in
// two writes (a short write is finished by another), so that a reader
// that ignores the lock would see the halves of two generations.
bool write_locked(int slot, const tUserRecord& r) {
  int fd = open(USERS_FILE, O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(slot) * RECORD_SIZE;
  fl.l_len = RECORD_SIZE;
  std::string bytes = encode_record(r);
  constexpr size_t half = RECORD_SIZE / 2;
  bool ok = fcntl(fd, F_OFD_SETLKW, &fl) == 0 &&
            pwrite(fd, bytes.data(), half, fl.l_start) == static_cast<ssize_t>(half) &&
            pwrite(fd, bytes.data() + half, half, fl.l_start + half) == static_cast<ssize_t>(half);
  return close(fd) == 0 && ok;
}

// Another node writing every record, generation after generation.
[[noreturn]] void write_generations(int go) {
  char c;
  if (read(go, &c, 1) != 1) _exit(2);
  for (int g = 1; g <= kGenerations; ++g)
    for (int slot = 0; slot < kSlots; ++slot)
      if (!write_locked(slot, generation(slot, g))) _exit(1);
  _exit(0);
}

class ScanBesideWriterTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    std::string bytes;
    for (int slot = 0; slot < kSlots; ++slot) bytes += encode_record(generation(slot, 0));
    write_file(USERS_FILE, bytes);
    ASSERT_EQ(pipe(go_), 0);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) write_generations(go_[0]);
    ASSERT_EQ(write(go_[1], "g", 1), 1);
  }
  // True once the writer has ended (and it ended well).
  bool writer_done() {
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) != child_) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    child_ = -1;
    return true;
  }
  void TearDown() override {
    if (child_ > 0) waitpid(child_, nullptr, 0);
    close(go_[0]);
    close(go_[1]);
    GameTest::TearDown();
  }
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
};

TEST_F(ScanBesideWriterTest, AScanNeverSeesATornRecord) {
  int passes = 0;
  bool done = false;
  while (!done) {
    done = writer_done();
    PlayerScan pass = scan_players();
    ASSERT_EQ(pass.count(), kSlots);
    for (int slot = 0; slot < kSlots; ++slot)
      ASSERT_TRUE(whole(pass.records[slot], slot)) << "pass " << passes << " slot " << slot;
    ++passes;
  }
  EXPECT_EQ(scan_players().records[kSlots - 1].skore_now, static_cast<uint32_t>(kGenerations));
}

TEST_F(ScanBesideWriterTest, AnUpdateNeverWritesBackWhatAnotherNodeReplaced) {
  bool done = false;
  while (!done) {
    done = writer_done();
    // Rewrites every record as it read it: held under the lock, that can
    // never put back a generation the writer has replaced meanwhile.
    PlayerUpdate u = update_players([](tUserRecord&) { return true; });
    ASSERT_EQ(u.pass.count(), kSlots);
    EXPECT_EQ(u.failed, 0);
    for (int slot = 0; slot < kSlots; ++slot) ASSERT_TRUE(whole(u.pass.records[slot], slot)) << slot;
  }
  for (const tUserRecord& r : walk()) EXPECT_EQ(r.skore_now, static_cast<uint32_t>(kGenerations)) << r.plyrnum;
}

}  // namespace
