// Drop-file readers on the bytes that BBS software writes, and on files
// that are cut short, of another format, or wrong in one line.
#include "door/dropfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// A file of `lines`, each ended by `eol`.
std::string file_of(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string s;
  for (const auto& l : lines) s += l + eol;
  return s;
}

std::vector<std::string> door32_lines() {
  return {"2", "5", "38400", "Mystic 1.12 A48", "12", "John Q Public", "Johnny", "20", "45", "1", "3"};
}

// 52 lines with the fields the kit reads filled in; the rest as a typical
// BBS writes them.
std::vector<std::string> door_sys_lines() {
  std::vector<std::string> l(52, "0");
  l[0] = "COM1:";
  l[1] = "38400";
  l[2] = "8";
  l[3] = "4";             // node
  l[9] = "Jane Caller";   // full name
  l[10] = "Springfield";
  l[17] = "2700";         // seconds left
  l[18] = "45";           // minutes left
  l[19] = "GR";
  l[20] = "25";           // page length
  l[34] = "The Sysop";
  l[35] = "JaneC";        // alias
  l[39] = "Y";
  return l;
}

std::vector<std::string> dorinfo_lines() {
  return {"Dark Side BBS", "Sam", "Sysop", "COM1", "38400 BAUD,N,8,1", "0",
          "Peter",         "Parker", "New York", "1", "30", "50"};
}

std::vector<std::string> chain_lines() {
  std::vector<std::string> l(31, "0");
  l[0] = "7";
  l[1] = "Spidey";
  l[2] = "Peter Parker";
  l[8] = "80";
  l[9] = "25";
  l[10] = "30";
  l[13] = "1";
  l[14] = "1";
  l[15] = "2700.00";
  l[19] = "KB";
  l[20] = "0";
  l[21] = "The Web BBS";
  l[22] = "The Sysop";
  return l;
}

// Takes the lines by value, so a case edits its own copy and the next one starts from unchanged
// lines. The lambdas must take the vector by reference, or their change would be lost.
template <typename F>
std::vector<std::string> with(std::vector<std::string> l, F change) {
  change(l);
  return l;
}

// Keeps the first n lines, as if the file were cut at a line end. n must not exceed the number of
// lines, since resize would then add empty ones.
std::vector<std::string> first(std::vector<std::string> l, size_t n) {
  l.resize(n);
  return l;
}

// What a good file must yield after the reader's conversions. A field the format does not supply
// expects a neutral value, such as bbs "" and rows 0 for DOOR32.SYS or node 0 for CHAIN.TXT.
struct Expect {
  std::string user;
  int node;
  int minutes;
  bool ansi;
  std::string bbs;
  int rows;
};

struct Case {
  const char* label;
  const char* file_name;
  std::string bytes;
  Expect want;             // when error_has is empty
  std::string error_has;   // the error names the file and the line
};

// The file name chooses the reader inside parse_dropfile, so this one check serves all four
// formats. An error case must yield no info, and its message must hold both the expected text and
// the file name.
void check(const Case& c) {
  SCOPED_TRACE(c.label);
  DropResult r = parse_dropfile(c.file_name, c.bytes);
  if (!c.error_has.empty()) {
    EXPECT_FALSE(r.info);
    EXPECT_NE(r.error.find(c.error_has), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.file_name), std::string::npos) << r.error;
    return;
  }
  // A failed ASSERT leaves this function at once, which keeps the lines below from dereferencing
  // an empty info; the caller's loop still goes on to the next case.
  ASSERT_TRUE(r.info) << r.error;
  EXPECT_EQ(r.info->user_name, c.want.user);
  EXPECT_EQ(r.info->node, c.want.node);
  EXPECT_EQ(r.info->minutes_left, c.want.minutes);
  EXPECT_EQ(r.info->ansi, c.want.ansi);
  EXPECT_EQ(r.info->bbs_name, c.want.bbs);
  EXPECT_EQ(r.info->rows, c.want.rows);
}

const std::string k40(40, 'x');

TEST(Door32Sys, ReadsEveryWriterVariant) {
  const Case cases[] = {
      {"CR LF", "DOOR32.SYS", file_of(door32_lines()), {"John Q Public", 3, 45, true, "", 0}, ""},
      {"bare LF, lower-case name", "door32.sys", file_of(door32_lines(), "\n"), {"John Q Public", 3, 45, true, "", 0}, ""},
      {"no newline at the end", "DOOR32.SYS", file_of(door32_lines()).substr(0, file_of(door32_lines()).size() - 2),
       {"John Q Public", 3, 45, true, "", 0}, ""},
      {"seconds on line 9", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[8] = "2700"; })),
       {"John Q Public", 3, 45, true, "", 0}, ""},
      {"1440 is still minutes", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[8] = "1440"; })),
       {"John Q Public", 3, 1440, true, "", 0}, ""},
      {"no time left still lets the caller in", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[8] = "0"; })),
       {"John Q Public", 3, 1, true, "", 0}, ""},
      {"ASCII caller", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[9] = "0"; })),
       {"John Q Public", 3, 45, false, "", 0}, ""},
      {"Avatar counts as ANSI", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[9] = "2"; })),
       {"John Q Public", 3, 45, true, "", 0}, ""},
      {"no real name: the alias", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[5] = ""; })),
       {"Johnny", 3, 45, true, "", 0}, ""},
      {"a long name is cut to 35", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[5] = k40; })),
       {std::string(35, 'x'), 3, 45, true, "", 0}, ""},
      // WWIV writes seconds whatever the number; the others minutes.
      {"WWIV's seconds", "DOOR32.SYS",
       file_of(with(door32_lines(), [](auto& l) { l[3] = "WWIV 5.9.0"; l[8] = "480"; })),
       {"John Q Public", 3, 8, true, "", 0}, ""},
      {"WWIV under a minute", "DOOR32.SYS",
       file_of(with(door32_lines(), [](auto& l) { l[3] = "wwiv 5.9"; l[8] = "30"; })),
       {"John Q Public", 3, 1, true, "", 0}, ""},
      {"Envy's minutes", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[3] = "Envy 0.3"; l[8] = "480"; })),
       {"John Q Public", 3, 480, true, "", 0}, ""},
      {"escapes in the name", "DOOR32.SYS",
       file_of(with(door32_lines(), [](auto& l) { l[5] = "\x1b]0;owned\x07" "John\x1b[2J Q\x1b[1;31m Public\x7f"; })),
       {"John Q Public", 3, 45, true, "", 0}, ""},
      {"padded numbers", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[10] = " 3 "; })),
       {"John Q Public", 3, 45, true, "", 0}, ""},
      {"empty", "DOOR32.SYS", "", {}, "line 1: comm type is missing"},
      {"cut before the node", "DOOR32.SYS", file_of(first(door32_lines(), 10)), {}, "line 11: node number is missing"},
      {"time left not a number", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[8] = "lots"; })), {},
       "line 9: time left 'lots'"},
      {"emulation out of range", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[9] = "7"; })), {},
       "line 10"},
      {"no name at all", "DOOR32.SYS", file_of(with(door32_lines(), [](auto& l) { l[5] = l[6] = ""; })), {},
       "line 6: the caller's name is empty"},
      {"a DOOR.SYS under this name", "DOOR32.SYS", file_of(door_sys_lines()), {}, "line 1: comm type 'COM1:'"},
  };
  for (const Case& c : cases) check(c);
}

TEST(Door32Sys, KeepsCommTypeHandleAndSoftware) {
  // This reader takes the bytes first and the name second, the reverse of parse_dropfile. Both are
  // text, so a swap is easy to overlook.
  DropResult r = parse_door32_sys(file_of(with(door32_lines(), [](auto& l) { l[1] = "-1"; })), "DOOR32.SYS");
  ASSERT_TRUE(r.info) << r.error;
  EXPECT_EQ(r.info->comm_type, 2);
  EXPECT_EQ(r.info->socket_handle, -1);
  EXPECT_EQ(r.info->alias, "Johnny");
  EXPECT_EQ(r.info->bbs_software, "Mystic 1.12 A48");
}

// An escape sequence goes as a whole: dropping the ESC byte alone would leave "[2J" in the name. A
// sequence that never finishes takes the rest of the text with it. Trimming has to follow the
// removal, so that the spaces on both sides of the escape before "Padded" vanish. A name made of
// controls alone ends up empty.
TEST(CleanName, TakesOutControlsAndEscapesKeepsCp437) {
  // Literals are split after \x07 where the next letter is a hex digit, or "\x07E" would be read
  // as one escape. The string with a NUL gives its length, 9, because it would otherwise end at
  // "Zero".
  const std::pair<std::string, std::string> cases[] = {
      {"Plain Name", "Plain Name"},
      {"\x1b[2J\x1b[HBob", "Bob"},                          // CSI
      {"A\x1b[38;5;196mB\x1b[0m", "AB"},                    // CSI with parameters
      {"\x1b[2@Bob", "Bob"},                                  // CSI ending in '@'
      {"\x1b]0;new title\x07" "Eve", "Eve"},                   // OSC to BEL
      {"\x1b]8;;http://x\x1b\\Link\x1b]8;;\x1b\\", "Link"},  // OSC to ST
      {"\x1bPq#0;2;0;0;0\x1b\\Dee", "Dee"},                // DCS to ST
      {"\x1b" "cReset\x1b(BMe", "ResetMe"},                // two-byte and charset escapes
      {"Bob\n2026-01-01 00:00:00 node 1: end", "Bob2026-01-01 00:00:00 node 1: end"},
      {"Tab\tBell\x07" "Del\x7fNul", "TabBellDelNul"},
      {std::string("Zero\0Byte", 9), "ZeroByte"},
      {"\x80lvaro \xc4\xc4 \xe1", "\x80lvaro \xc4\xc4 \xe1"},  // CP437 letters and lines stay
      {"  \x1b[1m  Padded  \r", "Padded"},
      {"Cut\x1b[1;3", "Cut"},                                // unfinished sequences end the name
      {"Cut\x1b]0;title", "Cut"},
      {"Cut\x1b", "Cut"},
      {"\x1b[2J\x07", ""},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(clean_name(raw), want) << testing::PrintToString(raw);
}

TEST(DoorSys, ReadsLongAndShortForms) {
  const Case cases[] = {
      {"52 lines", "DOOR.SYS", file_of(door_sys_lines()), {"Jane Caller", 4, 45, true, "", 25}, ""},
      {"31-line short form, LF", "door.sys", file_of(first(door_sys_lines(), 31), "\n"), {"Jane Caller", 4, 45, true, "", 25}, ""},
      {"local COM0 without colon", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[0] = "COM0"; })),
       {"Jane Caller", 4, 45, true, "", 25}, ""},
      {"two-digit port", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[0] = "COM99:"; })),
       {"Jane Caller", 4, 45, true, "", 25}, ""},
      // Ports run from COM0 to COM99; three digits are no DOOR.SYS.
      {"three-digit port", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[0] = "COM100:"; })), {},
       "line 1: comm port 'COM100:'"},
      {"no graphics", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[19] = "NG"; })),
       {"Jane Caller", 4, 45, false, "", 25}, ""},
      {"7-bit", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[19] = "7E"; })),
       {"Jane Caller", 4, 45, false, "", 25}, ""},
      {"DOS end-of-file mark", "DOOR.SYS", file_of(door_sys_lines()) + "\x1a", {"Jane Caller", 4, 45, true, "", 25}, ""},
      {"cut after line 25", "DOOR.SYS", file_of(first(door_sys_lines(), 25)), {}, "line 31"},
      {"cut before the name", "DOOR.SYS", file_of(first(door_sys_lines(), 9)), {}, "line 10"},
      {"not a comm port", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[0] = "2"; })), {}, "line 1"},
      {"minutes not a number", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[18] = "4x5"; })), {},
       "line 19"},
      {"unknown graphics", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[19] = "YES"; })), {},
       "line 20: graphics 'YES'"},
      {"empty name", "DOOR.SYS", file_of(with(door_sys_lines(), [](auto& l) { l[9] = "  "; })), {}, "line 10"},
      {"a DOOR32.SYS under this name", "DOOR.SYS", file_of(door32_lines()), {}, "line 1"},
  };
  for (const Case& c : cases) check(c);
}

// The alias is line 36: a file that ends there still has it, one that
// ends a line short has none.
TEST(DoorSys, AliasIsLineThirtySixEvenAsTheLastLine) {
  for (size_t lines : {size_t{36}, size_t{35}}) {
    SCOPED_TRACE(lines);
    DropResult r = parse_door_sys(file_of(first(door_sys_lines(), lines)), "DOOR.SYS");
    ASSERT_TRUE(r.info) << r.error;
    EXPECT_EQ(r.info->alias, lines == 36 ? "JaneC" : "");
  }
}

TEST(DorinfoDef, ReadsNameBbsAndNodeFromFileName) {
  const Case cases[] = {
      {"node 1", "DORINFO1.DEF", file_of(dorinfo_lines()), {"Peter Parker", 1, 50, true, "Dark Side BBS", 0}, ""},
      {"hex node, lower case, LF", "dorinfoa.def", file_of(dorinfo_lines(), "\n"),
       {"Peter Parker", 10, 50, true, "Dark Side BBS", 0}, ""},
      // Two characters are one hex number too: DORINFO12.DEF is node 0x12,
      // 18, not 12.
      {"two-character node", "DORINFO12.DEF", file_of(dorinfo_lines()),
       {"Peter Parker", 18, 50, true, "Dark Side BBS", 0}, ""},
      {"no node in the name", "DORINFO.DEF", file_of(dorinfo_lines()), {"Peter Parker", 0, 50, true, "Dark Side BBS", 0}, ""},
      {"whole name on line 7", "DORINFO1.DEF", file_of(with(dorinfo_lines(), [](auto& l) { l[7] = ""; })),
       {"Peter", 1, 50, true, "Dark Side BBS", 0}, ""},
      {"graphics 0", "DORINFO1.DEF", file_of(with(dorinfo_lines(), [](auto& l) { l[9] = "0"; })),
       {"Peter Parker", 1, 50, false, "Dark Side BBS", 0}, ""},
      {"13 lines (an extra line some write)", "DORINFO1.DEF", file_of(with(dorinfo_lines(), [](auto& l) { l.push_back("-1"); })),
       {"Peter Parker", 1, 50, true, "Dark Side BBS", 0}, ""},
      {"cut before the minutes", "DORINFO1.DEF", file_of(first(dorinfo_lines(), 11)), {}, "line 12: minutes left is missing"},
      {"not a comm port", "DORINFO1.DEF", file_of(with(dorinfo_lines(), [](auto& l) { l[3] = "38400"; })), {}, "line 4"},
      {"no caller name", "DORINFO1.DEF", file_of(with(dorinfo_lines(), [](auto& l) { l[6] = l[7] = ""; })), {}, "line 7"},
      {"graphics not a number", "DORINFO1.DEF", file_of(with(dorinfo_lines(), [](auto& l) { l[9] = "ANSI"; })), {},
       "line 10"},
  };
  for (const Case& c : cases) check(c);
}

TEST(ChainTxt, ReadsRealNameScreenAndBbs) {
  const Case cases[] = {
      {"31 lines", "CHAIN.TXT", file_of(chain_lines()), {"Peter Parker", 0, 45, true, "The Web BBS", 25}, ""},
      {"22 lines, LF", "chain.txt", file_of(first(chain_lines(), 22), "\n"), {"Peter Parker", 0, 45, true, "The Web BBS", 25}, ""},
      {"seconds without decimals", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[15] = "600"; })),
       {"Peter Parker", 0, 10, true, "The Web BBS", 25}, ""},
      {"seconds beyond a week", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[15] = "766666666666"; })),
       {"Peter Parker", 0, 10080, true, "The Web BBS", 25}, ""},
      {"no ANSI", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[13] = "0"; })),
       {"Peter Parker", 0, 45, false, "The Web BBS", 25}, ""},
      {"no real name: the alias", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[2] = ""; })),
       {"Spidey", 0, 45, true, "The Web BBS", 25}, ""},
      {"cut before the BBS name", "CHAIN.TXT", file_of(first(chain_lines(), 21)), {}, "line 22: BBS name is missing"},
      {"columns not a number", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[8] = "wide"; })), {}, "line 9"},
      {"seconds not a number", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[15] = "12:00"; })), {},
       "line 16"},
      {"ANSI not 0 or 1", "CHAIN.TXT", file_of(with(chain_lines(), [](auto& l) { l[13] = "GR"; })), {}, "line 14"},
  };
  for (const Case& c : cases) check(c);
}

TEST(DropFileName, ToldByNameInAnyCase) {
  // Only the last part of the path decides, so a directory called door.sys does not make users.dat
  // a drop file. DORINFO takes up to two characters before .DEF; three are refused.
  const std::pair<const char*, std::optional<DropKind>> names[] = {
      {"DOOR32.SYS", DropKind::door32_sys},   {"/bbs/node1/door32.sys", DropKind::door32_sys},
      {"Door.Sys", DropKind::door_sys},       {"DORINFO1.DEF", DropKind::dorinfo_def},
      {"dorinfo.def", DropKind::dorinfo_def}, {"DORINFO12.DEF", DropKind::dorinfo_def},
      {"chain.txt", DropKind::chain_txt},     {"door32.txt", std::nullopt},
      {"DORINFO123.DEF", std::nullopt},       {"/bbs/door.sys/users.dat", std::nullopt},
  };
  for (const auto& [name, kind] : names) EXPECT_EQ(dropfile_kind(name), kind) << name;
  // The bytes are a valid DOOR32.SYS, yet the name is refused: content is not used to guess the
  // format.
  EXPECT_NE(parse_dropfile("notes.txt", file_of(door32_lines())).error.find("notes.txt"), std::string::npos);
}

TEST(DropFileSearch, PrefersDoor32ThenDoorSysAndIgnoresOtherFiles) {
  // The relative writes below land in this directory, as the final search by its full path
  // confirms. Drop files are added from least to most preferred, so each search must switch to the
  // newcomer while the older ones are still there.
  TempDir dir;
  EXPECT_FALSE(find_dropfile("."));
  write_file("users.dat", "");
  write_file("CHAIN.TXT", "");
  EXPECT_EQ(find_dropfile("."), "CHAIN.TXT");
  write_file("dorinfo2.def", "");
  EXPECT_EQ(find_dropfile("."), "dorinfo2.def");
  write_file("door.sys", "");
  EXPECT_EQ(find_dropfile("."), "door.sys");
  write_file("DOOR32.SYS", "");
  EXPECT_EQ(find_dropfile(dir.path()), dir.path() + "/DOOR32.SYS");
}

TEST(DropFileRead, UnreadableFileNamesPathAndReason) {
  TempDir dir;
  // The error is the path as given, followed by the system's own reason, so a missing directory
  // reads the same as a missing file.
  DropResult r = read_dropfile("nowhere/DOOR32.SYS");
  EXPECT_FALSE(r.info);
  EXPECT_EQ(r.error, "nowhere/DOOR32.SYS: No such file or directory");
}

}  // namespace
