// The fixture of the whole-visit tests: drop files, the child door with a
// small game of its own, and the caller's end of its connection.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "door/od.h"
#include "support/harness.h"

// A named namespace: the visit tests of several files share one fixture.
namespace visit_tests {

using namespace std::string_literals;

inline constexpr int kWaitMs = 5000;  // for anything that should take milliseconds

// The locale the child door sees (its charset choice in local mode).
inline const char* child_lang = "C";

inline std::string door32(int comm, int handle, const std::string& name = "Ann Caller", int emulation = 1, int node = 4) {
  return std::to_string(comm) + "\r\n" + std::to_string(handle) + "\r\n38400\r\nSome BBS 1.0\r\n1\r\n" + name +
         "\r\nAnnie\r\n20\r\n30\r\n" + std::to_string(emulation) + "\r\n" + std::to_string(node) + "\r\n";
}

inline void save_hook() {
  std::FILE* f = std::fopen("hook.txt", "w");
  if (f) {
    std::fprintf(f, "saved %s", od_control.user_name);
    std::fclose(f);
  }
}

// The game side of a visit, in the child: greets, asks, reads a line,
// shows a 0xFF byte, then waits for keys until the kit ends the visit.
inline void little_game() {
  od_printf("Hello %s. Play? ", od_control.user_name);
  char c = od_get_answer("YN");
  od_printf("[%c] size %dx%d\r\nName: ", c, od_control.user_screen_cols, od_control.user_screen_rows);
  char name[31];
  od_input_str(name, 30, 32, 127);
  od_printf("<%s>\xff<ready>", name);
  for (;;) od_get_key(true);
}

// Starts the kit in a child process as `torval args...` in the current
// folder; `in`/`out` become its stdin/stdout (-1: /dev/null), stderr goes
// to err.txt. `close_in_child` are the test's own ends.
inline pid_t start_door(std::vector<std::string> args, int in, int out, std::vector<int> close_in_child,
                 void (*game)() = little_game) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  try {
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(in >= 0 ? in : null_fd, 0);
    ::dup2(out >= 0 ? out : null_fd, 1);
    int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    for (int fd : close_in_child) ::close(fd);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::setenv("LANG", child_lang, 1);
    od_reset_for_tests();
    od_set_exit_function(nullptr);
    std::snprintf(od_control.od_prog_name, sizeof od_control.od_prog_name, "Torval III");
    std::snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "torval.log");
    od_control.od_before_exit = save_hook;
    args.insert(args.begin(), "torval");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    od_parse_cmd_line(static_cast<int>(args.size()), argv.data());
    od_init();
    game();
  } catch (...) {
  }
  std::_Exit(99);
}

// The child's exit code; -1 when it did not end in time (it is killed).
inline int wait_door(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads from `fd` until `needle` has arrived (or the time is up); returns
// everything read.
inline std::string read_until(int fd, const std::string& needle) {
  std::string got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (got.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

inline void send_all(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

// A pseudo-terminal, as BBSes start doors on: the test keeps the master.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    for (int fd : {master, slave})
      if (fd >= 0) ::close(fd);
  }
  // Whether the slave is still cooked and echoing, as the BBS left it.
  bool cooked() const {
    termios t{};
    return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
};

class Visit : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  TempDir dir_;
};

}  // namespace visit_tests
