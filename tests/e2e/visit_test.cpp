// Whole visits of the built binary under a drop file, on the shipped data,
// seen on an emulated terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "e2e/e2e.h"
#include "records/record.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

const char* kDoor32 =
    "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nTest Caller\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n";

class VisitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_game_files();
    write_file("DOOR32.SYS", kDoor32);
  }
  TempDir dir_;
};

tUserRecord only_record() {
  std::string file = read_file(USERS_FILE);
  EXPECT_EQ(file.size(), RECORD_SIZE);
  tUserRecord r;
  decode_record(file, r);
  return r;
}

TEST_F(VisitTest, NewPlayerPlaysToTheTopTenAndLeaves) {
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "7"},
                       "Pixel Palace\rZed\rRQY  ");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  auto screen = render(v.output, 400, 80);
  EXPECT_TRUE(screen_has(screen, "Torval III, The Virtual BBS Simulation Game"));
  EXPECT_TRUE(screen_has(screen, "Release 08232000"));
  EXPECT_TRUE(screen_has(screen, "Pixel Palace"));
  tUserRecord r = only_record();
  EXPECT_STREQ(r.realname, "Test Caller");
  EXPECT_STREQ(r.bbsname, "Pixel Palace");
  EXPECT_STREQ(r.sysopname, "Zed");
  EXPECT_EQ(r.plyrnum, 0);
}

// A name that would retitle and clear other players' screens, or forge a
// log line, is stored and logged clean.
TEST_F(VisitTest, NamesWithEscapesAreStoredAndLoggedClean) {
  write_file("DOOR32.SYS",
             "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\n\x1b]0;owned\x07" "Evil\x1b[2J\x1b[H Caller\r\nEv\r\n100\r\n60\r\n1\r\n1\r\n");
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "5"}, "Board One\rOne\rQY  ");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  EXPECT_STREQ(only_record().realname, "Evil Caller");
  std::string log = read_file("torval.log");
  EXPECT_NE(log.find("start: caller 'Evil Caller', drop file"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);

  std::remove(USERS_FILE);
  std::remove("torval.log");
  v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "-U", "Bob\n2026-01-01 00:00:00 node 9: end: forged"},
                 "Board Two\rTwo\rQY  ");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  EXPECT_STREQ(only_record().realname, "Bob2026-01-01 00:00:00 node 9: end:");  // cut at 35
  log = read_file("torval.log");
  EXPECT_EQ(log.find("\n2026-01-01 00:00:00 node 9"), std::string::npos) << log;
}

// ENiGMA's socket mode: the DOOR32.SYS names no socket, the door connects
// back to the port it is given. A whole visit, then one cut short by the
// caller's hang-up, which keeps the progress.
TEST_F(VisitTest, ConnectBackVisitPlaysAndAHangUpKeepsTheProgress) {
  write_file("DOOR32.SYS", "2\r\n-1\r\n38400\r\nENiGMA 0.5\r\n1\r\nTest Caller\r\nTester\r\n100\r\n546\r\n1\r\n1\r\n");
  Visit v = run_torval_connected({"-D", "DOOR32.SYS", "--no-delay", "--seed", "7"}, "Pixel Palace\rZed\rRQY  ");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  EXPECT_EQ(v.errors, "");  // nothing on the pty ENiGMA ignores
  auto screen = render(v.output, 400, 80);
  EXPECT_TRUE(screen_has(screen, "Torval III, The Virtual BBS Simulation Game"));
  EXPECT_TRUE(screen_has(screen, "Pixel Palace"));
  EXPECT_STREQ(only_record().bbsname, "Pixel Palace");

  int actions = only_record().actions;
  v = run_torval_connected({"-D", "DOOR32.SYS", "--no-delay", "--seed", "3"}, "WWWWW");
  EXPECT_EQ(v.exit_code, 3) << v.errors;
  EXPECT_LT(only_record().actions, actions);
  EXPECT_NE(read_file("torval.log").find("end: carrier lost, errorlevel 3"), std::string::npos);
}

TEST_F(VisitTest, DroppedLineKeepsTheCallersProgress) {
  // Ten moves of work, then the input ends: carrier lost, record written.
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "3"}, "Dropped\rDrop\rWWWWWWWWWW");
  EXPECT_EQ(v.exit_code, 3) << v.errors;
  tUserRecord r = only_record();
  EXPECT_STREQ(r.bbsname, "Dropped");
  EXPECT_LT(r.actions, 100);
  // One line for the lost line, naming whose visit it was.
  std::string log = read_file("torval.log");
  EXPECT_EQ(log.find("carrier lost"), log.rfind("carrier lost")) << log;
  EXPECT_NE(log.find("end: carrier lost, errorlevel 3, board 'Dropped', handle 'Drop'"), std::string::npos) << log;
}

TEST_F(VisitTest, ScreensShowNoRawCodesAndStayWithin80Columns) {
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "11"},
                       "Wide Load\rWidey\r?RULWVMAEBCTNSQAQBQCQDQEQQPRQXQY    ");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  auto screen = render(v.output, 2000, 132);
  std::regex raw_code("[~|][A-Z][A-Z0-9]");
  for (size_t i = 0; i < screen.size(); ++i) {
    std::string row = screen[i];
    EXPECT_FALSE(std::regex_search(row, raw_code)) << "row " << i << ": " << row;
    // Count columns, not bytes: glyphs of the code page arrive as UTF-8.
    size_t cols = 0;
    for (unsigned char c : row)
      if ((c & 0xC0) != 0x80) ++cols;
    EXPECT_LE(cols, 80u) << "row " << i << ": " << row;
  }
}

// --version names the program, its version and the release the title
// banner shows, without starting a visit.
TEST_F(VisitTest, VersionSaysWhatThisIsAndWhichRelease) {
  Visit v = run_torval({"--version"}, "");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  EXPECT_EQ(v.output,
            "Torval III, The Virtual BBS Simulation Game: a door for BBSes on Linux\n"
            "Version 3.10df of the door, playing game release 08232000\n");
  EXPECT_FALSE(std::filesystem::exists(USERS_FILE));
}

// A terminal without the PC's characters: --charset ascii, or a caller
// without ANSI, gets look-alikes and never a byte above 127.
TEST_F(VisitTest, AsciiCallersGetNoByteAbove127) {
  const std::string keys = "Plain Jane\rJane\r?RULWVMAEBCTNSQAQBQCQDQEQQPRQXQY    ";
  // DOOR32.SYS with line 10, the emulation, at 0: no ANSI.
  const std::string no_ansi = "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nTest Caller\r\nTester\r\n100\r\n60\r\n0\r\n1\r\n";
  for (int plain = 0; plain < 2; ++plain) {
    SCOPED_TRACE(plain ? "caller without ANSI" : "--charset ascii");
    std::filesystem::remove(USERS_FILE);
    write_file("DOOR32.SYS", plain ? no_ansi : kDoor32);
    std::vector<std::string> args = {"-D", "DOOR32.SYS", "--no-delay", "--seed", "5"};
    if (!plain) args.insert(args.end(), {"--charset", "ascii"});
    Visit v = run_torval(args, keys);
    ASSERT_EQ(v.exit_code, 0) << v.errors;
    size_t high = 0;
    for (unsigned char c : v.output)
      if (c > 127) ++high;
    EXPECT_EQ(high, 0u);
    auto screen = render(v.output, 2000, 80);
    EXPECT_TRUE(screen_has(screen, std::string(78, '-')));  // the banner's rule
    EXPECT_TRUE(screen_has(screen, "Plain Jane"));
    EXPECT_EQ(v.output.find('\x1b') == std::string::npos, plain == 1);  // colours only with ANSI
  }
}

// A UTF-8 caller under a CP437 entry (the BBS converts only the door's
// output): what is typed is read as UTF-8. The board name, ASCII only, is
// refused naming the letters instead of losing them; the real name from
// the drop file keeps its CP437 letters.
TEST_F(VisitTest, Utf8TypingUnderACp437EntryIsReadAsUtf8) {
  write_file("DOOR32.SYS",
             "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nJos\x82 Caller\r\nJ\r\n100\r\n60\r\n1\r\n1\r\n");
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "5"},
                       "Sch\xc3\xb6n Caf\xc3\xa9\rSchoen Cafe\rZ\xc3\xbc\r\rQY  ");
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  EXPECT_NE(v.output.find("Sch\x94n Caf\x82"), std::string::npos);  // echoed as CP437
  EXPECT_NE(v.output.find("\x94 \x82 cannot be used."), std::string::npos);
  EXPECT_NE(v.output.find("\x81 cannot be used."), std::string::npos);
  tUserRecord r = only_record();
  EXPECT_STREQ(r.realname, "Jos\x82 Caller");
  EXPECT_STREQ(r.bbsname, "Schoen Cafe");
  EXPECT_STREQ(r.sysopname, "Jos\x82 Caller");  // the handle's default after the refusal
}

}  // namespace

namespace {

TEST_F(VisitTest, FullPlayersFileStopsANewCallerWithErrorLevel1) {
  std::vector<tUserRecord> all;
  for (int i = 0; i < 255; ++i) all.push_back(make_player("P" + std::to_string(i)));
  write_players(all);
  Visit v = run_torval({"-D", "DOOR32.SYS", "--no-delay"}, " ");
  EXPECT_EQ(v.exit_code, 1) << v.errors;
  EXPECT_TRUE(screen_has(render(v.output, 100, 80), "Unable to access user file.  File may be locked or full."));
  EXPECT_EQ(read_file(USERS_FILE).size(), 255 * RECORD_SIZE);
}

}  // namespace

namespace {

TEST_F(VisitTest, SysopMenuOpensFromAShellWithoutADropFile) {
  std::remove("DOOR32.SYS");
  write_players({make_player("Ann"), make_player("Bob")});
  Visit v = run_torval({"CONFIG", "--no-delay"}, "The Sysop\rAQQ ");
  EXPECT_EQ(v.exit_code, 0) << v.errors;
  auto screen = render(v.output, 200, 80);
  EXPECT_TRUE(screen_has(screen, "Torval's REAL sysop menu"));
  EXPECT_TRUE(screen_has(screen, "Player Listings"));
  EXPECT_TRUE(screen_has(screen, "002 Bob"));
  EXPECT_TRUE(screen_has(screen, "Exiting Sysop Menu..."));
}

TEST_F(VisitTest, CheckIsCleanOnTheShippedData) {
  Visit v = run_torval({"--check"}, "");
  EXPECT_EQ(v.exit_code, 0) << v.output;
  write_file("text.dat", read_file("text.dat") + "0050 a misspelt ~In\n");
  v = run_torval({"--check"}, "");
  EXPECT_EQ(v.exit_code, 1);
  EXPECT_NE(v.output.find("\"~In\" is not a substitution code"), std::string::npos) << v.output;
}

}  // namespace
