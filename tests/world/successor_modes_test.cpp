// A file made to follow one of the folder's files takes that file's mode,
// not the umask of whoever runs the door or a tool: the fresh torval.log
// after the full one moves to torval.log.1, and the new game's kept copy of
// torval.db. A sysop whose files are 0640 keeps 0640 when root runs the
// nightly event (root's umask is not the BBS user's).
#include <sys/stat.h>

#include <string>

#include "door/od.h"
#include "support/harness.h"
#include "world/gamedb.h"

namespace {

class SuccessorModesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    GameTest::TearDown();
  }
  static unsigned mode_of(const char* name) {
    struct stat st {};
    return ::stat(name, &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0;
  }
  mode_t old_umask_ = 022;
};

TEST_F(SuccessorModesTest, TheLogAfterAMoveAndTheKeptStoreTakeTheirForerunnersMode) {
  od_control.log_max_kb = 1;
  write_file("torval.log", std::string(1000, '.') + "\n");
  ASSERT_EQ(::chmod("torval.log", 0640), 0);
  od_log("a line past the limit: " + std::string(70, '.'));
  ASSERT_EQ(mode_of("torval.log.1"), 0640u);
  EXPECT_EQ(mode_of("torval.log"), 0640u) << "the log that took torval.log's place";

  NewsItem it;
  it.a = "old news";
  ASSERT_TRUE(post_news(it));
  ASSERT_EQ(::chmod(GAMEDB_FILE, 0640), 0);
  std::string why;
  ASSERT_TRUE(gamedb_keep_and_empty("torval-old.db", why)) << why;
  EXPECT_EQ(mode_of("torval-old.db"), 0640u) << "the kept copy of torval.db";
}

}  // namespace
