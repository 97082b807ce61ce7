// Runs the built torval in a folder with keys on stdin and renders what it
// sent in a terminal emulator (libvterm), as a caller's terminal would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/record.h"

struct Visit {
  int exit_code = -1;  // -1: killed after the time-out
  std::string output;  // the bytes torval wrote to stdout
  std::string errors;  // stderr
};

// Starts TORVAL_BINARY with `args` in the current folder, writes `keys` to
// its stdin and closes it, and waits at most `timeout_ms`.
Visit run_torval(const std::vector<std::string>& args, const std::string& keys, int timeout_ms = 20000);

// Runs the door as a user who owns nothing here: a test running as root
// (which every permission lets through) still sees what a door whose user
// may not write a file or a folder sees. The uid of that user.
constexpr int kOtherUid = 65534;
// true: processes started from now on run as kOtherUid when the test runs
// as root, and as the test's own user otherwise.
void run_unprivileged(bool on);

// The same as a BBS in ENiGMA's socket mode runs it: listens on a loopback
// port, starts torval with `args` and "--connect PORT" (stdin /dev/null),
// takes its connection, writes `keys` there and then ends its side of the
// link (the caller hung up). `output` is what arrived on the link; what
// torval wrote to stdout goes to `errors` after its stderr.
Visit run_torval_connected(const std::vector<std::string>& args, const std::string& keys,
                           int timeout_ms = 20000);

// The screen after feeding `bytes` (CP437) to a terminal of
// rows x cols: one string per row, trailing blanks dropped.
std::vector<std::string> render(const std::string& bytes, int rows, int cols);

// True when any row holds `needle`.
bool screen_has(const std::vector<std::string>& screen, const std::string& needle);

// A torval process a test talks to while it runs, as a caller on one node:
// keys go in when the test sends them, and the test waits for what the
// process shows. Several of them on one game folder are several nodes.
class Node {
 public:
  explicit Node(const std::vector<std::string>& args);
  ~Node();  // a process still running is killed
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  void send(const std::string& keys);
  // The caller's line drops: no more keys ever come.
  void hang_up();
  // Waits until the output after the last match holds `marker`; the next
  // wait looks only after it. False after `timeout_ms`, or when the process
  // ended without showing it.
  bool wait_for(const std::string& marker, int timeout_ms = 10000);
  // Waits for the process to end by itself; its exit code, or -1 when it
  // had to be killed after `timeout_ms`.
  int finish(int timeout_ms = 10000);
  const std::string& output() const { return out_; }
  const std::string& errors() const { return err_; }
  int pid() const { return pid_; }

 private:
  void pump(int timeout_ms);
  int pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
  size_t seen_ = 0;
  int exit_code_ = -2;  // -2: still running
};

// The main menu's prompt and the pause's, as a caller sees them.
inline constexpr const char* kMenu = "Command (? = menu";
inline constexpr const char* kAnyKey = "[Press any key]";

// A caller of that name (real name and handle) on node `node` of the game
// folder here: a DOOR32.SYS of its own in nodeN/, the door started on it.
std::unique_ptr<Node> caller_on_node(const std::string& name, int node, int seed = 1);
// The caller quits (Q, Y), a key at each pause after, and the door must end
// with 0.
void leave_game(Node& n);

// Lays the shipped game files (text.dat, the event files, the menu screens,
// the guide) out in the current folder, as torval --init would.
void copy_game_files();
// Today as a player record keeps a date: a record last on today is on its
// second visit of the day, with no roll-over in the way.
dt today_dt();
// The local date `days` from today, YYYY-MM-DD (noon's, so that no change
// of the clocks moves it).
std::string local_date_from_today(int days);
