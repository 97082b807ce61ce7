// The door's last screen on a BBS that stops reading the door's pty, pipe
// or socket (or link) the moment the door has exited (WWIV's STDIO pump,
// Envy): what it wrote
// must have been read by then, and a screen the BBS clears next must wait
// for the caller.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e.h"
#include "support/harness.h"

namespace {


struct HostRun {
  int exit_code = -1;  // -1: killed after the time-out
  std::string seen;    // what the BBS read before it stopped
};

// Plays the BBS's pump on the door `pid`: reads `from` at most 256 bytes
// at a time, one read every 20 ms (the pump also feeds the caller's line),
// answers each (marker, keys) in turn on `to` once the marker has been
// read, and stops reading as soon as the door has exited.
HostRun pump(pid_t pid, int from, int to, const std::vector<std::pair<std::string, std::string>>& answers) {
  HostRun run;
  size_t next = 0, seen_to = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    pollfd p{from, POLLIN, 0};
    if (::poll(&p, 1, 10) == 1) {
      char buf[256];
      ssize_t n = ::read(from, buf, sizeof buf);
      if (n > 0) run.seen.append(buf, static_cast<size_t>(n));
      ::usleep(20000);
    }
    if (next < answers.size()) {
      size_t at = run.seen.find(answers[next].first, seen_to);
      if (at != std::string::npos) {
        seen_to = at + answers[next].first.size();
        const std::string& keys = answers[next++].second;
        if (::write(to, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
      }
    }
  }
  return run;
}

// Starts the door with `in` as its stdin, `out` as its stdout and `fd3`
// (when not -1) as its descriptor 3; stderr goes to err.txt.
pid_t start_door(const std::vector<std::string>& args, int in, int out, int fd3 = -1) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (fd3 == 3)
      ::fcntl(3, F_SETFD, 0);  // dup2 onto itself would leave close-on-exec set
    else if (fd3 >= 0)
      ::dup2(fd3, 3);
    std::vector<char*> argv{const_cast<char*>(TORVAL_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TORVAL_BINARY, argv.data());
    ::_exit(127);
  }
  return pid;
}

// The door on a new pty, read by the pump.
HostRun run_on_pty(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& answers) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
  std::string slave_name = ::ptsname(master);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int slave = ::open(slave_name.c_str(), O_RDWR);
    ::close(master);
    start_door(args, slave, slave);  // in this new session, then waited for
    int st = 0;
    ::wait(&st);
    ::_exit(WIFEXITED(st) ? WEXITSTATUS(st) : 126);
  }
  HostRun run = pump(pid, master, master, answers);
  ::close(master);
  return run;
}

// The door on two pipes (the BBS's own stdio pump), or on a socket it
// inherits as descriptor 3 (-S 3), read by the pump.
HostRun run_on_link(std::vector<std::string> args, bool socket) {
  int keys[2], shown[2];
  if (socket) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, shown) != 0) return {};
    args.insert(args.end(), {"--raw", "-S", "3"});
    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = start_door(args, null_fd, null_fd, shown[0]);
    ::close(null_fd);
    ::close(shown[0]);
    HostRun run = pump(pid, shown[1], shown[1], {});
    ::close(shown[1]);
    return run;
  }
  if (::pipe2(keys, O_CLOEXEC) != 0 || ::pipe2(shown, O_CLOEXEC) != 0) return {};
  pid_t pid = start_door(args, keys[0], shown[1]);
  ::close(keys[0]);
  ::close(shown[1]);
  HostRun run = pump(pid, shown[0], keys[1], {});
  ::close(keys[1]);
  ::close(shown[0]);
  return run;
}

// ENiGMA's socket mode, read the same way: the door connects back to the
// test's loopback port; the test reads the link at the pace above, stops
// at the door's exit, and ends its side when the door has ended its own.
HostRun run_connected_back(std::vector<std::string> args) {
  HostRun run;
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return run;
  args.push_back("--connect");
  args.push_back(std::to_string(ntohs(a.sin_port)));
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDWR);
    int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(err, 2);
    ::close(listener);
    std::vector<char*> argv{const_cast<char*>(TORVAL_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(TORVAL_BINARY, argv.data());
    ::_exit(127);
  }
  pollfd p{listener, POLLIN, 0};
  int link = ::poll(&p, 1, 10000) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
  ::close(listener);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    pollfd q{link, POLLIN, 0};
    if (link >= 0 && ::poll(&q, 1, 10) == 1) {
      char buf[256];
      ssize_t n = ::read(link, buf, sizeof buf);
      if (n > 0) {
        run.seen.append(buf, static_cast<size_t>(n));
        ::usleep(20000);
      } else {
        ::close(link);  // the door ended the link: so does ENiGMA
        link = -1;
      }
    }
  }
  if (link >= 0) ::close(link);
  return run;
}

class LastScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
    tUserRecord ann = make_player("Ann Able", "Ann Board", "Ann");
    ann.laston = today_dt();
    write_players({ann});
    // As Envy writes it: comm type 0, and no socket the door should use.
    write_file("door32.sys", "0\r\n-1\r\n38400\r\nEnvy 0.3.2\r\n1\r\nAnn Able\r\nAnn\r\n20\r\n60\r\n1\r\n2\r\n");
  }
  TempDir dir_;
};

TEST_F(LastScreen, ReachesABbsThatStopsReadingAtTheDoorsExit) {
  const std::string refusal = "You are already playing Torval III on another node.";
  const std::string farewell = "Thanks for playing Torval III";
  struct Case {
    const char* what;
    bool other_node;  // Ann is in the game on another node: the refusal
    std::vector<std::string> hold;
    std::vector<std::pair<std::string, std::string>> answers;
    std::string last_words;
  };
  const Case cases[] = {
      {"refusal, held until a key", true, {}, {{kAnyKey, " "}}, refusal},
      {"refusal, not held", true, {"--hold", "0"}, {}, refusal},
      {"farewell, held until a key", false, {}, {{kMenu, "QY"}, {kAnyKey, " "}, {kAnyKey, " "}, {kAnyKey, " "}},
       farewell},
      {"farewell, not held", false, {"--hold", "0"}, {{kMenu, "QY"}, {kAnyKey, " "}, {kAnyKey, " "}}, farewell},
      {"refusal, held until the time-out", true, {"--hold", "1"}, {}, refusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<OnlineNode> other;
    if (c.other_node) other = std::make_unique<OnlineNode>(0);
    std::vector<std::string> args{"-D", "door32.sys", "--no-delay"};
    args.insert(args.end(), c.hold.begin(), c.hold.end());
    HostRun run = run_on_pty(args, c.answers);
    EXPECT_EQ(run.exit_code, 0) << read_file("err.txt");
    std::vector<std::string> screen = render(run.seen, 400, 80);
    EXPECT_TRUE(screen_has(screen, c.last_words)) << testing::PrintToString(run.seen);
    bool held = c.hold.empty() || c.hold[1] != "0";
    size_t words = run.seen.rfind(c.last_words.substr(0, 18));
    EXPECT_EQ(words != std::string::npos && run.seen.find(kAnyKey, words) != std::string::npos, held);
    // Nothing after the last screen: no stray half of an escape sequence.
    EXPECT_EQ(run.seen.substr(run.seen.size() - 4), "\x1b[0m") << testing::PrintToString(run.seen);
  }
}

TEST_F(LastScreen, ReachesABbsOnAPipeOrASocketThatStopsReadingAtTheDoorsExit) {
  OnlineNode other(0);
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "inherited socket" : "pipes");
    HostRun run = run_on_link({"-D", "door32.sys", "--no-delay", "--hold", "0"}, socket);
    EXPECT_EQ(run.exit_code, 0) << read_file("err.txt");
    EXPECT_TRUE(screen_has(render(run.seen, 400, 80), "You are already playing Torval III on another node."))
        << testing::PrintToString(run.seen);
    ASSERT_GE(run.seen.size(), 4u);
    EXPECT_EQ(run.seen.substr(run.seen.size() - 4), "\x1b[0m") << testing::PrintToString(run.seen);
  }
}

TEST_F(LastScreen, ReachesAConnectBackLinkThatStopsAtTheDoorsExit) {
  OnlineNode other(0);
  HostRun run = run_connected_back({"-D", "door32.sys", "--no-delay", "--hold", "0"});
  EXPECT_EQ(run.exit_code, 0) << read_file("err.txt");
  EXPECT_TRUE(screen_has(render(run.seen, 400, 80), "You are already playing Torval III on another node."))
      << testing::PrintToString(run.seen);
}

}  // namespace
