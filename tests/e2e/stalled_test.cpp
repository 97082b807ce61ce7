// A caller whose terminal stops reading: the built door on an inherited
// socket (-S) whose other end takes the caller's keys and then never reads
// again, so the door's output fills the socket and no write makes
// progress. The visit must still end, the caller's game saved: after the
// write time-out, or at once on the BBS's SIGHUP.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "records/record.h"
#include "records/usersfile.h"
#include "e2e/e2e.h"
#include "support/harness.h"

namespace {

const char* kDoor32 =
    "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nTest Caller\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n";

class StalledCaller : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
    write_file("DOOR32.SYS", kDoor32);
    write_players({make_player("Test Caller", "Old Name BBS", "Tester")});
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) ::close(caller_);
  }

  // Starts the door on an inherited socket (its fd 3) with a small send
  // buffer, or (`connect_back`) on the link it connects to a loopback port
  // (--connect), whose receive buffer is small.
  void start(const std::vector<std::string>& extra, bool connect_back = false) {
    std::vector<std::string> args = {"-D", "DOOR32.SYS", "--raw", "--no-delay", "--seed", "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    int small = 4096;
    int ends[2] = {-1, -1}, listener = -1;
    if (connect_back) {
      listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof a;
      ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
      ASSERT_EQ(::listen(listener, 1), 0);
      ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
      args.push_back("--connect");
      args.push_back(std::to_string(ntohs(a.sin_port)));
    } else {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      args.push_back("-S");
      args.push_back("3");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      // Fd 3 without close-on-exec: the door inherits it.
      if (ends[0] == 3)
        ::fcntl(3, F_SETFD, 0);
      else if (ends[0] >= 0)
        ::dup2(ends[0], 3);
      int null_fd = ::open("/dev/null", O_RDWR);
      int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(TORVAL_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(TORVAL_BINARY, argv.data());
      ::_exit(127);
    }
    ::signal(SIGPIPE, SIG_IGN);
    if (connect_back) {
      pollfd p{listener, POLLIN, 0};
      caller_ = ::poll(&p, 1, 20000) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
      ::close(listener);
      ASSERT_GE(caller_, 0) << "the door never connected";
    } else {
      ::close(ends[0]);
      caller_ = ends[1];
    }
  }

  void type(const std::string& keys) { ASSERT_EQ(::write(caller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads what the door shows until `marker` has come `times` times.
  bool read_until(const std::string& marker, int times) {
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      size_t count = 0;
      for (size_t at = seen.find(marker); at != std::string::npos; at = seen.find(marker, at + 1)) ++count;
      if (count >= static_cast<size_t>(times)) return true;
      pollfd p{caller_, POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buf[4096];
      ssize_t n = ::read(caller_, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
    }
    return false;
  }

  // Whether the door is in a write() (its /proc/PID/syscall), within 20 s.
  bool seen_writing() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string want = std::to_string(SYS_write) + " ";
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
      std::string line;
      if (std::getline(in, line) && line.rfind(want, 0) == 0) return true;
      ::usleep(1000);
    }
    return false;
  }

  // The door's exit code, or -1 when it had not ended after `timeout_ms`.
  int finish(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      ::usleep(2000);
    }
    return -1;
  }

  // The caller renames the board, then asks for the menu again and again
  // and reads none of it.
  void rename_then_stop_reading() {
    type("TYRenamed BBS\rNewhandle\r");
    ASSERT_TRUE(read_until("Command (? = menu", 2)) << read_file("stderr.txt");
    type(std::string(2000, '?'));
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int caller_ = -1;
};

tUserRecord saved() {
  tUserRecord r;
  EXPECT_EQ(readplyr(&r, 0), 1);
  return r;
}

TEST_F(StalledCaller, OutputNobodyTakesEndsTheVisitAfterTheWriteTimeOut) {
  start({"--write-timeout", "1"});
  rename_then_stop_reading();
  EXPECT_EQ(finish(20000), 3) << read_file("stderr.txt");
  EXPECT_STREQ(saved().bbsname, "Renamed BBS");
  EXPECT_NE(read_file("torval.log").find("end: carrier lost (the caller took no output for 1 s), errorlevel 3"),
            std::string::npos)
      << read_file("torval.log");
}

// On the link the door connected itself (ENiGMA's socket mode). The write
// time-out is a minute: the hang-up must not wait for it.
TEST_F(StalledCaller, AHangUpEndsTheVisitWhileOutputWaits) {
  if (!std::ifstream("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall to see the door writing in";
  start({}, true);
  rename_then_stop_reading();
  ASSERT_TRUE(seen_writing());
  ::kill(pid_, SIGHUP);
  EXPECT_EQ(finish(10000), 3) << read_file("stderr.txt");
  EXPECT_STREQ(saved().bbsname, "Renamed BBS");
  EXPECT_NE(read_file("torval.log").find("end: carrier lost (signal 1 while output waited)"), std::string::npos)
      << read_file("torval.log");
}

}  // namespace
