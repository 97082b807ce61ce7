// Output to a caller who reads nothing: a socket whose other end is never
// read, so the kit's writes stop making progress. Each of the kit's ends
// of a visit must still come, with its own error level.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "door/fd_connection.h"
#include "door/od.h"
#include "support/harness.h"

namespace {

class StalledOutput : public GameTest {
 protected:
  void TearDown() override {
    GameTest::TearDown();
    for (int fd : caller_) ::close(fd);
  }

  // Screens for a caller who reads nothing, until the visit ends; its
  // error level.
  int show_screens(bool on_stdio) {
    int ends[2], keys[2];
    if (on_stdio) {
      // Standard output on a pipe the BBS no longer reads.
      if (::pipe2(ends, O_CLOEXEC) != 0 || ::pipe2(keys, O_CLOEXEC) != 0) return -2;
      caller_.insert(caller_.end(), {ends[0], ends[1], keys[0], keys[1]});
      od_attach(std::make_unique<StdioConnection>(keys[0], ends[1], false));
    } else {
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -2;
      // A small send buffer fills with the first screen.
      int small = 4096;
      ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      caller_.insert(caller_.end(), {ends[0], ends[1]});
      od_attach(std::make_unique<SocketConnection>(ends[0], SocketProtocol::raw));
    }
    return run_until_exit([] {
      const std::string screen(2000, 'x');
      for (int i = 0; i < 10000; ++i) od_disp_str(screen.c_str());
      od_flush();
    });
  }

  std::vector<int> caller_;  // both ends of every link, closed at the end
};

// The kit's clock: half a minute further at every look.
long long fast_clock() {
  static long long now = 0;
  return now += 30000;
}

TEST_F(StalledOutput, TheKitsEndsStillCome) {
  struct Case {
    const char* name;
    int minutes, idle_seconds, write_timeout;
    bool fast, on_stdio;
    int level;
    const char* logged;
  };
  const Case cases[] = {
      {"the write time-out", 60, 300, 1, false, false, OD_EXIT_CARRIER_LOST,
       "end: carrier lost (the caller took no output for 1 s), errorlevel 3"},
      {"the write time-out on stdio", 60, 300, 1, false, true, OD_EXIT_CARRIER_LOST,
       "end: carrier lost (the caller took no output for 1 s), errorlevel 3"},
      {"the time limit", 1, 3000, 3600, true, false, OD_EXIT_TIME_LIMIT, "end: time limit (while output waited)"},
      {"the inactivity time-out", 60, 10, 3600, true, true, OD_EXIT_INACTIVITY,
       "end: inactivity (while output waited)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    od_control.time_limit_minutes = c.minutes;
    od_control.inactivity_seconds = c.idle_seconds;
    od_control.write_timeout_seconds = c.write_timeout;
    od_set_clock(c.fast ? fast_clock : nullptr);
    EXPECT_EQ(show_screens(c.on_stdio), c.level);
    EXPECT_NE(read_file("torval.log").find(c.logged), std::string::npos) << read_file("torval.log");
    std::remove("torval.log");
    od_reset_for_tests();
    od_set_exit_function([](int level) { throw DoorExit{level}; });
  }
}

}  // namespace
