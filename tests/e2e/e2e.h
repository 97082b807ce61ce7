// Runs the built torval in a folder with keys on stdin and renders what it
// sent in a terminal emulator (libvterm), as a caller's terminal would.
#pragma once

#include <string>
#include <vector>

struct Visit {
  int exit_code = -1;  // -1: killed after the time-out
  std::string output;  // the bytes torval wrote to stdout
  std::string errors;  // stderr
};

// Starts TORVAL_BINARY with `args` in the current folder, writes `keys` to
// its stdin and closes it, and waits at most `timeout_ms`.
Visit run_torval(const std::vector<std::string>& args, const std::string& keys, int timeout_ms = 20000);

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
