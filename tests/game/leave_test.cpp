// Leaving the game and the top-ten list.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "world/globals.h"
#include "game/leave.h"
#include "players/ranking.h"
#include "support/harness.h"
#include "records/usersfile.h"
#include "social/news.h"
#include "world/gamedb.h"

namespace {

using Keys = std::vector<std::string>;

// These tests leave the game through q2bbs() and print the top-ten list, checking the texts shown,
// the record on disk and the order of the ranking. The fixture builds players whose scores and
// user counts follow from their slot, so each expected line can be worked out by hand. Marker
// texts stand in for the real ones, and lines() cuts the ranking back out of the captured output
// by looking for them.
class LeaveTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts({{"0902", " ~I2 ~IN |BN"}});
  }
  // `n` players; player k has score 10 * k and 2k users, the caller is `me`.
  void players(int n, int me) {
    std::vector<tUserRecord> recs;
    for (int k = 0; k < n; ++k) {
      tUserRecord r = make_player("P" + std::to_string(k), "Board " + std::to_string(k));
      r.skore_now = static_cast<uint32_t>(10 * k);
      // The list shows both kinds of users added together, so player 3 appears with 3 + 3 = 6.
      r.users_f = static_cast<int16_t>(k);
      r.users_p = static_cast<int16_t>(k);
      r.plyrnum = static_cast<int16_t>(k);
      recs.push_back(r);
    }
    write_players(recs);
    // The caller is a copy: a test can change plyr and then see from the file whether it was
    // saved.
    plyr = recs[me];
    plyrcnt = static_cast<int16_t>(n);
  }
  // The top-ten lines as "place users board", in order.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string o = output();
    for (size_t at = 0; (at = o.find("<0902> ", at)) != std::string::npos;) {
      // Seven characters are the marker "<0902>" and the blank after it. The line then runs to the
      // next '<', so a board name must not contain one.
      at += 7;
      std::string line = o.substr(at, o.find('<', at) - at);
      // The place is padded on the left, and dropping the blanks lets "1" and "10" be compared
      // alike.
      line.erase(0, line.find_first_not_of(' '));
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(LeaveTest, AnsweredNoReturnsWithABlankLine) {
  players(2, 1);
  plyr.skore_now = 999;
  keys("N");
  q2bbs();
  EXPECT_EQ(shown_keys(), (Keys{"0009", "0081"}));
  EXPECT_EQ(output().substr(output().size() - 2), "\n\r");
  tUserRecord r;
  ASSERT_TRUE(readplyr(&r, 1));
  // Player 1 was stored with 10 * 1, and the 999 exists only in plyr.
  EXPECT_EQ(r.skore_now, 10u);  // nothing written
}

TEST_F(LeaveTest, AnsweredYesSavesShowsTheTopTenAndExits) {
  for (const char* answer : {"Y", "\r"}) {  // Enter counts as yes
    SCOPED_TRACE(answer[0] == 'Y' ? "Y" : "Enter");
    players(4, 1);
    // The saved scores are 0, 10, 20 and 30. Only if 25 is stored before the ranking is made does
    // Board 1 come second, ahead of Board 2 with its 20.
    plyr.skore_now = 25;  // the caller has passed player 2 since the last save
    keys(std::string(answer) + "xx");
    EXPECT_EQ(run_until_exit([] { q2bbs(); }), 0);
    tUserRecord r;
    ASSERT_TRUE(readplyr(&r, 1));
    EXPECT_EQ(r.skore_now, 25u);
    Keys k = shown_keys();
    Keys four_lines;
    for (int i = 0; i < 4; ++i) four_lines.insert(four_lines.end(), {"0902", "0904", "0905", "0901"});
    Keys want{"0009", "0081", "0010", "0080", "0298"};
    want.insert(want.end(), four_lines.begin(), four_lines.end());
    want.insert(want.end(), {"0080", "0011"});
    EXPECT_EQ(k, want);
    EXPECT_EQ(lines(), (std::vector<std::string>{"1 6 Board 3", "2 2 Board 1", "3 4 Board 2", "4 0 Board 0"}));
  }
}

TEST_F(LeaveTest, TopTenStopsAtTen) {
  players(12, 0);
  topten();
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 10u);
  EXPECT_EQ(l.front(), "1 22 Board 11");
  // Player 11 leads, so tenth place falls to player 2, with 2 * 2 = 4 users.
  EXPECT_EQ(l.back(), "10 4 Board 2");
}

// A board that joined on another node during the visit is in the list.
TEST_F(LeaveTest, TopTenCountsThePlayersFileAgain) {
  players(4, 0);
  plyrcnt = 3;
  topten();
  EXPECT_EQ(lines().size(), 4u);
  EXPECT_EQ(plyrcnt, 4);
}

TEST_F(LeaveTest, UnreadableRecordGivesNoLineAndKeepsItsPlace) {
  players(3, 0);
  plyrcnt = 4;  // one more than the file holds: its ranking entry is stale
  // The file has only three records, so reading number 200 fails.
  UsersIdx[3].recno = 200;
  topten();
  EXPECT_EQ(lines(), (std::vector<std::string>{"1 4 Board 2", "2 2 Board 1", "3 0 Board 0"}));
}

TEST_F(LeaveTest, BoardNameAndDotsFill45) {
  struct {
    size_t name_len;
    // Each pair adds up to 45, for example 30 + 15.
    size_t dots;
  } cases[] = {{30, 15}, {1, 44}, {35, 10}};
  for (const auto& c : cases) {
    tUserRecord r = make_player("Solo", std::string(c.name_len, 'x'));
    write_players({r});
    plyr = r;
    plyrcnt = 1;
    clear_output();
    toptenrecord(0);
    // The markers on both sides make the count exact, as one dot more or less would break the
    // match.
    EXPECT_NE(output().find("<0904>" + std::string(c.dots, '.') + "<0905>"), std::string::npos)
        << c.name_len << ": " << output();
  }
}

}  // namespace
