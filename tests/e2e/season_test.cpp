// A season's end as the BBS's event runs it, and the caller's visits after
// it: the built binary's --maintenance ends a season whose end has come
// (by the real clock: the season began a week ago), and the player's next
// visit tells their place once, counts down the new season and shows the
// hall of fame under F.
#include <gtest/gtest.h>

#include <ctime>

#include "e2e/e2e.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "support/harness.h"

namespace {

std::string screen_text(const Visit& v) {
  std::string all;
  for (const std::string& l : render(v.output, 200, 80)) all += l + "\n";
  return all;
}

TEST(SeasonEnd, TheNightlyRunEndsItAndTheNextVisitTellsThePlaceOnce) {
  TempDir dir;
  copy_game_files();
  write_file("torval.cfg", "season-days 7\nseason-start " + local_date_from_today(-7) + "\n");
  tUserRecord ann = make_player("Ann Able", "Ann Board", "Annie");
  ann.skore_now = 500;
  tUserRecord bob = make_player("Bob Baker", "Bob Board", "Bobby");
  bob.skore_now = 900;
  write_players({ann, bob});

  Visit night = run_torval({"--maintenance"}, "", 10000);
  ASSERT_EQ(night.exit_code, 0) << night.output << night.errors;
  EXPECT_NE(
      night.output.find("season 1 ended: won by 'Bob Board' (Bobby) with 900 points; 2 boards recorded"),
      std::string::npos)
      << night.output;
  EXPECT_EQ(read_file(USERS_FILE).size(), 0u) << "a new game";

  // Ann comes back: a new player again, told her place, the new season's
  // days, and F's hall. Keys: the new player's board and handle, D (and a key past its wall offer), then F, Q.
  std::string keys = "Ann Again\rAnnie\r" + std::string(8, ' ') + "D FQY" + std::string(4, ' ');
  Visit first = run_torval({"-L", "-U", "Ann Able", "--no-delay"}, keys);
  std::string shown = screen_text(first);
  EXPECT_NE(shown.find("Season 1 is over: you came in 2nd with 500 points. Bob Board (Bobby) won."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("The season ends in 7 days!"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Bob Board (Bobby) won season 1"), std::string::npos) << "D's news" << shown;
  EXPECT_NE(shown.find("The hall of fame"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Season 1"), std::string::npos) << shown;

  Visit again = run_torval({"-L", "-U", "Ann Able", "--no-delay"}, "QY    ");
  EXPECT_EQ(screen_text(again).find("you came in"), std::string::npos) << "told once";
}

}  // namespace
