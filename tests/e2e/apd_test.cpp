// A bad apd.dat closes the game until the sysop mends it, instead of giving
// every player a day of no actions (or of a wrapped number).
#include <gtest/gtest.h>

#include "e2e/e2e.h"
#include "records/usersfile.h"
#include "support/harness.h"

namespace {

constexpr const char* kDoor32 =
    "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nTest Caller\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n";

TEST(ApdDat, ABadOneClosesTheGameAndTheLogNamesIt) {
  TempDir dir;
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
  write_file("DOOR32.SYS", kDoor32);
  for (const char* bad : {"lots\n", "0\n", "70000\n"}) {
    write_file("apd.dat", bad);
    Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay"}, "  ", 10000);
    EXPECT_EQ(v.exit_code, 1) << bad;
    EXPECT_TRUE(screen_has(render(v.output, 25, 80), "The game is closed for maintenance.")) << v.output;
    EXPECT_NE(read_file("torval.log").find("error: apd.dat line 1: '"), std::string::npos) << read_file("torval.log");
    EXPECT_EQ(read_file(USERS_FILE), "") << "nobody is let in";
  }
  write_file("apd.dat", "250\n");
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "5"}, "Board One\rOne\rQY  ");
  EXPECT_EQ(v.exit_code, 0) << v.errors;
}

}  // namespace
