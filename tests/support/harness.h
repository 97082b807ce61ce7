// Test support: every test runs in a fresh temporary game folder with the
// kit on a scripted connection and the generator on a script.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "door/scripted_connection.h"
#include "support/held_by_child.h"
#include "records/record.h"

// Thrown by od_exit while a test runs, instead of ending the process.
struct DoorExit {
  int errorlevel;
};

// A temporary folder that is the current folder for the test's lifetime.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

// Writes `bytes` to `name` in the current folder.
void write_file(const std::string& name, const std::string& bytes);
// The bytes of file `name`; "" when it is missing or no regular file.
std::string read_file(const std::string& name);
// A copy of a shipped data file (data/NAME) into the current folder.
void copy_data_file(const std::string& name);

// That moment in this machine's time zone.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second);

// Runs `sql` on torval.db with SQLite itself, as another program would;
// a failure fails the test.
void run_sql(const std::string& sql);

// The kit's options as torval.cfg or the command line would give them
// (none: every option back to its default).
void parse_options(std::vector<std::string> opts);
// The lines of `out` wider than the screen's 79 columns once drawn, each
// as a test prints it on a line of its own; "" when none is.
std::string too_wide_lines(const std::string& out);

// A player record with the defaults a new player gets.
tUserRecord make_player(const std::string& realname, const std::string& bbsname = "",
                        const std::string& sysopname = "");
// Writes the records to users.dat as slots 0, 1, ... (plyrnum set).
void write_players(std::vector<tUserRecord> players);

// The inode of `path` (0 when it cannot be seen), to find its locks after
// a rename has moved the name on.
ino_t inode_of(const std::string& path);
// Whether some process waits for a lock (fcntl or flock) on the file or
// folder of inode `ino`: a blocked entry in /proc/locks.
bool lock_waited_for(ino_t ino);
// Waits until process `pid` is seen waiting for a lock on `ino`; false when
// it ends first or `timeout_ms` passes. The bound only ends a failing case,
// so it may be long enough for a busy two-core machine.
bool seen_waiting(pid_t pid, ino_t ino, int timeout_ms = 20000);
// Whether /proc/locks can be read here (tests that need it skip without).
bool proc_locks_readable();
// The exit code of child `pid` (waits for it); -1 when it did not exit.
int exit_code_of(pid_t pid);

// Another node with a player online: a forked process that marks `slot` in
// users.lck as node `node` (its mark is seen as another node's) until it
// leaves.
class OnlineNode {
 public:
  explicit OnlineNode(int slot, int node = 0);
  // The player leaves: the process ends and its mark goes with it.
  void leave() { held_.release(); }

 private:
  HeldByChild held_;
};

// Base fixture: temp folder, fresh globals and catalogs, kit on a script.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Attaches a scripted connection with these keys; output() then reads
  // what the game showed.
  void keys(const std::string& script,
            ScriptedConnection::AtEnd at_end = ScriptedConnection::AtEnd::hang_up);
  // Everything shown since keys() (or since the last clear_output()).
  std::string output() const;
  void clear_output();
  // The draws that random() gives next.
  void draws(std::vector<int> d);
  // Writes a text.dat where key K shows "<K>" followed by the codes in
  // `extra` for that key, for every key from 0001 to 1041 and every key the
  // door added after them (builtin_texts.h): tests then see
  // exactly which texts were shown, in order.
  void use_marker_texts(const std::vector<std::pair<std::string, std::string>>& extra = {});
  // The keys shown, in order, as seen in output() with marker texts.
  std::vector<std::string> shown_keys() const;
  // The same without the yes/no prompts ("0081", "0082").
  std::vector<std::string> shown() const;
  bool showed(const std::string& key) const;
  bool contains(const std::string& s) const { return output().find(s) != std::string::npos; }

  // Runs `fn`, expecting it to end the visit through od_exit; returns the
  // error level, or -1 when `fn` returned normally.
  template <typename F>
  int run_until_exit(F fn) {
    try {
      fn();
    } catch (const DoorExit& e) {
      return e.errorlevel;
    }
    return -1;
  }

  std::unique_ptr<TempDir> dir_;
  std::shared_ptr<std::string> out_;
  size_t out_mark_ = 0;
};
