// Figures in the news read as words would: a place in a season's table as a
// place ("2nd"), never as a bare figure that reads like a count; one user
// as "one user", never "1 user(s)".
#include <string>

#include "social/news.h"
#include "support/harness.h"

namespace {

class PlacesTest : public GameTest {};

TEST_F(PlacesTest, SeasonPlaceReadsAsAnOrdinal) {
  copy_data_file("text.dat");
  const std::pair<int, const char*> cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},     {4, "4th"},
                                               {11, "11th"}, {12, "12th"}, {13, "13th"},   {21, "21st"},
                                               {22, "22nd"}, {23, "23rd"}, {111, "111th"}, {255, "255th"}};
  for (auto [place, word] : cases) {
    NewsItem it;
    it.kind = NewsKind::season_place;
    it.a = "Carols Castle";
    it.b = "Cee";
    it.c = "500";
    it.n = 1;
    it.n2 = place;
    EXPECT_EQ(news_plain(it), std::string("  Season 1 is over: you came in ") + word +
                                  " with 500 points. Carols Castle (Cee) won.")
        << place;
  }
}

// A count of one reads as one, not as "user(s)".
TEST_F(PlacesTest, VirusNewsCountsUsersInWords) {
  copy_data_file("text.dat");
  for (auto [lost, words] : {std::pair{1, "one user"}, {7, "7 users"}}) {
    NewsItem it;
    it.kind = NewsKind::virus;
    it.a = "Ann Board";
    it.n = lost;
    EXPECT_EQ(news_plain(it), std::string("  A virus cost Ann Board ") + words + ".");
  }
}

}  // namespace
