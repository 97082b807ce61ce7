// The door's own texts: the table holds data/text.dat's English for every
// key the door added, and only for those.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"
#include "text/builtin_texts.h"

namespace {

// The keys the door added to the game's text.dat: a few in the gaps of
// 0001 to 1041, and everything after it.
bool door_added(int k) { return k == 940 || k == 950 || k == 951 || (k >= 970 && k <= 978) || k > 1041; }

// data/text.dat's texts by key, in file order, up to a Ctrl-Z.
std::map<std::string, std::vector<std::string>> shipped_texts() {
  std::string dat = read_file(std::string(TORVAL_SOURCE_DIR) + "/data/text.dat");
  dat = dat.substr(0, dat.find('\x1a'));
  std::map<std::string, std::vector<std::string>> texts;
  size_t pos = 0;
  while (pos < dat.size()) {
    size_t end = dat.find('\n', pos);
    std::string line = dat.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? dat.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 5 || line.find_first_not_of("0123456789") < 4) continue;
    texts[line.substr(0, 4)].push_back(line.substr(5));
  }
  return texts;
}

TEST(BuiltinTexts, MatchTheShippedTextDat) {
  auto shipped = shipped_texts();
  std::map<std::string, std::vector<std::string>> table;
  std::string previous;
  for (const BuiltinText& row : builtin_texts()) {
    EXPECT_LE(previous, row.key) << "rows out of order at " << row.key;
    previous = row.key;
    EXPECT_TRUE(door_added(std::atoi(row.key))) << row.key << " is a key of the game's own text.dat";
    // A text.dat line holds at most 154 characters of text.
    EXPECT_LE(std::string(row.text).size(), 154u) << row.key;
    table[row.key].push_back(row.text);
  }
  for (const auto& [key, texts] : shipped) {
    if (door_added(std::stoi(key))) {
      EXPECT_EQ(table[key], texts) << "key " << key;
    }
  }
  for (const auto& [key, texts] : table) EXPECT_TRUE(shipped.count(key)) << key << " is not in data/text.dat";
}

// docs/TEXTS.md tells the sysop each key that has a built-in English, alone
// ("| 0940 |") or in a range ("| 0972–0974 |").
TEST(BuiltinTexts, EachKeyIsListedInTextsMd) {
  std::string doc = read_file(std::string(TORVAL_SOURCE_DIR) + "/docs/TEXTS.md");
  size_t from = doc.find("### Keys the door added");
  ASSERT_NE(from, std::string::npos);
  std::string section = doc.substr(from, doc.find("\n## ", from) - from);
  std::vector<std::pair<int, int>> listed;
  for (size_t p = section.find("\n| "); p != std::string::npos; p = section.find("\n| ", p + 1)) {
    int first = std::atoi(section.c_str() + p + 3), last = first;
    if (section.compare(p + 7, 3, "\xe2\x80\x93") == 0) last = std::atoi(section.c_str() + p + 10);
    listed.emplace_back(first, last);
  }
  for (const BuiltinText& row : builtin_texts()) {
    int k = std::atoi(row.key);
    bool found = false;
    for (auto [first, last] : listed) found = found || (k >= first && k <= last);
    EXPECT_TRUE(found) << "key " << row.key << " is not in docs/TEXTS.md's table of the keys the door added";
  }
}

TEST(BuiltinTexts, LookupGivesEveryRowOfTheKeyOnly) {
  EXPECT_EQ(builtin_text("0970").size(), 2u);
  EXPECT_EQ(builtin_text("0951").size(), 1u);
  EXPECT_TRUE(builtin_text("0050").empty());
  EXPECT_TRUE(builtin_text("9999").empty());
}

}  // namespace
