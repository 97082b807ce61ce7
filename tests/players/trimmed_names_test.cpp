// Board names and handles are kept without blanks at either end, however
// they are given (naming, renaming, the sysop's editor), and an old record
// that still holds one is matched as if it did not.
#include "players/ranking.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "sysop/sysop.h"
#include "world/globals.h"

namespace {

class TrimmedNamesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
    write_players({make_player("Ann", "Anns BBS", "Ann"), make_player("Old", "Old Board ", "Oldie ")});
    plyrcnt = livecnt = 2;
    readplyr(&plyr, 0);
  }
  static tUserRecord slot(int n) {
    tUserRecord r;
    EXPECT_EQ(readplyr(&r, n), 1);
    return r;
  }
};

TEST_F(TrimmedNamesTest, RenameStoresTheNameTrimmed) {
  keys("  Trail Board   \r");
  change_title();
  EXPECT_STREQ(plyr.bbsname, "Trail Board");
  keys("Handy  \r");
  change_handle();
  EXPECT_STREQ(plyr.sysopname, "Handy");
}

TEST_F(TrimmedNamesTest, AnOldRecordsTrailingBlankStillClaimsItsName) {
  keys("Old Board\rFresh\r");
  change_title();
  EXPECT_TRUE(showed("0402")) << "taken, though the record holds \"Old Board \"";
  EXPECT_STREQ(plyr.bbsname, "Fresh");
  EXPECT_TRUE(name_clash("Oldie ", "Old", "Oldie", "Ann"));
}

TEST_F(TrimmedNamesTest, SysopEditorStoresTheNameTrimmed) {
  keys("1 Edited Board  \rA Ed  \rQ");
  plyredit(1);
  tUserRecord r = slot(1);
  EXPECT_STREQ(r.bbsname, "Edited Board");
  EXPECT_STREQ(r.sysopname, "Ed");
}

}  // namespace
