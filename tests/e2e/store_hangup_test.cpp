// A caller who hangs up while another node holds torval.db's write lock:
// the visit's last writes (the visit counted, the standings' news) do not
// each sit out the store's full wait before the node is free again.
// Real processes: the holder's lock belongs to its own connection.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <string>

#include "e2e/e2e.h"
#include "records/record.h"
#include "support/harness.h"
#include "support/store_holder.h"

namespace {

TEST(StoreHangUp, TheLastWritesAfterAHangUpShareOneShortWait) {
  TempDir dir;
  copy_game_files();
  tUserRecord ann = make_player("Ann Alpha", "Alpha Board", "Ann");
  ann.laston = today_dt();
  write_players({ann});
  write_file("DOOR32.SYS",
             "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nAnn Alpha\r\nAnn Alpha\r\n100\r\n60\r\n1\r\n1\r\n");
  Node visit({"-D", "DOOR32.SYS", "--no-delay", "--hold", "0"});
  ASSERT_TRUE(visit.wait_for("Command (? = menu")) << visit.output() << visit.errors();
  StoreHolder busy;
  ::kill(visit.pid(), SIGHUP);
  // Each of the two writes waited the store's 5 s: 10 s and more.
  EXPECT_EQ(visit.finish(6000), 3) << read_file("torval.log");
  EXPECT_NE(read_file("torval.log").find("end: carrier lost (signal 1)"), std::string::npos)
      << read_file("torval.log");
}

}  // namespace
