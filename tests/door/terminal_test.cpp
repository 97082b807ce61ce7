// The caller on a terminal: raw mode while the door runs, the terminal
// as it was afterwards (also when a signal ends the visit), and the
// window size from the terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/fd_connection.h"
#include "door/od.h"
#include "support/harness.h"

namespace {

// A pseudo-terminal pair: the test holds the master, the door the slave.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
      slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  termios modes() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
};

TEST(Terminal, RawWhileOpenAsFoundAfterRestore) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios before = pty.modes();
  ASSERT_TRUE(before.c_lflag & ECHO);  // a fresh pty is cooked and echoing, as BBSes hand it over
  for (bool keep_signals : {false, true}) {
    SCOPED_TRACE(keep_signals);
    StdioConnection conn(pty.slave, pty.slave, keep_signals);
    EXPECT_TRUE(conn.is_tty());
    termios raw = pty.modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(raw.c_iflag & ICRNL);  // Enter arrives as CR, for the kit to fold
    EXPECT_EQ((raw.c_lflag & ISIG) != 0, keep_signals);
    conn.restore();
    conn.restore();  // twice is harmless
    termios after = pty.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
  }
}

TEST(Terminal, WindowSizeFromTheTerminal) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  winsize ws{};
  ws.ws_row = 50;
  ws.ws_col = 132;
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  StdioConnection conn(pty.slave, pty.slave, false);
  EXPECT_EQ(conn.rows(), 50);
  EXPECT_EQ(conn.cols(), 132);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  StdioConnection piped(p[0], p[1], false);
  EXPECT_FALSE(piped.is_tty());
  EXPECT_EQ(piped.rows(), 0);  // the kit then takes the drop file's size, or 80x24
  ::close(p[0]);
  ::close(p[1]);
}

// A local game on the terminal ended by Ctrl-C or a kill: the player is
// saved and the terminal is cooked again.
TEST(Terminal, SignalEndsLocalGameAndRestoresTerminal) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    termios before = pty.modes();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pty.slave, 0);
      ::dup2(pty.slave, 1);
      od_reset_for_tests();
      od_set_exit_function(nullptr);
      od_control.od_before_exit = [] { write_file("hook.txt", "saved"); };
      const char* argv[] = {"torval", "-L", "-U", "Sysop", nullptr};
      od_parse_cmd_line(4, const_cast<char**>(argv));
      od_init();
      od_printf("ready>");
      for (;;) od_get_key(true);
    }
    // Wait for the prompt: the door is in raw mode and waiting for a key.
    std::string seen;
    char buf[256];
    while (seen.find("ready>") == std::string::npos) {
      pollfd p{pty.master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) ::kill(pid, SIGKILL);  // a door that never got there
      ASSERT_GT(p.revents & POLLIN, 0);
      ssize_t n = ::read(pty.master, buf, sizeof buf);
      ASSERT_GT(n, 0);
      seen.append(buf, static_cast<size_t>(n));
    }
    EXPECT_FALSE(pty.modes().c_lflag & ECHO);
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), OD_EXIT_CARRIER_LOST);
    EXPECT_EQ(read_file("hook.txt"), "saved");
    EXPECT_EQ(pty.modes().c_lflag, before.c_lflag);
  }
}

}  // namespace
