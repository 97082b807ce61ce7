// Files a sysop saved from a UTF-8 editor: told from CP437 ones and read as
// the CP437 the game works in.
#include <gtest/gtest.h>

#include "door/charset.h"

namespace {

TEST(Utf8Files, OnlyValidUtf8WithAMultiByteCharacterIsUtf8) {
  const struct {
    const char* bytes;
    bool utf8;
  } cases[] = {
      {"plain ASCII, as every old file", false},
      {"Caf\xC3\xA9 \xE2\x96\x91 BBS", true},
      {"\xEF\xBB\xBF" "a byte order mark alone", true},
      {"\xC4\xC4\xC4 a CP437 line", false},
      {"Caf\xC3\xA9 then a CP437 \xB0", false},  // one stray byte: CP437, as before
      {"\xC0\xAF over-long", false},
      {"\xED\xA0\x80 a surrogate", false},
      {"cut short \xE2\x96", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_utf8_text(c.bytes), c.utf8) << c.bytes;
}

TEST(Utf8Files, ConvertsEveryCp437CharacterBackAndMarksWhatItLacks) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(every)), every);

  std::vector<Utf8Lost> lost;
  EXPECT_EQ(utf8_to_cp437("\xEF\xBB\xBF" "Caf\xC3\xA9\n\xE2\x82\xAC 5 \xF0\x9F\x98\x80\n", &lost), "Caf\x82\n? 5 ?\n");
  ASSERT_EQ(lost.size(), 2u);
  EXPECT_EQ(lost[0].line, 2);
  EXPECT_EQ(lost[0].code_point, 0x20ACu);
  EXPECT_EQ(lost[1].code_point, 0x1F600u);

  EXPECT_EQ(file_to_cp437("\xC4\xC4 stays"), "\xC4\xC4 stays");
}

}  // namespace
