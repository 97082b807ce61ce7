// A caller who hangs up on a BBS that starts the door on a pty: what the
// door's side of the pty shows when the BBS closes its side.
#include <cstring>

#include "visit_fixture.h"

namespace visit_tests {
namespace {

// The pty is not the door's controlling terminal here (as under a BBS that
// gives it none, or gives it another), so closing the master sends no
// SIGHUP: the door has only what its side reads, which is end of input
// (EIO, POLLHUP). It ends the visit on that, saved, waiting for a key or
// in the middle of a line.
TEST_F(Visit, PtyClosedByTheBbsEndsTheVisitSavedWithoutASignal) {
  for (bool mid_line : {false, true}) {
    SCOPED_TRACE(mid_line ? "typing a name" : "at the first prompt");
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    write_file("DOOR32.SYS", door32(2, -1));
    ::unlink("hook.txt");
    ::unlink("torval.log");
    pid_t pid = start_door({"-D", "DOOR32.SYS"}, pty.slave, pty.slave, {pty.master});
    ::close(pty.slave);
    pty.slave = -1;
    std::string screen = read_until(pty.master, "Play? ");
    ASSERT_NE(screen.find("Play? "), std::string::npos) << testing::PrintToString(screen);
    if (mid_line) {
      send_all(pty.master, "yZe");
      read_until(pty.master, "Name: Ze");
    }
    ::close(pty.master);
    pty.master = -1;
    EXPECT_EQ(wait_door(pid), OD_EXIT_CARRIER_LOST);
    EXPECT_EQ(read_file("hook.txt"), "saved Ann Caller");
    std::string log = read_file("torval.log");
    EXPECT_NE(log.find("end: carrier lost, errorlevel 3"), std::string::npos) << log;
    EXPECT_EQ(log.find("signal"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace visit_tests
