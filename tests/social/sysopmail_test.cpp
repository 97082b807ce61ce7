// The sysop's side of netmail and news: the pack takes a dropped player's
// mail with it, the nightly run keeps news and mail to their days, the
// sysop reads and deletes any message and posts an announcement.
#include "social/sysopmail.h"

#include <filesystem>
#include <sstream>

#include "social/news.h"
#include "records/usersfile.h"
#include "social/sysopmail_fixture.h"
#include "support/harness.h"
#include "sysop/admin.h"
#include "sysop/sysop.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {


// Ann's letter is addressed to the handle Goner but filed under the player name Gone, so the
// mailbox, the away events and the log line are all looked up by "Gone". The letter to Cy is the
// control: the pack must leave it alone.
TEST_F(SysopMailTest, PackDeletesTheDroppedPlayersMailAndTellsTheNews) {
  ASSERT_EQ(deliver_mail(ann, {-1, "Goner", ""}, "bye", {"x"}), MailResult::delivered);
  ASSERT_EQ(deliver_mail(ann, {-1, "Cy", ""}, "hi", {"x"}), MailResult::delivered);
  post_away("Gone", NewsItem{});
  tUserRecord g;
  // Slots count from 0, so slot 1 is Gone. Saving the record with STATUS_DELETED is what makes the
  // run below drop the player.
  ASSERT_EQ(readplyr(&g, 1), 1);
  g.status = STATUS_DELETED;
  ASSERT_EQ(saveplyr(&g, 1), 1);
  ASSERT_EQ(run_maintenance(0, dt{2026, 3, 10}, out, err), 0) << err.str();
  EXPECT_TRUE(mailbox("Gone").empty());
  EXPECT_EQ(mailbox("Cy").size(), 1u);
  EXPECT_TRUE(take_away("Gone").empty());
  auto news = news_between(0, 1 << 30);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].kind, NewsKind::deleted);
  // The news item carries the board name, not the player name the mail was filed under.
  EXPECT_EQ(news[0].a, "Gone Board");
  EXPECT_NE(read_file("torval.log").find("pack: 1 netmail message(s) of players who are gone deleted ('Gone')"), std::string::npos);
}

// Mail ages by the store's clock, news by the day set in each item. On day 170 the letter of day
// 100 is 70 days old and goes, while the one of day 150 is 20 days old and stays. With 14 news
// days the items 20 and 14 days back go and 13 stays, so the run's own day counts as one of the
// 14.
TEST_F(SysopMailTest, NightlyRunKeepsNewsAndMailToTheirDays) {
  const dt day{2026, 3, 10};
  // Static, so that the lambda below can read it without a capture and still be passed as a plain
  // function pointer.
  static int64_t now = 0;
  now = 100LL * 86400;
  gamedb_set_clock([] { return now; });
  deliver_mail(ann, {-1, "Cy", ""}, "old", {});  // day 100
  now = 150LL * 86400;
  deliver_mail(ann, {-1, "Cy", ""}, "new", {});
  now = 170LL * 86400;
  for (int back : {20, 14, 13, 0}) {
    NewsItem it;
    it.day = day_of(day) - back;
    it.a = std::to_string(back);
    post_news(it);
  }
  ASSERT_EQ(run_maintenance(0, day, out, err, 14, 60), 0) << err.str();
  auto kept = news_between(0, 1 << 30);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].a, "0");
  EXPECT_EQ(kept[1].a, "13");
  auto box = mailbox("Cy");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].subject, "new");
  EXPECT_NE(out.str().find("removed 2 news item(s) past 14 days and 1 netmail message(s) past 60 days"),
            std::string::npos)
      << out.str();
  // mail-days 0 keeps all mail.
  ASSERT_EQ(run_maintenance(0, day, out, err, 14, 0), 0);
  EXPECT_EQ(mailbox("Cy").size(), 1u);
}

TEST_F(SysopMailTest, SysopReadsDeletesAndAnnounces) {
  deliver_mail(ann, {-1, "Cy", ""}, "first", {"\x1b[2Jbody ~CR"});
  deliver_mail(ann, {-1, "Goner", ""}, "second", {"x"});
  // The newest is number 1: read number 2 and delete it, post, leave.
  keys("R2\r D2\rYPParty at the sysop's tonight\r Q");
  sysop_netmail();
  std::string o = output();
  // Only the escape joined to the body is searched for, so a clear screen that the sysop's own
  // pages send does not count against the letter.
  EXPECT_EQ(o.find("\x1b[2J"
                   "body"),
            std::string::npos);
  EXPECT_NE(o.find("body ~CR"), std::string::npos);
  auto all = mailbox("");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].subject, "second");
  std::string log = read_file("torval.log");
  // The log gives the message's number in the store, 1 for the first delivered, not the 2 the
  // sysop typed from the newest-first list.
  EXPECT_NE(log.find("sysop delete: netmail 1 from 'Ann' to 'Cy'"), std::string::npos) << log;
  EXPECT_NE(log.find("sysop announcement: posted, 28 bytes, 3 players"), std::string::npos) << log;
  auto news = news_between(0, 1 << 30);
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].a, "Party at the sysop's tonight");
  for (const char* who : {"Ann", "Gone", "Cy"}) {
    auto ev = take_away(who);
    ASSERT_EQ(ev.size(), 1u) << who;
    EXPECT_EQ(ev[0].kind, NewsKind::announcement);
  }
}

// Slot 2 is Cy. The edit must leave an event in the store, as Cy is not there to see it.
TEST_F(SysopMailTest, SysopEditIsToldAtThePlayersNextVisit) {
  keys("H50\rQ");
  plyredit(2);
  auto ev = take_away("Cy");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, NewsKind::sysop_edit);
  EXPECT_EQ(ev[0].b, "100");
  EXPECT_EQ(ev[0].c, "50");
}

}  // namespace

namespace {

TEST_F(SysopMailTest, NewGameKeepsTheOldStoreBesideTheOldPlayersAndStartsEmpty) {
  deliver_mail(ann, {-1, "Cy", ""}, "old game", {"x"});
  NewsItem it;
  it.a = "old news";
  post_news(it);
  std::istringstream in;
  const std::time_t now = 1773146096;  // 2026-03-10 12:34:56 UTC
  ASSERT_EQ(run_new_game(true, now, in, out, err), 0) << err.str();
  EXPECT_TRUE(mailbox("").empty());
  // --yes records the old game: its winner is the new store's only news.
  for (const NewsItem& n : news_between(0, 1 << 30)) EXPECT_EQ(n.kind, NewsKind::season_won) << n.a;
  std::string kept;
  // The kept store's name holds a time stamp, so the folder is searched for the one .db file that
  // is not the live store.
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().extension() == ".db" && e.path().filename() != GAMEDB_FILE)
      kept = e.path().filename().string();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.substr(0, 7), "torval-");
  EXPECT_NE(read_file("torval.log").find("netmail and news kept in " + kept), std::string::npos);
  // The kept copy is a database of its own with the old game's mail.
  gamedb_close();
  // The rename puts the kept copy where mailbox() looks. The store is closed first, since a handle
  // still open would go on reading the new game's file.
  ASSERT_EQ(std::rename(kept.c_str(), GAMEDB_FILE), 0);
  ASSERT_EQ(mailbox("Cy").size(), 1u);
  EXPECT_EQ(mailbox("Cy")[0].subject, "old game");
}

}  // namespace
