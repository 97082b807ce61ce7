// The bulletins left alone when what they show has not changed, and made
// again for each thing they show that has: a score, a name, the users, a
// deleted board, the BBS's name, the day's news (posted or purged) and its
// wording, and a file that the sysop changed or removed.
#include <unistd.h>

#include <cstring>
#include <functional>

#include "door/od.h"
#include "social/news.h"
#include "support/harness.h"
#include "sysop/bulletin.h"
#include "world/gamedb.h"

namespace {

class BulletinStampTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
    players_ = {board("Ann", 5), board("Bob", 7)};
    write_players(players_);
    NewsItem it;
    it.day = game_day();
    it.kind = NewsKind::announcement;
    it.a = "first word";
    post_news(it);
  }
  static tUserRecord board(const char* name, uint32_t score) {
    tUserRecord r = make_player(name, std::string(name) + " Board", std::string(name) + " Sysop");
    r.skore_now = score;
    r.users_f = 3;
    return r;
  }
  // Writes the bulletins; true when a file had to be written.
  bool write() {
    std::string error;
    bool rewritten = false;
    EXPECT_TRUE(write_bulletins(error, &rewritten)) << error;
    return rewritten;
  }

 public:
  std::vector<tUserRecord> players_;
};

TEST_F(BulletinStampTest, LeftAloneUntilWhatTheyShowChanges) {
  struct Change {
    const char* what;
    std::function<void(BulletinStampTest&)> make;
    const char* file;  // the file that then shows it
    const char* shows;
  };
  const Change changes[] = {
      {"a score", [](auto& t) { t.players_[0].skore_now = 9; }, "scores.asc", "    1 Ann Board"},
      {"a board's name", [](auto& t) { set_record_string(t.players_[1].bbsname, "Renamed"); }, "scores.ans",
       "Renamed"},
      {"a sysop's name", [](auto& t) { set_record_string(t.players_[1].sysopname, "Newsysop"); },
       "scores.asc", "Newsysop"},
      {"the users", [](auto& t) { t.players_[1].users_p = 40; }, "scores.html", "<td class=\"n\">43</td>"},
      {"a board deleted", [](auto& t) { t.players_[1].status = STATUS_DELETED; }, "scores.asc",
       "    1 Ann Board"},
      {"the BBS's name", [](auto&) { std::strcpy(od_control.system_name, "Rusty Modem"); }, "scores.html",
       "Rusty Modem"},
      {"the day's news",
       [](auto&) {
         NewsItem it;
         it.day = game_day();
         it.kind = NewsKind::announcement;
         it.a = "second word";
         post_news(it);
       },
       "scores.html", "second word"},
      {"the news's wording",
       [](auto&) {
         std::string t = read_file("text.dat");
         size_t at = t.find("\n1119 ");  // an announcement's wording
         ASSERT_NE(at, std::string::npos);
         t.insert(at + 6, "REWORDED ");
         write_file("text.dat", t);
       },
       "scores.html", "REWORDED"},
      {"a file edited", [](auto&) { write_file("scores.asc", "junk"); }, "scores.asc", "Ann Board"},
      {"a file removed", [](auto&) { ::unlink("scores.ans"); }, "scores.ans", "Ann Board"},
  };
  // Each change stays for the ones after it.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    write();
    EXPECT_FALSE(write()) << "nothing moved";
    c.make(*this);
    write_players(players_);
    EXPECT_TRUE(write());
    EXPECT_NE(read_file(c.file).find(c.shows), std::string::npos) << read_file(c.file);
    EXPECT_FALSE(write()) << "nothing moved since";
  }
}

// A purge that leaves the newest item (one of a later day, after the clock
// was set back) still takes the day's news off the page.
TEST_F(BulletinStampTest, NewsPurgedUnderTheNewestItemIsSeen) {
  NewsItem later;
  later.day = game_day() + 5;
  later.kind = NewsKind::announcement;
  later.a = "later word";
  ASSERT_TRUE(post_news(later));
  write();
  ASSERT_NE(read_file("scores.html").find("first word"), std::string::npos);
  EXPECT_FALSE(write()) << "nothing moved";
  ASSERT_EQ(purge_news_before(game_day() + 1), 1);
  EXPECT_TRUE(write());
  EXPECT_EQ(read_file("scores.html").find("first word"), std::string::npos);
}

}  // namespace
