// What the caller's terminal gets for the PC's characters: 7-bit
// look-alikes with --charset ascii, and for every caller without ANSI.
#include "door/charset.h"
#include "door/od.h"
#include "support/harness.h"

namespace {

// The table pins characters picked by hand. The loop then covers all 256 byte values, so a byte
// the table does not name still has to come out below 0x80.
TEST(CharsetAscii, MapsLinesBoxesAndBlocksToLookAlikes) {
  const struct {
    unsigned char cp437;
    char ascii;
    const char* what;
  } table[] = {
      {0xC4, '-', "single horizontal"}, {0xCD, '=', "double horizontal"},
      {0xB3, '|', "single vertical"},   {0xBA, '|', "double vertical"},
      {0xDA, '+', "corner top left"},   {0xBF, '+', "corner top right"},
      {0xC0, '+', "corner bottom left"}, {0xD9, '+', "corner bottom right"},
      {0xC9, '+', "double corner"},     {0xBC, '+', "double corner"},
      {0xD5, '+', "mixed corner"},      {0xC3, '+', "tee"},
      {0xB4, '+', "tee"},               {0xC2, '+', "tee"},
      {0xC1, '+', "tee"},               {0xC5, '+', "cross"},
      {0xCE, '+', "double cross"},      {0xDB, '#', "full block"},
      {0xB0, '#', "light shade"},       {0xB1, '#', "medium shade"},
      {0xB2, '#', "dark shade"},        {0xDC, '#', "lower half block"},
      {0xDF, '#', "upper half block"},  {0xDD, '#', "left half block"},
      {0xDE, '#', "right half block"},  {0xFE, '#', "square"},
      {0xFA, '.', "middle dot"},        {0xF9, '.', "bullet operator"},
      {0xFB, 'v', "check mark"},        {0x80, '?', "C cedilla"},
      {0x82, '?', "e acute"},           {0xE1, '?', "sharp s"},
      {0xAE, '?', "guillemet"},         {0xFF, '?', "no-break space"},
      {'A', 'A', "ASCII passes"},       {0x1B, 0x1B, "ESC passes"},
      {0x7F, 0x7F, "DEL passes"},       {'\r', '\r', "CR passes"},
  };
  for (const auto& row : table) EXPECT_EQ(cp437_ascii_char(row.cp437), row.ascii) << row.what;
  // b is an int because an unsigned char would wrap from 255 to 0 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    // Plain char can be signed, so a high byte would come out negative and pass the test for less
    // than 0x80. The cast prevents that.
    unsigned char got = static_cast<unsigned char>(cp437_ascii_char(static_cast<unsigned char>(b)));
    if (b < 0x80)
      EXPECT_EQ(got, b);
    else
      EXPECT_LT(got, 0x80) << "byte " << b;
  }
  // Colour codes are made of ASCII bytes and come through whole; the three lines, the corner and
  // the block after them become ---+#.
  EXPECT_EQ(cp437_to_ascii("\x1b[0;34m\xc4\xc4\xc4\xda\xdb"), "\x1b[0;34m---+#");
}

class CharsetKitTest : public GameTest {};

TEST_F(CharsetKitTest, AsciiCallersAndCallersWithoutAnsiGetNoHighBytes) {
  const std::string rule = "\x1b[0;34m\xc4\xc4 \xfb\r\n";
  struct {
    CharsetMode charset;
    bool ansi;
    std::string want;
  } cases[] = {
      {CharsetMode::cp437, true, rule},
      {CharsetMode::ascii, true, "\x1b[0;34m-- v\r\n"},
      {CharsetMode::cp437, false, "-- v\r\n"},  // no ANSI: no escapes, no PC bytes
      {CharsetMode::ascii, false, "-- v\r\n"},
      {CharsetMode::utf8, true, "\x1b[0;34m\xe2\x94\x80\xe2\x94\x80 \xe2\x88\x9a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.charset) * 10 + c.ansi);
    od_control.charset = c.charset;
    od_control.user_ansi = c.ansi;
    // Output adds up across calls, so each case must start empty to be compared as a whole.
    clear_output();
    od_disp_emu(rule.c_str(), true);
    // Repeated characters are sent by a function of their own, which must translate as od_disp_emu
    // does.
    od_repeat('\xc4', 3);
    // UTF-8 expects the three-byte line character three times. The raw byte comes through just for
    // cp437 with ANSI, and the other cases get dashes.
    EXPECT_EQ(output(), c.want + (c.charset == CharsetMode::utf8 ? "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"
                                  : c.charset == CharsetMode::cp437 && c.ansi ? "\xc4\xc4\xc4"
                                                                              : "---"));
  }
}

TEST_F(CharsetKitTest, CallersWithoutAnsiGetTheColumnsTheCursorMovesMake) {
  od_control.user_ansi = false;
  // The hard-drive list's row: the price goes 30 columns past the name's start.
  const char* row = "\x1b[0;32m  [A] \x1b[s\x1b[1;37m%s\x1b[u\x1b[30C\x1b[1;36m $%d";
  // The row saves the cursor before the name, restores it after and moves 30 columns right.
  // Without ANSI that becomes spaces worked out from the name's length: 10MB is 4 long, so 30 - 4
  // = 26, and an empty name gets all 30.
  struct {
    std::string shown;
    std::string want;
  } cases[] = {
      {"10MB", "  [A] 10MB" + std::string(26, ' ') + " $500\r\n"},
      {"1.2GB SCSI", "  [A] 1.2GB SCSI" + std::string(20, ' ') + " $500\r\n"},
      // Longer than the column: nothing can go back, so the price follows.
      {std::string(31, 'x'), "  [A] " + std::string(31, 'x') + " $500\r\n"},
      {"", "  [A] " + std::string(30, ' ') + " $500\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    clear_output();
    char line[200];
    std::snprintf(line, sizeof line, row, c.shown.c_str(), 500);
    od_disp_emu(line, true);
    od_disp_emu("\r\n", true);
    EXPECT_EQ(output(), c.want);
  }
  // A move with no count is one column; a line end starts again at the left.
  clear_output();
  // ESC[C and ESC[0C each give one space and ESC[3C gives three. The move left in ESC[2D is
  // dropped, so e follows d.
  od_disp_emu("a\x1b[Cb\x1b[0Cc\r\n\x1b[3Cd\x1b[2De\r\n", true);
  EXPECT_EQ(output(), "a b c\r\n   de\r\n");
}

}  // namespace
