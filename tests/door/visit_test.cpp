// Whole visits as a BBS runs the door: a child process with a drop file,
// the caller on a socket (telnet or raw) or on pipes (stdio), and the test
// as the caller's end. Each end of a visit is checked by the child's exit
// code, its log and the file its before-exit hook writes.
#include "visit_fixture.h"

namespace {

using namespace visit_tests;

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

}  // namespace
