// Whole visits as a BBS runs the door: a child process with a drop file,
// the caller on a socket (telnet or raw) or on pipes (stdio), and the test
// as the caller's end. Each end of a visit is checked by the child's exit
// code, its log and the file its before-exit hook writes.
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

namespace {

using namespace std::string_literals;

constexpr int kWaitMs = 5000;  // for anything that should take milliseconds

// The locale the child door sees (its charset choice in local mode).
const char* child_lang = "C";

std::string door32(int comm, int handle, const std::string& name = "Ann Caller", int emulation = 1, int node = 4) {
  return std::to_string(comm) + "\r\n" + std::to_string(handle) + "\r\n38400\r\nSome BBS 1.0\r\n1\r\n" + name +
         "\r\nAnnie\r\n20\r\n30\r\n" + std::to_string(emulation) + "\r\n" + std::to_string(node) + "\r\n";
}

void save_hook() {
  std::FILE* f = std::fopen("hook.txt", "w");
  if (f) {
    std::fprintf(f, "saved %s", od_control.user_name);
    std::fclose(f);
  }
}

// The game side of a visit, in the child: greets, asks, reads a line,
// shows a 0xFF byte, then waits for keys until the kit ends the visit.
void little_game() {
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
pid_t start_door(std::vector<std::string> args, int in, int out, std::vector<int> close_in_child,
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
int wait_door(pid_t pid) {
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
std::string read_until(int fd, const std::string& needle) {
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

void send_all(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

class Visit : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  TempDir dir_;
};

// A BBS that hands over the caller's own telnet socket: the door says
// nothing of telnet until the peer does, then negotiates and takes NAWS.
TEST_F(Visit, TelnetPeerThatNegotiatesFirstGetsTelnet) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  write_file("DOOR32.SYS", door32(2, sv[1]));
  pid_t pid = start_door({"--dropfile", "DOOR32.SYS"}, -1, -1, {sv[0]});
  ::close(sv[1]);

  std::string screen = read_until(sv[0], "Play? ");
  EXPECT_EQ(screen, "Hello Ann Caller. Play? ");  // no IAC before the peer's
  // The window size and negotiation arrive between and inside the keys.
  send_all(sv[0], "\xff\xfb\x1fx\xff\xfa\x1f\x00\x84"s);
  send_all(sv[0], "\x00\x32\xff\xf0q\xff\xfd\x01y"s);
  screen = read_until(sv[0], "Name: ");
  EXPECT_NE(screen.find("\xff\xfd\x1f"), std::string::npos);  // DO NAWS, once
  EXPECT_EQ(screen.find("\xff\xfd\x1f"), screen.rfind("\xff\xfd\x1f"));
  EXPECT_NE(screen.find("\xff\xfb\x01"), std::string::npos);  // WILL ECHO
  EXPECT_NE(screen.find("[Y] size 132x50"), std::string::npos) << screen;
  send_all(sv[0], "Bo\xff\xff" "b\r\0"s);
  screen = read_until(sv[0], "<ready>");
  EXPECT_NE(screen.find("<Bob>\xff\xff<ready>"), std::string::npos) << testing::PrintToString(screen);

  ::close(sv[0]);  // the caller hangs up
  EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
  EXPECT_EQ(read_file("hook.txt"), "saved Ann Caller");
  std::string log = read_file("torval.log");
  EXPECT_NE(log.find("node 4: start: caller 'Ann Caller', drop file DOOR32.SYS, connection socket (socket "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("connection: the peer speaks telnet"), std::string::npos) << log;
  EXPECT_NE(log.find("end: carrier lost, errorlevel 3"), std::string::npos);
  EXPECT_EQ(read_file("err.txt"), "");
}

// Synchronet's Socket I/O is a loopback passthru that has done the telnet
// already; a socket of a BBS that is not known and never speaks telnet is
// treated the same on the way out. No IAC may reach either.
TEST_F(Visit, RawPassthruNeverSeesTelnet) {
  struct Case {
    std::string software;
    std::vector<std::string> args;
    std::string shown;  // the line as the caller's end gets it
    std::string kind;
  };
  const Case cases[] = {
      {"Synchronet 3.20a", {}, "<Joe>\xff<ready>", "connection raw (socket "},
      {"SYNCHRONET 3.20a", {}, "<Joe>\xff<ready>", "connection raw (socket "},  // any letter case
      {"Some BBS 1.0", {}, "<Joe> <ready>", "connection socket ("},
      {"Some BBS 1.0", {"--raw"}, "<Joe>\xff<ready>", "connection raw ("},
      // Told telnet, the door negotiates and a lone 0xFF is a command.
      {"Synchronet 3.20a", {"--telnet"}, "<Jo>\xff\xff<ready>", "connection telnet ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.software + " " + testing::PrintToString(c.args));
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string drop = door32(2, sv[1]);
    drop.replace(drop.find("Some BBS 1.0"), 12, c.software);
    write_file("DOOR32.SYS", drop);
    ::unlink("torval.log");
    std::vector<std::string> args = {"-D", "DOOR32.SYS"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    pid_t pid = start_door(args, -1, -1, {sv[0]});
    ::close(sv[1]);
    std::string screen = read_until(sv[0], "Play? ");
    // A caller's 0xFF arrives alone, as the passthru decodes it.
    send_all(sv[0], "yJo\xff" "e\r"s);
    screen += read_until(sv[0], "<ready>");
    EXPECT_NE(screen.find(c.shown), std::string::npos) << testing::PrintToString(screen);
    if (c.args.empty() || c.args[0] != "--telnet")
      EXPECT_EQ(std::count(screen.begin(), screen.end(), '\xff'), std::count(c.shown.begin(), c.shown.end(), '\xff'))
          << testing::PrintToString(screen);
    else
      EXPECT_EQ(screen.substr(0, 3), "\xff\xfd\x1f");  // DO NAWS first
    ::close(sv[0]);
    EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
    EXPECT_NE(read_file("torval.log").find(c.kind), std::string::npos) << read_file("torval.log");
  }
}

TEST_F(Visit, RawSocketPassesBytesUnchanged) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  write_file("DOOR32.SYS", door32(0, 0));
  pid_t pid = start_door({"-D", "DOOR32.SYS", "--raw", "-S", std::to_string(sv[1])}, -1, -1, {sv[0]});
  ::close(sv[1]);
  EXPECT_EQ(read_until(sv[0], "Play? ").substr(0, 5), "Hello");
  send_all(sv[0], "y\xff\xfb\x1fZed\n");  // no telnet: 0xFF is not a key in range
  std::string screen = read_until(sv[0], "<ready>");
  EXPECT_NE(screen.find("<Zed>\xff<ready>"), std::string::npos) << testing::PrintToString(screen);
  ::close(sv[0]);
  EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
  EXPECT_NE(read_file("torval.log").find("connection raw"), std::string::npos);
}

// A DOOR32.SYS that says telnet with handle -1 (as ENiGMA writes it), or
// names a descriptor that is no socket, means stdio.
TEST_F(Visit, StdioOnPipesUntilInputEnds) {
  for (int handle : {-1, 0}) {
    SCOPED_TRACE(handle);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    write_file("DOOR32.SYS", door32(2, handle));
    pid_t pid = start_door({"-D", "DOOR32.SYS"}, in[0], out[1], {in[1], out[0]});
    ::close(in[0]);
    ::close(out[1]);
    // Piped keys play until they end, then the line is gone.
    send_all(in[1], "nMax\r\n");
    ::close(in[1]);
    std::string screen = read_until(out[0], "<ready>");
    EXPECT_EQ(screen.find("\xff\xfd"), std::string::npos);  // no telnet on stdio
    EXPECT_NE(screen.find("[N] size 80x24\r\nName: Max\r\n<Max>\xff<ready>"), std::string::npos)
        << testing::PrintToString(screen);
    EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
    ::close(out[0]);
    EXPECT_EQ(read_file("hook.txt"), "saved Ann Caller");
    EXPECT_NE(read_file("torval.log").find("connection stdio"), std::string::npos);
  }
}

TEST_F(Visit, HangUpSignalEndsTheVisitWithoutEndOfInput) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    write_file("DOOR32.SYS", door32(2, -1));
    ::unlink("hook.txt");
    pid_t pid = start_door({"-D", "DOOR32.SYS"}, in[0], out[1], {in[1], out[0]});
    ::close(in[0]);
    ::close(out[1]);
    read_until(out[0], "Play? ");  // the door is waiting for a key
    ::kill(pid, sig);
    EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
    EXPECT_EQ(read_file("hook.txt"), "saved Ann Caller");
    ::close(in[1]);
    ::close(out[0]);
  }
}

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

// Nothing waiting on `fd` (nothing was written to it).
bool nothing_waiting(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// ENiGMA's socket mode: it listens on loopback, starts the door on a pty
// that it ignores, and the door connects back. The link ends the visit by
// closing (the caller hung up) or by ENiGMA's SIGHUP.
TEST_F(Visit, ConnectBackLinkPlaysAndEndsSaved) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGHUP" : "link closed");
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::string port = std::to_string(ntohs(a.sin_port));
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    write_file("DOOR32.SYS", door32(2, -1));  // as ENiGMA writes it in both modes
    ::unlink("hook.txt");
    ::unlink("torval.log");
    pid_t pid = start_door({"-D", "DOOR32.SYS", "--connect", by_signal ? "127.0.0.1:" + port : port}, pty.slave,
                           pty.slave, {pty.master, listener});
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kWaitMs), 1);
    int link = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    std::string screen = read_until(link, "Play? ");
    EXPECT_EQ(screen, "Hello Ann Caller. Play? ");
    send_all(link, "y\xff\xfd\x1fZed\r");  // raw: no telnet either way
    screen = read_until(link, "<ready>");
    EXPECT_NE(screen.find("[Y] size 80x24\r\nName: Zed\r\n<Zed>\xff<ready>"), std::string::npos)
        << testing::PrintToString(screen);
    EXPECT_TRUE(pty.cooked());  // the pty is left as ENiGMA set it
    if (by_signal)
      ::kill(pid, SIGHUP);
    else
      ::close(link);
    EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
    if (by_signal) ::close(link);
    EXPECT_EQ(read_file("hook.txt"), "saved Ann Caller");
    EXPECT_TRUE(nothing_waiting(pty.master));  // nothing was written to the pty
    std::string log = read_file("torval.log");
    EXPECT_NE(log.find("connection raw (connected to 127.0.0.1:" + port + ")"), std::string::npos) << log;
  }
}

// The game side for a BBS that relays the socket itself: shows how it was
// reached and the time, then reads a line.
void relay_game() {
  od_printf("conn=%s time=%d Name: ", od_control.connection_kind.c_str(), od_control.time_limit_minutes);
  char name[31];
  od_input_str(name, 30, 32, 127);
  od_printf("<%s>", name);
  od_exit(0, false);
}

// Envy and WWIV's STDIO mode write the live socket into DOOR32.SYS (line 1
// "0") while they relay it to the door's pty themselves: the door must read
// only the pty, or it steals the caller's keys. WWIV's DOOR32 socket mode
// (stdin not a terminal) hands the socket over for real.
TEST_F(Visit, SocketRelayedByTheBbsIsLeftAlone) {
  struct Case {
    std::string software, minutes;
    bool on_pty;
    std::string want;
  };
  const Case cases[] = {
      {"Envy 0.3.2", "30", true, "conn=stdio time=30 "},
      {"ENVY 0.3.2", "30", true, "conn=stdio time=30 "},
      {"WWIV 5.9.0", "480", true, "conn=stdio time=8 "},
      {"WWIV 5.9.0", "480", false, "conn=socket time=8 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.software + (c.on_pty ? " on a pty" : " with stdin /dev/null"));
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string drop = door32(0, sv[1]);
    drop.replace(drop.find("Some BBS 1.0"), 12, c.software);
    drop.replace(drop.find("\r\n30\r\n"), 6, "\r\n" + c.minutes + "\r\n");
    write_file("DOOR32.SYS", drop);
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    // The BBS's own pump has keys of its own waiting on the socket.
    send_all(sv[0], "zz");
    pid_t pid = c.on_pty ? start_door({"-D", "DOOR32.SYS"}, pty.slave, pty.slave, {pty.master, sv[0]}, relay_game)
                         : start_door({"-D", "DOOR32.SYS"}, -1, -1, {pty.master, sv[0]}, relay_game);
    int caller = c.on_pty ? pty.master : sv[0];
    std::string screen = read_until(caller, "Name: ");
    EXPECT_NE(screen.find(c.want), std::string::npos) << testing::PrintToString(screen);
    send_all(caller, "Max\r");
    // The last screen waits for a key on either link.
    EXPECT_NE(read_until(caller, "[Press any key]").find("Max>"), std::string::npos);
    send_all(caller, " ");
    EXPECT_EQ(wait_door(pid), 0);
    if (c.on_pty) {
      char buf[8] = {};
      EXPECT_EQ(::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), 2);  // the pump's keys are still there
      EXPECT_TRUE(nothing_waiting(sv[0]));                           // and the door sent nothing on the socket
    }
    ::close(sv[0]);
    ::close(sv[1]);
  }
}

// --stdio is the sysop's word over the drop file's: a live socket named on
// DOOR32.SYS is left alone, the caller is on standard input and output.
TEST_F(Visit, StdioAsToldLeavesTheDropFilesSocketAlone) {
  int sv[2], in[2], out[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  write_file("DOOR32.SYS", door32(2, sv[1]));
  send_all(sv[0], "zz");  // keys on the socket that are not the door's
  pid_t pid = start_door({"-D", "DOOR32.SYS", "--stdio"}, in[0], out[1], {in[1], out[0], sv[0]}, relay_game);
  ::close(in[0]);
  ::close(out[1]);
  EXPECT_NE(read_until(out[0], "Name: ").find("conn=stdio "), std::string::npos);
  send_all(in[1], "Max\r");
  EXPECT_NE(read_until(out[0], "[Press any key]").find("<Max>"), std::string::npos);
  send_all(in[1], " ");
  EXPECT_EQ(wait_door(pid), 0);
  char buf[8] = {};
  EXPECT_EQ(::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), 2);  // still there
  EXPECT_TRUE(nothing_waiting(sv[0]));                         // nothing was sent on the socket
  for (int fd : {in[1], out[0], sv[0], sv[1]}) ::close(fd);
  EXPECT_NE(read_file("torval.log").find("connection stdio (standard input and output)"), std::string::npos);
}

// --connect with --telnet: the door negotiates on the link it opened.
TEST_F(Visit, ConnectBackLinkSpeaksTelnetWhenTold) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  std::string port = std::to_string(ntohs(a.sin_port));
  write_file("DOOR32.SYS", door32(2, -1));
  pid_t pid = start_door({"-D", "DOOR32.SYS", "--connect", port, "--telnet"}, -1, -1, {listener});
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kWaitMs), 1);
  int link = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  EXPECT_EQ(read_until(link, "Play? "), "\xff\xfd\x1f" "Hello Ann Caller. Play? ");  // DO NAWS first
  ::close(link);
  EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
  EXPECT_NE(read_file("torval.log").find("connection telnet (connected to 127.0.0.1:" + port + ")"),
            std::string::npos)
      << read_file("torval.log");
}

// What od_init makes of drop files and options, as the game reads it.
void report_game() {
  od_printf("user=%s|bbs=%s|node=%d|time=%d|ansi=%d|size=%dx%d|charset=%d|conn=%s|drop=%s|end",
            od_control.user_name, od_control.system_name, od_control.od_node, od_control.time_limit_minutes,
            od_control.user_ansi ? 1 : 0, od_control.user_screen_cols, od_control.user_screen_rows,
            od_control.charset == CharsetMode::utf8 ? 8 : 437, od_control.connection_kind.c_str(),
            od_control.dropfile_path.c_str());
  od_exit(0, false);
}

std::string report(const std::vector<std::string>& args, const std::string& keys = "") {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return "pipe failed";
  pid_t pid = start_door(args, in[0], out[1], {in[1], out[0]}, report_game);
  ::close(in[0]);
  ::close(out[1]);
  // A door that ends at once may not read them: a failed write is fine.
  if (::write(in[1], keys.data(), keys.size()) < 0) {
  }
  ::close(in[1]);
  std::string got = read_until(out[0], "|end");
  ::close(out[0]);
  int code = wait_door(pid);
  return code == 0 ? got : "exit " + std::to_string(code) + ": " + read_file("err.txt");
}

TEST_F(Visit, ControlRecordFromDropFileAndOptions) {
  std::string dorinfo = "Dark Side BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nPeter\r\nParker\r\n"
                        "Here\r\n0\r\n30\r\n50\r\n";
  std::vector<std::string> chain(23, "0");
  chain[1] = "Spidey", chain[2] = "Peter Parker", chain[8] = "132", chain[9] = "50", chain[13] = "1",
  chain[15] = "600.00", chain[21] = "The Web";
  std::string chain_txt;
  for (auto& l : chain) chain_txt += l + "\n";
  write_file("door32.sys", door32(2, -1, "Ann Caller", 0, 4));
  write_file("DORINFO1.DEF", dorinfo);
  write_file("CHAIN.TXT", chain_txt);
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {{}, "user=Ann Caller|bbs=Torval BBS|node=4|time=30|ansi=0|size=80x24|charset=437|conn=stdio|drop=door32.sys"},
      {{"-T", "5", "--bbs-name", "My BBS", "-N", "9", "-U", "Bob"},
       "user=Bob|bbs=My BBS|node=4|time=5|ansi=0|size=80x24|charset=437|conn=stdio|drop=door32.sys"},
      {{"-D", "DORINFO1.DEF", "--bbs-name", "Ignored", "--charset", "utf8"},
       "user=Peter Parker|bbs=Dark Side BBS|node=1|time=50|ansi=0|size=80x24|charset=8|conn=stdio|drop=DORINFO1.DEF"},
      {{"-D", "DORINFO1.DEF", "-N", "3"}, "user=Peter Parker|bbs=Dark Side BBS|node=3|"},
      {{"-D", "CHAIN.TXT"}, "user=Peter Parker|bbs=The Web|node=1|time=10|ansi=1|size=132x50|"},
      {{"-L", "-U", "Sysop"}, "user=Sysop|bbs=Torval BBS|node=1|time=60|ansi=1|size=80x24|charset=437|conn=local|drop=|end"},
      {{"--local", "-N", "2"}, "Your name:   Local Hero \r\nuser=Local Hero|bbs=Torval BBS|node=2|"},
      {{"-L"}, "Your name: \r\nYour name:   Local Hero \r\nuser=Local Hero|"},
  };
  for (const Case& c : cases) {
    std::string keys = c.args == std::vector<std::string>{"-L"} ? "\r  Local Hero \r" : "  Local Hero \r";
    std::string got = report(c.args, keys);
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << testing::PrintToString(c.args);
  }
  // A local terminal that speaks UTF-8 gets UTF-8, unless told otherwise.
  child_lang = "en_GB.UTF-8";
  EXPECT_NE(report({"-L", "-U", "S"}).find("charset=8|conn=local"), std::string::npos);
  EXPECT_NE(report({"-L", "-U", "S", "--charset", "cp437"}).find("charset=437|"), std::string::npos);
  EXPECT_NE(report({}).find("charset=437|conn=stdio"), std::string::npos);  // a BBS's pty: never guessed
  child_lang = "C";
}

// Many BBSes run on handles: --alias (player-name alias in torval.cfg)
// names the player by the drop file's alias line; a format without one
// keeps the real name.
TEST_F(Visit, AliasNamesThePlayerWhereTheDropFileHasOne) {
  std::vector<std::string> door_sys(52, "0");
  door_sys[0] = "COM0:", door_sys[3] = "2", door_sys[9] = "Jane Caller", door_sys[18] = "45", door_sys[19] = "GR",
  door_sys[20] = "25", door_sys[35] = "\x1b[5mJaneC";
  std::vector<std::string> chain(23, "0");
  chain[1] = "Spidey", chain[2] = "Peter Parker", chain[15] = "600.00", chain[21] = "The Web";
  auto lines = [](const std::vector<std::string>& l) {
    std::string s;
    for (auto& x : l) s += x + "\r\n";
    return s;
  };
  write_file("DOOR32.SYS", door32(2, -1));
  write_file("DOOR.SYS", lines(door_sys));
  write_file("CHAIN.TXT", lines(chain));
  write_file("DORINFO1.DEF", "BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nPeter\r\nParker\r\n"
                             "Here\r\n1\r\n30\r\n50\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string cfg, user, log;
  };
  const Case cases[] = {
      {{"-D", "DOOR32.SYS", "--alias"}, "", "Annie", "caller 'Annie' (alias)"},
      {{"-D", "DOOR.SYS", "--alias"}, "", "JaneC", "caller 'JaneC' (alias)"},
      {{"-D", "CHAIN.TXT", "--alias"}, "", "Spidey", "caller 'Spidey' (alias)"},
      {{"-D", "DORINFO1.DEF", "--alias"}, "", "Peter Parker", "caller 'Peter Parker' (real name: the drop file has no alias)"},
      {{"-D", "DOOR32.SYS"}, "player-name alias\n", "Annie", "(alias)"},
      {{"-D", "DOOR32.SYS", "--player-name", "real"}, "player-name alias\n", "Ann Caller", "caller 'Ann Caller', drop"},
      {{"-D", "DOOR.SYS"}, "", "Jane Caller", "caller 'Jane Caller', drop"},  // the default: stored files rely on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + c.cfg);
    ::unlink("torval.log");
    if (c.cfg.empty()) ::unlink("torval.cfg");
    else write_file("torval.cfg", c.cfg);
    std::string got = report(c.args);
    EXPECT_EQ(got.substr(0, 6 + c.user.size()), "user=" + c.user + "|") << got;
    EXPECT_NE(read_file("torval.log").find(c.log), std::string::npos) << read_file("torval.log");
  }
}

TEST_F(Visit, ConfigFileSetsWhatTheCommandLineLeaves) {
  write_file("DOOR32.SYS", door32(2, -1));
  write_file("torval.cfg", "time 7\nbbs-name Cfg BBS\ncharset utf8\n");
  std::string want = "user=Ann Caller|bbs=Cfg BBS|node=4|time=7|ansi=1|size=80x24|charset=437|conn=stdio";
  EXPECT_EQ(report({"--charset", "cp437"}).substr(0, want.size()), want);
}

// A port on loopback that refuses connections: bound, never listening.
int refusing_port(int& fd) {
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  return ntohs(a.sin_port);
}

TEST_F(Visit, DropFileAndConnectionProblemsAreKitErrors) {
  int bound = -1;
  std::string port = std::to_string(refusing_port(bound));
  struct Case {
    std::vector<std::string> args;
    std::string file, bytes;
    std::string message;
  };
  const Case cases[] = {
      {{}, "", "", "no drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT) in "},
      {{"-D", "/nowhere/DOOR32.SYS"}, "", "", "/nowhere/DOOR32.SYS: No such file or directory"},
      {{"-D", "DOOR32.SYS"}, "DOOR32.SYS", "2\r\n-1\r\n38400\r\n", "DOOR32.SYS line 7: alias is missing"},
      {{}, "door.sys", "COM1:\r\n", "door.sys line 4: node number is missing"},
      {{"-D", "callinfo.txt"}, "callinfo.txt", "x\n", "callinfo.txt: not a drop file name"},
      {{"-S", "77"}, "DOOR32.SYS", door32(2, -1), "socket 77 is not open"},
      {{"--connect", port}, "DOOR32.SYS", door32(2, -1),
       "cannot connect to 127.0.0.1:" + port + " (--connect): Connection refused"},
      {{"-U", "\x1b[2J\x07"}, "DOOR32.SYS", door32(2, -1), "the caller's name given with -U has no printable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    for (const char* f : {"DOOR32.SYS", "door.sys", "callinfo.txt", "torval.log", "hook.txt"}) ::unlink(f);
    if (!c.file.empty()) write_file(c.file, c.bytes);
    std::string got = report(c.args);
    EXPECT_EQ(got.substr(0, 8), "exit 2: ");
    // stderr is a file here, as under a BBS: no "torval:" in front.
    EXPECT_EQ(got.substr(8, c.message.size()), c.message) << got;
    std::string log = read_file("torval.log");
    EXPECT_NE(log.find("error: " + c.message), std::string::npos) << log;
    EXPECT_NE(log.find("end: kit error, errorlevel 2"), std::string::npos);
    EXPECT_EQ(log.find("start:"), std::string::npos);  // no made-up caller
  }
  ::close(bound);
}

}  // namespace
