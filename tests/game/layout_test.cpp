// The rooms of the source tree stand on one another: each may include the
// headers of the rooms below it and never of a room above it, so that the
// players file knows nothing of the rules and the rules nothing of the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Height of each room; league/ stands beside the game's rooms on records/
// and door/ (and text/ for the rows N shows).
const std::map<std::string, int> kHeight = {{"door", 0},     {"records", 1}, {"world", 2},
                                            {"text", 3},     {"social", 4},  {"players", 5},
                                            {"board", 6},    {"personal", 7}, {"sysop", 8},
                                            {"game", 9}};

bool may_include(const std::string& from, const std::string& to) {
  if (from == "league") return to == "league" || to == "records" || to == "door" || to == "text";
  if (to == "league") return kHeight.at(from) >= kHeight.at("players");
  auto f = kHeight.find(from), t = kHeight.find(to);
  if (t == kHeight.end()) return true;  // not a room (a system header's folder)
  return t->second <= f->second;
}

}  // namespace

TEST(Layout, NoRoomIncludesARoomAboveIt) {
  std::regex include_line("^#include \"([a-z]+)/[^\"]+\"");
  int files = 0;
  std::vector<std::string> rooms;
  for (const auto& [room, height] : kHeight) rooms.push_back(room);
  rooms.push_back("league");
  for (const auto& room : rooms) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TORVAL_SOURCE_DIR) + "/" + room)) {
      std::ifstream in(entry.path());
      std::string line;
      ++files;
      while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, include_line) && (kHeight.count(m[1]) || m[1] == "league")) {
          EXPECT_TRUE(may_include(room, m[1])) << entry.path().string() << ": " << line;
        }
      }
    }
  }
  EXPECT_GT(files, 50);
}
