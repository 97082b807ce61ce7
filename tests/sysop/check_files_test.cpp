// torval --check on the folder as a whole: the encoding of each file, apd.dat,
// and files the BBS's user could no longer use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "sysop/check.h"
#include "support/harness.h"

namespace {

class CheckFilesTest : public GameTest {};

TEST_F(CheckFilesTest, ApdDatMustBeAWholeNumberFrom1To32767) {
  const struct {
    const char* bytes;
    bool good;
  } cases[] = {
      {"250\r\n", true}, {" 1 \n", true}, {"32767", true}, {"", true},  // empty: the usual 100
      {"lots\n", false},  {"0\n", false}, {"-5\n", false}, {"70000\n", false}, {"12 actions\n", false},
      {"\n250\n", false},
  };
  for (const auto& c : cases) {
    CheckReport r;
    check_apd_dat(c.bytes, r);
    EXPECT_EQ(r.problems.empty(), c.good) << '"' << c.bytes << '"';
    if (!c.good && !r.problems.empty()) {
      EXPECT_NE(r.problems[0].find("apd.dat:1: '"), std::string::npos) << r.problems[0];
    }
  }
  CheckReport r;
  check_apd_dat("lots\n", r);
  EXPECT_EQ(r.problems, std::vector<std::string>{"apd.dat:1: 'lots' is no whole number of actions from 1 to 32767"});
}

TEST_F(CheckFilesTest, SaysEachFilesEncodingAndNamesWhatCp437Lacks) {
  write_file("virus.dat", "Plain\n");
  write_file("msgsa.dat", "\xC4\xC4 a DOS line\n");
  write_file("cpu.dat", "Caf\xC3\xA9 PC\n\xE2\x82\xAC" "500\n");
  CheckReport report;
  std::vector<std::string> notes;
  check_folder_files(report, notes);
  EXPECT_NE(std::find(notes.begin(), notes.end(), "virus.dat: ASCII (read the same as CP437 or UTF-8)"), notes.end());
  EXPECT_NE(std::find(notes.begin(), notes.end(), "msgsa.dat: CP437"), notes.end());
  EXPECT_NE(std::find(notes.begin(), notes.end(), "cpu.dat: UTF-8, read as CP437"), notes.end());
  EXPECT_EQ(report.problems,
            std::vector<std::string>{"cpu.dat:2: '\xE2\x82\xAC' (U+20AC) has no CP437 character and shows as '?'"});
}

// A file the folder's owner cannot write is named with the command that
// gives it back; as root the folder is given to another user to show it.
TEST_F(CheckFilesTest, NamesAFileTheFoldersOwnerCannotReadAndWrite) {
  write_file("users.dat", "");
  write_file("torval.log", "");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(".", 65534, 65534), 0);
    ASSERT_EQ(::chown("torval.log", 65534, 65534), 0);
    ::chmod("torval.log", 0644);
  } else {
    ::chmod("users.dat", 0444);
  }
  CheckReport report;
  std::vector<std::string> notes;
  check_folder_files(report, notes);
  ASSERT_EQ(report.problems.size(), 1u) << testing::PrintToString(report.problems);
  const std::string& p = report.problems[0];
  EXPECT_EQ(p.rfind("users.dat:0: owned by ", 0), 0u) << p;
  EXPECT_NE(p.find(::geteuid() == 0 ? "mend it with: chown " : "mend it with: chmod u+rw "), std::string::npos) << p;
  EXPECT_NE(p.find("/users.dat"), std::string::npos) << p;
}

}  // namespace
