// The sysop's tools: --init, --maintenance and --new-game, on a temporary
// game folder; a node online is a real process holding its mark.
#include "sysop/admin.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "door/cmdline.h"
#include "support/harness.h"
#include "records/nodemarks.h"
#include "records/usersfile.h"
#include "sysop/recipes.h"
#include "sysop/sysop.h"

namespace fs = std::filesystem;

namespace {

class AdminTest : public GameTest {
 protected:
  void TearDown() override {
    pack_ops = {::rename, ::fsync};
    purge_seam = nullptr;
    GameTest::TearDown();
  }
  std::ostringstream out, err;
};

// A visit on another node, as a forked process that goes through what a
// node's start-up does with a known player's slot: marks it, reads the
// record, and once told to go on, saves it with `change` made and leaves.
// It reports on a pipe whether its read found the record ('r') or not
// ('n'), or that the slot was marked by someone else ('m').
class NodeVisit {
 public:
  NodeVisit(int slot, void (*change)(tUserRecord&)) {
    int report[2], go[2];
    if (::pipe(report) != 0 || ::pipe(go) != 0) ADD_FAILURE() << "pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      // A lock belongs to an open file description, which a child shares:
      // the parent's locked descriptors must not stay open here too.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != report[1] && fd != go[0]) ::close(fd);
      char say = 'm';
      tUserRecord r;
      bool marked = mark_slot_in_use(slot, 2);
      bool got = marked && readplyr(&r, slot) == 1;
      if (marked) say = got ? 'r' : 'n';
      if (::write(report[1], &say, 1) != 1) ::_exit(2);
      char c;
      if (::read(go[0], &c, 1) < 0) ::_exit(2);
      if (got) {
        change(r);
        if (saveplyr(&r, slot) != 1) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    report_ = report[0];
    go_ = go[1];
  }
  ~NodeVisit() { finish(); }

  // Waits until the visit has reported, or is seen waiting for a lock on
  // users.dat; false when neither happens within 20 s.
  bool reported_or_waiting() {
    struct stat st {};
    for (int tries = 0; tries < 20000; ++tries) {
      pollfd p{report_, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1) return true;
      if (::stat(USERS_FILE, &st) == 0 && lock_waited_for(st.st_ino)) return true;
      ::usleep(1000);
    }
    return false;
  }
  // Lets the visit go on to its save and waits for it; its report.
  char finish() {
    if (pid_ <= 0) return said_;
    if (::write(go_, "g", 1) != 1) ADD_FAILURE() << "the visit is gone";
    if (::read(report_, &said_, 1) != 1) said_ = '?';
    int st = 0;
    ::waitpid(pid_, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the visit failed";
    ::close(report_);
    ::close(go_);
    pid_ = -1;
    return said_;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1, go_ = -1;
  char said_ = '?';
};

bool exists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

const dt kToday{2026, 3, 10};
// 2026-03-10 12:34:56 in this machine's time zone.
const std::time_t kNow = local_time(2026, 3, 10, 12, 34, 56);

// A player whose last day of play is `days` before kToday.
tUserRecord idle_for(const std::string& name, int days) {
  using namespace std::chrono;
  tUserRecord r = make_player(name);
  year_month_day d{sys_days(year_month_day{year{2026}, month{3}, day{10}}) - std::chrono::days{days}};
  r.laston = dt{static_cast<int16_t>(int(d.year())), static_cast<int16_t>(unsigned(d.month())),
                static_cast<int16_t>(unsigned(d.day()))};
  return r;
}

std::vector<std::string> realnames() {
  std::vector<std::string> names;
  tUserRecord r;
  for (int s = 0; readplyr(&r, s); ++s) {
    EXPECT_EQ(r.plyrnum, s);
    names.push_back(r.realname);
  }
  return names;
}

// ------------------------------------------------------------------ init

GameFiles source_files() { return {std::string(TORVAL_SOURCE_DIR) + "/data", "SYSOP.md"}; }

TEST_F(AdminTest, InitLaysOutAnEmptyFolderWithEveryShippedFileAndACommentedConfig) {
  ASSERT_EQ(run_init("game", source_files(), "/opt/torval", out, err), 0) << err.str();
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat", "mainmenu.ans",
                        "mainmenu.asc", "torval.doc", "examples/apd.dat", "examples/cpu.dat"})
    EXPECT_EQ(read_file(std::string("game/") + f), read_file(std::string(TORVAL_SOURCE_DIR) + "/data/" + f)) << f;
  EXPECT_FALSE(exists("game/users.dat"));
  // Every setting is commented out, and each one is valid once it is not.
  std::string cfg = read_file("game/torval.cfg");
  EXPECT_EQ(parse_kit_config(cfg, "torval.cfg").error, "");
  std::istringstream lines(cfg);
  int settings = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# ", 0) != 0 || line.find(';') == std::string::npos) continue;
    ++settings;
    EXPECT_EQ(parse_kit_config(line.substr(2), "torval.cfg").error, "") << line;
  }
  EXPECT_GE(settings, 8);
  // The settings of the mailboxes, where a sysop looks for them.
  for (const char* key : {"# mail-days ", "# mail-per-sender "})
    EXPECT_NE(cfg.find(key), std::string::npos) << key;
  EXPECT_NE(out.str().find("/opt/torval --maintenance"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Synchronet"), std::string::npos);
  // Each BBS's recipe, whole, naming the door it was run as and the game
  // folder in full.
  std::string folder = fs::current_path().string() + "/game";
  for (const BbsRecipe& r : bbs_recipes()) {
    std::istringstream recipe(recipe_text(r, "/opt/torval", folder));
    for (std::string line; std::getline(recipe, line);)
      EXPECT_NE(out.str().find("     " + line + "\n"), std::string::npos) << line;
  }
  EXPECT_NE(out.str().find("SYSOP.md"), std::string::npos);
}

TEST_F(AdminTest, InitIntoAHalfFilledFolderOverwritesNothing) {
  fs::create_directory("game");
  write_file("game/text.dat", "my own texts");
  write_file("game/users.dat", std::string(514, 'u'));
  write_file("game/torval.cfg", "bbs-name Mine\n");
  ASSERT_EQ(run_init("game", source_files(), "torval", out, err), 0) << err.str();
  EXPECT_EQ(read_file("game/text.dat"), "my own texts");
  EXPECT_EQ(read_file("game/users.dat"), std::string(514, 'u'));
  EXPECT_EQ(read_file("game/torval.cfg"), "bbs-name Mine\n");
  EXPECT_EQ(read_file("game/virus.dat"), read_file(std::string(TORVAL_SOURCE_DIR) + "/data/virus.dat"));
  EXPECT_NE(out.str().find("kept    text.dat"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("copied  virus.dat"), std::string::npos) << out.str();
  // A second run finds everything in place.
  std::ostringstream again;
  ASSERT_EQ(run_init("game", source_files(), "torval", again, err), 0);
  EXPECT_EQ(again.str().find("copied"), std::string::npos) << again.str();
}

TEST_F(AdminTest, InitWithoutGameFilesOrOntoAFileSaysSo) {
  EXPECT_EQ(run_init("game", GameFiles{}, "torval", out, err), 1);
  EXPECT_NE(err.str().find("game files"), std::string::npos);
  EXPECT_FALSE(exists("game"));
  write_file("plain", "x");
  EXPECT_EQ(run_init("plain", source_files(), "torval", out, err), 1);
  EXPECT_NE(err.str().find("plain"), std::string::npos) << err.str();
}

// ----------------------------------------------------------- maintenance

TEST_F(AdminTest, MaintenancePacksAPendingDeleteAndWritesTheBulletins) {
  tUserRecord gone = make_player("Gone");
  gone.status = STATUS_DELETED;
  write_players({make_player("Ann"), gone, make_player("Cy")});
  ASSERT_EQ(run_maintenance(0, kToday, out, err), 0) << err.str();
  EXPECT_EQ(realnames(), (std::vector<std::string>{"Ann", "Cy"}));
  EXPECT_TRUE(exists("scores.asc") && exists("scores.ans") && exists("scores.html"));
  std::string log = read_file("torval.log");
  EXPECT_NE(log.find("maintenance: packed, 1 dropped, 2 kept; bulletins written"), std::string::npos) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1);  // one line
}

TEST_F(AdminTest, MaintenancePurgesFromPurgeDaysOnAndRollsNobodysDayOver) {
  struct Case {
    const char* name;
    int idle;
    bool kept;
  };
  const Case cases[] = {{"Past", 31, false}, {"Exactly", 30, false}, {"Before", 29, true},
                        {"Today", 0, true},  {"Future", -3, true}};
  std::vector<tUserRecord> players;
  for (const Case& c : cases) players.push_back(idle_for(c.name, c.idle));
  tUserRecord undated = make_player("Undated");  // laston 0/0/0: no date to go by
  players.push_back(undated);
  write_players(players);
  tUserRecord before;
  ASSERT_TRUE(readplyr(&before, 3));
  ASSERT_EQ(run_maintenance(30, kToday, out, err), 0) << err.str();
  EXPECT_EQ(realnames(), (std::vector<std::string>{"Before", "Today", "Future", "Undated"}));
  // The kept records are the same bytes but for their number: no new day.
  tUserRecord after;
  ASSERT_TRUE(readplyr(&after, 1));
  before.plyrnum = 1;
  EXPECT_EQ(encode_record(after), encode_record(before));
  EXPECT_NE(read_file("torval.log").find("purged 2 idle 30+ days ('Past', 'Exactly'); packed, 2 dropped, 4 kept"),
            std::string::npos)
      << read_file("torval.log");
}

TEST_F(AdminTest, MaintenanceWithPurgeDaysZeroPurgesNobody) {
  write_players({idle_for("Old", 5000), idle_for("New", 0)});
  std::string bytes = read_file("users.dat");
  ASSERT_EQ(run_maintenance(0, kToday, out, err), 0);
  EXPECT_EQ(read_file("users.dat"), bytes);
  EXPECT_NE(read_file("torval.log").find("maintenance: nothing to pack; bulletins written"), std::string::npos);
  // Standings that did not move since: the bulletins are not rewritten, and
  // the line says so.
  ASSERT_EQ(run_maintenance(0, kToday, out, err), 0);
  EXPECT_NE(read_file("torval.log").find("maintenance: nothing to pack; bulletins unchanged"), std::string::npos);
}

TEST_F(AdminTest, MaintenanceWithANodeOnlineChangesNothing) {
  tUserRecord gone = idle_for("Gone", 400);
  gone.status = STATUS_DELETED;
  write_players({idle_for("Ann", 400), gone, idle_for("Cy", 0)});
  std::string bytes = read_file("users.dat");
  OnlineNode node(2, 4);
  EXPECT_EQ(run_maintenance(30, kToday, out, err), 0);
  EXPECT_EQ(read_file("users.dat"), bytes);
  EXPECT_FALSE(exists("scores.asc"));
  // Who, and where: the sysop knows whom to wait for.
  const std::string said = "maintenance: nothing done, 'Cy' (board 'Cys BBS') is online on node 4";
  EXPECT_NE(out.str().find(said), std::string::npos) << out.str();
  EXPECT_NE(read_file("torval.log").find(said), std::string::npos);
}

// A player logs in between the purge's look at the last-on date and its
// write (the seam pauses it there), plays today and either leaves before
// the purge goes on or is still online: the record stays either way.
TEST_F(AdminTest, APlayerWhoLogsInWhileThePurgeLooksIsKept) {
  static std::unique_ptr<NodeVisit> visit;
  static bool leaves;
  for (bool left : {true, false}) {
    SCOPED_TRACE(left ? "the player left" : "the player is online");
    leaves = left;
    write_players({idle_for("Ann", 40), idle_for("Cy", 40)});
    purge_seam = [](int slot) {
      if (slot != 0 || visit) return;
      visit = std::make_unique<NodeVisit>(0, [](tUserRecord& r) { r.laston = kToday; });
      EXPECT_TRUE(visit->reported_or_waiting());
      if (leaves) {
        EXPECT_EQ(visit->finish(), 'r');
      }
    };
    ASSERT_EQ(run_maintenance(30, kToday, out, err), 0) << err.str();
    ASSERT_TRUE(visit);
    visit->finish();
    visit.reset();
    tUserRecord ann;
    ASSERT_EQ(readplyr(&ann, 0), 1);
    EXPECT_STREQ(ann.realname, "Ann");
    EXPECT_EQ(ann.status, STATUS_LIVE);
    EXPECT_EQ(ann.laston.dy, kToday.dy);
    tUserRecord cy;
    // Cy is purged: packed away, or marked while Ann is online.
    EXPECT_TRUE(readplyr(&cy, 1) == 0 || cy.status == STATUS_DELETED);
  }
}

TEST_F(AdminTest, MaintenanceSaysWhichFileItCouldNotWrite) {
  write_players({make_player("Ann")});
  ::mkdir("scores.asc.tmp", 0755);
  EXPECT_EQ(run_maintenance(0, kToday, out, err), 1);
  EXPECT_NE(err.str().find("scores.asc.tmp"), std::string::npos) << err.str();
  EXPECT_NE(read_file("torval.log").find("bulletins not written"), std::string::npos);
}

TEST_F(AdminTest, MaintenanceOnAPlayersFileItCannotReadIsNoEmptyGame) {
  ::mkdir(USERS_FILE, 0755);
  EXPECT_EQ(run_maintenance(0, kToday, out, err), 1);
  EXPECT_NE(err.str().find("users.dat: not a regular file"), std::string::npos) << err.str();
  EXPECT_FALSE(exists("scores.asc"));
}

// Maintenance runs without the start-up check: a users.dat that is a
// symbolic link is refused there too, and the file it leads to is left
// alone (no purge, no pack, no bulletins of an empty game).
TEST_F(AdminTest, MaintenanceRefusesALinkedPlayersFile) {
  tUserRecord gone = make_player("Gone");
  gone.status = STATUS_DELETED;
  write_players({make_player("Ann"), gone});
  ASSERT_EQ(::rename(USERS_FILE, "other.dat"), 0);
  ASSERT_EQ(::symlink("other.dat", USERS_FILE), 0);
  const std::string before = read_file("other.dat");
  EXPECT_EQ(run_maintenance(30, kToday, out, err), 1);
  EXPECT_NE(err.str().find("users.dat: a symbolic link, not a regular file"), std::string::npos) << err.str();
  EXPECT_NE(read_file("torval.log").find("maintenance failed: users.dat: a symbolic link"), std::string::npos);
  EXPECT_EQ(read_file("other.dat"), before);
  EXPECT_FALSE(exists("scores.asc"));
}

TEST_F(AdminTest, DaysBetweenCalendarDates) {
  long d = 0;
  ASSERT_TRUE(days_between(2024, 2, 28, 2024, 3, 1, d));
  EXPECT_EQ(d, 2);  // a leap year
  ASSERT_TRUE(days_between(2025, 12, 31, 2026, 1, 1, d));
  EXPECT_EQ(d, 1);
  EXPECT_FALSE(days_between(2025, 2, 30, 2026, 1, 1, d));
  EXPECT_FALSE(days_between(0, 0, 0, 2026, 1, 1, d));
  EXPECT_FALSE(days_between(2025, 13, 1, 2026, 1, 1, d));
}

// -------------------------------------------------------------- new game

std::vector<std::string> kept_games() {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator("."))
    if (e.path().filename().string().rfind("users-", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

TEST_F(AdminTest, NewGameIsRefusedWhileANodeIsOnline) {
  write_players({make_player("Ann"), make_player("Bob")});
  std::string bytes = read_file("users.dat");
  OnlineNode node(1);
  std::istringstream in;
  EXPECT_EQ(run_new_game(true, kNow, in, out, err), 1);
  EXPECT_EQ(read_file("users.dat"), bytes);
  EXPECT_TRUE(kept_games().empty());
  EXPECT_NE(err.str().find("online"), std::string::npos);
  EXPECT_NE(read_file("torval.log").find("new game refused"), std::string::npos);
}

// A visit that starts while the new game copies and renames (it marks its
// slot after the new game looked at the marks, the rename is paused until
// the visit has read its record or waits to): the new game holds nobody of
// the old one, and the visit finds no old record to play on.
TEST_F(AdminTest, AVisitStartingDuringTheNewGameFindsItEmpty) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the waiting visit in";
  tUserRecord bob = make_player("Bob");
  bob.funds = 5000.0f;
  write_players({make_player("Ann"), bob});
  static std::unique_ptr<NodeVisit> visit;
  pack_ops.rename = [](const char* from, const char* to) {
    visit = std::make_unique<NodeVisit>(1, [](tUserRecord& r) { r.funds += 1.0f; });
    EXPECT_TRUE(visit->reported_or_waiting()) << "the visit neither read nor waited";
    return ::rename(from, to);
  };
  std::istringstream in;
  ASSERT_EQ(run_new_game(true, kNow, in, out, err), 0) << err.str();
  ASSERT_TRUE(visit);
  EXPECT_EQ(visit->finish(), 'n') << "the visit read its old record";
  visit.reset();
  EXPECT_EQ(read_file(USERS_FILE), "");
  EXPECT_EQ(read_file("users-20260310-123456.dat").size(), 2 * RECORD_SIZE);
}

TEST_F(AdminTest, NewGameKeepsTheOldPlayersAndStartsEmpty) {
  write_players({make_player("Ann"), make_player("Bob")});
  std::string bytes = read_file("users.dat");
  std::istringstream in;
  ASSERT_EQ(run_new_game(true, kNow, in, out, err), 0) << err.str();
  EXPECT_EQ(read_file("users.dat"), "");
  auto kept = kept_games();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], "users-20260310-123456.dat");
  EXPECT_EQ(read_file(kept[0]), bytes);
  EXPECT_NE(read_file("torval.log").find("new game: 2 players kept in " + kept[0]), std::string::npos);
  EXPECT_NE(read_file("scores.asc").find("No boards yet"), std::string::npos);
}

TEST_F(AdminTest, NewGameAsksAndOnlyYesGoesOn) {
  write_players({make_player("Ann")});
  std::string bytes = read_file("users.dat");
  for (const char* answer : {"", "n\n", "no thanks\n", "y\n", "Y\n"}) {
    std::istringstream in(answer);
    EXPECT_EQ(run_new_game(false, kNow, in, out, err), 1) << answer;
    EXPECT_EQ(read_file("users.dat"), bytes);
  }
  EXPECT_TRUE(kept_games().empty());
  EXPECT_NE(out.str().find("Type yes to go on"), std::string::npos);
  std::istringstream in("yes\n");
  EXPECT_EQ(run_new_game(false, kNow, in, out, err), 0);
  EXPECT_EQ(read_file("users.dat"), "");
}

// A second new game in the same second is offered, and kept under, a name
// of its own; the older game is never written over.
TEST_F(AdminTest, NewGameNeverWritesOverAnOlderKeptGame) {
  write_players({make_player("Bob")});
  std::string bytes = read_file("users.dat");
  write_file("users-20260310-123456.dat", "an older game");
  std::istringstream in("YES\n");
  EXPECT_EQ(run_new_game(false, kNow, in, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("is kept as users-20260310-123456-2.dat"), std::string::npos) << out.str();
  EXPECT_EQ(read_file("users-20260310-123456.dat"), "an older game");
  EXPECT_EQ(read_file("users-20260310-123456-2.dat"), bytes);
  EXPECT_EQ(read_file("users.dat"), "");
}

}  // namespace
