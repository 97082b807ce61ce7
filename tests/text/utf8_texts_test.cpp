// text.dat, torval.cfg, the data files and the display files saved as UTF-8
// show what their CP437 originals show.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "door/charset.h"
#include "door/cmdline.h"
#include "door/od.h"
#include "league/league.h"
#include "sysop/textkeys.h"
#include "support/harness.h"
#include "text/text.h"
#include "world/datafile.h"

namespace {

class Utf8TextsTest : public GameTest {
 protected:
  std::string shown_by(const std::string& text_dat) {
    write_file("text.dat", text_dat);
    keys("");
    for (const std::string& key : shown_text_keys()) text(key.c_str());
    return output();
  }
};

TEST_F(Utf8TextsTest, ShippedTextDatInUtf8ShowsTheSameBytes) {
  const std::string cp437 = read_file(std::string(TORVAL_SOURCE_DIR) + "/data/text.dat");
  const std::string utf8 = cp437_to_utf8(cp437);
  ASSERT_TRUE(is_utf8_text(utf8));
  const std::string want = shown_by(cp437);
  ASSERT_GT(want.size(), cp437.size() / 2);
  EXPECT_EQ(shown_by(utf8), want);
}

// The UTF-8 verdict on text.dat follows the file written over in place,
// its inode kept: a new size, or the same size with another mtime.
TEST_F(Utf8TextsTest, TextDatWrittenOverInPlaceIsJudgedAnew) {
  struct Step {
    const char* bytes;
    time_t mtime;
    const char* shown;
  };
  const Step steps[] = {
      {"0050 Caf\x82\n", 1000000, "Caf\x82"},          // CP437
      {"0050 Caf\xC3\xA9\n", 1000000, "Caf\x82"},     // UTF-8, one byte longer
      {"0050 Caf\x82!\n", 2000000, "Caf\x82!"},        // CP437 of that size
      {"0050 Caf\xC3\xA9\n", 3000000, "Caf\x82"},     // and UTF-8 again
  };
  ino_t inode = 0;
  for (const Step& step : steps) {
    write_file("text.dat", step.bytes);
    const struct timespec times[2] = {{step.mtime, 0}, {step.mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "text.dat", times, 0), 0);
    struct stat st {};
    ASSERT_EQ(::stat("text.dat", &st), 0);
    if (inode) {
      ASSERT_EQ(st.st_ino, inode) << "written over in place";
    }
    inode = st.st_ino;
    clear_output();
    text("0050");
    EXPECT_EQ(output(), step.shown) << step.bytes;
  }
}

TEST_F(Utf8TextsTest, DataAndDisplayFilesAndTheBbsNameReadAsCp437) {
  write_file("virus.dat", "Caf\xC3\xA9 \xE2\x96\x91\n");
  EXPECT_EQ(load_text_file("virus.dat"), std::optional<std::string>("Caf\x82 \xB0\n"));

  write_file("intro.asc", "\xE2\x95\x90\xE2\x95\x90 Caf\xC3\xA9\n");
  keys("");
  od_send_file("intro.asc");
  EXPECT_NE(output().find("\xCD\xCD Caf\x82\r\n"), std::string::npos);

  ConfigResult cfg = parse_kit_config("bbs-name Caf\xC3\xA9 \xE2\x96\x91 BBS\n", "torval.cfg");
  ASSERT_TRUE(cfg.error.empty()) << cfg.error;
  EXPECT_EQ(cfg.options.bbs_name, std::optional<std::string>("Caf\x82 \xB0 BBS"));

  std::vector<MemberLine> members;
  std::string why;
  ASSERT_TRUE(parse_members("21:1/101 Caf\xC3\xA9 BBS\n", "league.members", members, why)) << why;
  EXPECT_EQ(members.at(0).bbs_name, "Caf\x82 BBS");
}

}  // namespace
