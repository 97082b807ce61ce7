// torval --bulletin as a sysop or an event runs it: only in a game folder,
// with torval.cfg read as a visit reads it, and the same page whoever
// wrote it.
#include <gtest/gtest.h>

#include <dirent.h>

#include <ctime>

#include "e2e/e2e.h"
#include "records/usersfile.h"
#include "support/harness.h"

namespace {

// The text of a drop file: eleven lines, each ended by CR LF, with the real name sixth, the handle
// seventh and the node last.
constexpr const char* kDoor32 =
    "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nTest Caller\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n";

class BulletinToolTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Skips names that begin with a dot, which leaves out "." and ".." but hidden files too. The path
// must name a folder that can be opened.
int entries(const char* path) {
  DIR* d = ::opendir(path);
  int n = 0;
  while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
  ::closedir(d);
  return n;
}

// The opening tag stays in the result and the closing one does not: "<title>X</title>" gives
// "<title>X". A page without the opening tag gives an empty string.
std::string title(const std::string& page) {
  size_t at = page.find("<title>"), end = page.find("</title>");
  return at == std::string::npos ? "" : page.substr(at, end - at);
}

TEST_F(BulletinToolTest, OutsideAGameFolderMakesNothing) {
  Visit v = run_torval({"--bulletin"}, "", 10000);
  EXPECT_EQ(v.exit_code, 1);
  EXPECT_NE(v.errors.find("is no game folder (no users.dat)"), std::string::npos) << v.errors;
  EXPECT_EQ(entries("."), 0);
}

TEST_F(BulletinToolTest, NamesTheBbsOfTorvalCfgAndTheDayAndRefusesABrokenCfg) {
  write_players({make_player("Ann Able", "Ann Board", "Ann")});
  write_file("torval.cfg", "bbs-name My BBS\n");
  Visit v = run_torval({"--bulletin"}, "", 10000);
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  EXPECT_NE(v.output.find("torval: wrote scores.asc, scores.ans and scores.html in " + dir_.path() +
                          " (1 board of My BBS)"),
            std::string::npos)
      << v.output;
  char today[16];
  std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  for (const char* f : {"scores.asc", "scores.ans"}) {
    EXPECT_NE(read_file(f).find("the boards of My BBS"), std::string::npos) << f;
    EXPECT_NE(read_file(f).find(std::string("as of ") + today), std::string::npos) << f;
  }
  EXPECT_NE(read_file("scores.html").find("<title>Torval III: the boards of My BBS</title>"), std::string::npos);

  // Kept from the good run, so that the refused run below can be shown to leave the page byte for
  // byte as it was.
  const std::string page = read_file("scores.html");
  // The first line is still valid and the typo stands on the second, so the message must count
  // lines as well as name the keyword.
  write_file("torval.cfg", "bbs-name My BBS\nbbs-nmae typo\n");
  Visit bad = run_torval({"--bulletin"}, "", 10000);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.errors.find("torval.cfg line 2: unknown keyword 'bbs-nmae'"), std::string::npos) << bad.errors;
  EXPECT_EQ(read_file("scores.html"), page);
}

TEST_F(BulletinToolTest, TheTitleIsTheSameAfterAVisitAndAfterTheTool) {
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
  write_file("DOOR32.SYS", kDoor32);
  // The keys answer a new player's questions, board name and then handle, before Q and Y quit; the
  // two blanks are for the pauses after.
  Visit visit = run_torval({"-D", "DOOR32.SYS", "--no-delay", "--seed", "5"}, "Board One\rOne\rQY  ");
  ASSERT_EQ(visit.exit_code, 0) << visit.errors;
  const std::string after_visit = title(read_file("scores.html"));
  EXPECT_EQ(after_visit, "<title>Torval III: the boards of Torval BBS");
  Visit tool = run_torval({"--bulletin"}, "", 10000);
  ASSERT_EQ(tool.exit_code, 0) << tool.errors;
  EXPECT_EQ(title(read_file("scores.html")), after_visit);
  // Nothing was played between the two runs, so the tool has to recognise the standings the visit
  // wrote.
  EXPECT_NE(tool.output.find("hold these standings already"), std::string::npos) << tool.output;
}

}  // namespace
