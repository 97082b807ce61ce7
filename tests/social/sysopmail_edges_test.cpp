// The sysop's netmail screens and the pack at their edges: a delete the
// sysop answers No, paging past the last page, a dropped player whose name
// a live player has taken, and the names of the stores a new game keeps.
#include "social/sysopmail.h"

#include <sys/stat.h>

#include <ctime>
#include <sstream>

#include "records/usersfile.h"
#include "social/sysopmail_fixture.h"
#include "support/harness.h"
#include "sysop/admin.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

using SysopMailEdgesTest = SysopMailTest;

TEST_F(SysopMailEdgesTest, DeleteAnsweredNoKeepsTheMessage) {
  ASSERT_EQ(deliver_mail(ann, {-1, "Cy", ""}, "keep me", {"x"}), MailResult::delivered);
  keys("D1\rNQ");
  sysop_netmail();
  ASSERT_EQ(mailbox("").size(), 1u);
  EXPECT_EQ(read_file("torval.log").find("sysop delete"), std::string::npos);
}

// Paging on past the last page stays on it (and back before the first on
// the first): the list never shows an empty page while messages wait.
TEST_F(SysopMailEdgesTest, PagingStopsAtTheLastAndTheFirstPage) {
  // From several senders: one may leave only so many in a box.
  for (int i = 0; i < 16; ++i) {
    MailSender from{"", "Ann" + std::to_string(i % 4), "Anns BBS", "Ann"};
    ASSERT_EQ(deliver_mail(from, {-1, "Cy", ""}, "m" + std::to_string(i), {}), MailResult::delivered);
  }
  auto last_list = [this] {
    std::string o = output();
    return o.substr(o.rfind("Netmail of all players"));
  };
  keys("]]]Q");
  sysop_netmail();
  EXPECT_NE(last_list().find("016 "), std::string::npos) << last_list();
  keys("]][Q");
  sysop_netmail();
  EXPECT_NE(last_list().find("001 "), std::string::npos) << last_list();
  keys("[[Q");
  sysop_netmail();
  EXPECT_NE(last_list().find("001 "), std::string::npos) << last_list();
}

// A live player who has the dropped player's name keeps the mail that name
// holds; the news still tells of the dropped board.
TEST_F(SysopMailEdgesTest, PackKeepsTheMailOfALivePlayerOfTheDroppedName) {
  write_players({make_player("Ann"), make_player("Gone", "Gone Board", "Goner"),
                 make_player("Gone", "New Board", "Newer")});
  ASSERT_EQ(deliver_mail(ann, {-1, "Newer", ""}, "for the new one", {"x"}), MailResult::delivered);
  tUserRecord g;
  ASSERT_EQ(readplyr(&g, 1), 1);
  g.status = STATUS_DELETED;
  ASSERT_EQ(saveplyr(&g, 1), 1);
  ASSERT_EQ(run_maintenance(0, dt{2026, 3, 10}, out, err), 0) << err.str();
  EXPECT_EQ(mailbox("Gone").size(), 1u);
  auto news = news_between(0, 1 << 30);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].a, "Gone Board");
}

// mail-days counts whole days back from now: a message exactly that old is
// kept, one a second older goes.
TEST_F(SysopMailEdgesTest, MailExactlyMailDaysOldIsKept) {
  static int64_t now = 0;
  gamedb_set_clock([] { return now; });
  const int64_t run_at = 170LL * 86400;
  now = run_at - 60LL * 86400 - 1;
  deliver_mail(ann, {-1, "Cy", ""}, "a second too old", {});
  now = run_at - 60LL * 86400;
  deliver_mail(ann, {-1, "Cy", ""}, "just old enough", {});
  now = run_at;
  ASSERT_EQ(run_maintenance(0, dt{2026, 3, 10}, out, err, 14, 60), 0) << err.str();
  auto box = mailbox("Cy");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].subject, "just old enough");
}

// The kept store carries the kept players file's stamp, "-2" and all when
// two new games fall in one second, so each old game keeps its own mail.
TEST_F(SysopMailEdgesTest, NewGameKeepsTheStoreUnderThePlayersFilesStamp) {
  const std::time_t now = 1773146096;
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (const char* subject : {"first game", "second game"}) {
    write_players({make_player("Cy")});
    ASSERT_EQ(deliver_mail(ann, {-1, "Cy", ""}, subject, {"x"}), MailResult::delivered);
    std::istringstream in;
    ASSERT_EQ(run_new_game(true, now, in, out, err), 0) << err.str();
  }
  struct stat st {};
  EXPECT_EQ(::stat((std::string("users-") + stamp + ".dat").c_str(), &st), 0);
  for (auto [name, subject] : {std::pair{std::string("torval-") + stamp + ".db", "first game"},
                               std::pair{std::string("torval-") + stamp + "-2.db", "second game"}}) {
    SCOPED_TRACE(name);
    gamedb_close();
    ASSERT_EQ(::stat(name.c_str(), &st), 0) << out.str();
    ASSERT_EQ(std::rename(name.c_str(), GAMEDB_FILE), 0);
    auto box = mailbox("Cy");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].subject, subject);
  }
}

}  // namespace
