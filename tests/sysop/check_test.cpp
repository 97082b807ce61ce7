// torval --check, and the one list of keys the program shows.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "league/keys.h"
#include "sysop/admin.h"
#include "sysop/check.h"
#include "sysop/textkeys.h"
#include "support/harness.h"

namespace {

// Feeds good and broken file contents to the checks behind torval --check and compares the
// problems they report. Most tests hand text straight to one check function, which appends to a
// CheckReport; the others write files into the test's folder and call run_check, which returns 0
// when nothing is wrong and 1 otherwise. The text.dat cases build on a generated file that holds
// each shown key once, so that only the lines added after it can cause a problem. The last test
// compares the key list itself with the program's sources.
class CheckTest : public GameTest {};

// True when at least one problem contains the needle. It says nothing about further problems, so
// tests that must rule those out also compare the number of problems.
bool reports(const CheckReport& r, const std::string& needle) {
  for (const std::string& p : r.problems)
    if (p.find(needle) != std::string::npos) return true;
  return false;
}

// A text.dat with one harmless line for each shown key, so no key is reported missing. The closing
// ~CR ends each screen line, so a line a test adds for the same key starts at column 0. As each
// key takes one line, the first added line is number shown_text_keys().size() + 1.
std::string all_keys_text() {
  std::string dat;
  for (const std::string& k : shown_text_keys()) dat += k + " x~CR\n";
  return dat;
}

TEST_F(CheckTest, ShippedDataIsClean) {
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
  std::ostringstream out;
  EXPECT_EQ(run_check(out), 0) << out.str();
  // The first run passed without a cpu.dat, so that file may be absent; the second run shows that
  // the example is accepted when it is there.
  std::filesystem::copy_file(std::string(TORVAL_SOURCE_DIR) + "/data/examples/cpu.dat", "cpu.dat");
  std::ostringstream out2;
  EXPECT_EQ(run_check(out2), 0) << out2.str();
}

TEST_F(CheckTest, FindsEachKindOfProblemInTextDat) {
  std::string dat = all_keys_text();
  dat += "0894 misspelt ~In and |bn but ~IN |BN ~I2 |P1 and ~ 5 are fine\n";  // a key that sets all four
  // Only a lone percent sign is a problem: the one after 100 is reported, the doubled one after 50
  // is not.
  dat += "0051 100% sure, 50%% off\n";
  // One line that breaks two rules: the key and its space add 5 to the 160 characters, giving a
  // file line of 165, and the text alone is a screen line wider than 79 columns.
  dat += "0052 " + std::string(160, 'x') + "\n";
  CheckReport r;
  check_text_dat(dat, r);
  size_t base = shown_text_keys().size();
  EXPECT_TRUE(reports(r, "text.dat:" + std::to_string(base + 1) + ": \"~In\" is not a substitution code"));
  EXPECT_TRUE(reports(r, "text.dat:" + std::to_string(base + 1) + ": \"|bn\" is not a substitution code"));
  EXPECT_TRUE(reports(r, "text.dat:" + std::to_string(base + 2) + ": \"%\" that is not \"%%\""));
  EXPECT_TRUE(reports(r, "text.dat:" + std::to_string(base + 3) + ": line of 165 characters"));
  EXPECT_TRUE(reports(r, "text.dat:" + std::to_string(base + 3) + ": key 0052 makes a screen line of more than 79"));
  // Two wrong codes in 0894, one percent sign in 0051 and two lengths in 0052 make five. The exact
  // count also proves that the correct codes and the "~ 5" in the 0894 line are not reported.
  EXPECT_EQ(r.problems.size(), 5u) << testing::PrintToString(r.problems);

  CheckReport missing;
  // Key 0050 stands behind the Ctrl-Z, so it has to count as missing although its line is in the
  // text.
  check_text_dat("0001 only one key\n\x1a" "0050 after the Ctrl-Z the game reads nothing\n", missing);
  EXPECT_TRUE(reports(missing, "key 0050 is missing"));
  EXPECT_FALSE(reports(missing, "key 0001 is missing"));
  // A key the door added shows its built-in English; the sysop is told
  // where to find the line to edit.
  EXPECT_TRUE(reports(missing, "key 0940 is missing: the door shows its built-in English; copy the key's lines "
                               "from "));
  EXPECT_TRUE(reports(missing, "text.dat to change them"));
  // An absent 0050 is reported too, but without the promise of built-in English that 0940 gets.
  EXPECT_FALSE(reports(missing, "key 0050 is missing: the door"));
}

// Each text may only show what its caller has put in place; anything else
// is a figure left over from another screen.
TEST_F(CheckTest, ReportsCodesTheirCallerDoesNotSet) {
  // The same code can be right under one key and wrong under another: ~I2 passes with 0880 and is
  // reported with 0841. Each bad line is expected to give exactly one problem, so the codes beside
  // the wrong one must pass.
  const struct {
    const char* line;
    const char* problem;  // nullptr: clean
  } cases[] = {
      {"0216 Order placed: ~IN line(s)", "\"~IN\" reads the number inum, but the game does not set it when it shows key 0216"},
      {"0479 about ~TF day(s), ~IN hours, $~TL a class", nullptr},
      {"0479 grade ~LG", "\"~LG\" reads the letter LG"},
      {"0300 ~IN free users lost", nullptr},
      {"0880 ~IN lines, ~I2 each", nullptr},
      {"0841 ~I2 today", "\"~I2\" reads the number inum2"},
      {"0751 |MN $|MO needs |MP", nullptr},
      {"0754 how many |MN?", "\"|MN\" reads the modem row in inum"},
      {"0700 report of |BN by |SA", nullptr},
      {"0100 store of |BN", "\"|BN\" reads another player's record (othr)"},
      {"0462 took $~TL of $~TF", nullptr},
      {"0460 fee $~TL", "\"~TL\" reads the number TLong"},
      {"1000 |BN ~CR", nullptr},
      {"1000 |BN of ~BN", "\"~BN\" reads the caller's record, but no caller is playing where key 1000 is shown"},
      {"0080 ~AC left", "\"~AC\" reads the caller's record"},
      {"0895 .~TS", nullptr},  // only its first character is used
      {"0999 ~TS", nullptr},   // a key the game never shows
  };
  // The tested line follows the complete key list, so its number is one more than the number of
  // keys.
  size_t n = shown_text_keys().size() + 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CheckReport r;
    check_text_dat(all_keys_text() + c.line + "\n", r);
    if (!c.problem) {
      EXPECT_TRUE(r.problems.empty()) << testing::PrintToString(r.problems);
      continue;
    }
    ASSERT_EQ(r.problems.size(), 1u) << testing::PrintToString(r.problems);
    EXPECT_EQ(r.problems[0].rfind("text.dat:" + std::to_string(n) + ": ", 0), 0u) << r.problems[0];
    EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
  }

  // Event texts have only the caller's record; a mail problem also its number.
  CheckReport ev;
  check_record_file("msgsa.dat", "!@#\n5\n40\n~BN earns ~IN from |BN\n", ev);
  EXPECT_TRUE(reports(ev, "msgsa.dat:4: \"~IN\" reads the number inum"));
  EXPECT_TRUE(reports(ev, "msgsa.dat:4: \"|BN\" reads another player's record"));
  EXPECT_EQ(ev.problems.size(), 2u) << testing::PrintToString(ev.problems);
  CheckReport mail;
  check_record_file("msgsr.dat", "!@#\n0\n0\nProblem ~IN on ~BN\n", mail);
  EXPECT_TRUE(mail.problems.empty()) << testing::PrintToString(mail.problems);
}

// Screen lines are measured without the codes' values, across the lines of
// one key, with the cursor moves a terminal makes.
TEST_F(CheckTest, ReportsScreenLinesPast79Columns) {
  // Two runs of 40 on one screen line make 80 columns, one too many, while 79 just fits. The
  // cursor moves add up the same way: a return and a move of 40 to the right leave room for 39
  // more, so 39 pass and 40 are reported.
  const std::string x79(79, 'x'), x40(40, 'x');
  const struct {
    std::string lines;
    int reported_line;  // 0: clean; else the line after the key list
  } cases[] = {
      {"0100 " + x79 + "\n", 0},
      {"0100 " + x79 + "y\n", 1},
      {"0100 \x1b[1;33m" + x40 + "~AC~CR" + x40 + "\n", 0},  // escapes and codes take no column
      {"0100 \x1b[1;33m" + x40 + "~AC" + x40 + "\n", 1},
      {"0100 " + x40 + "\n0100 " + x40 + "\n", 2},             // a key's lines share a screen line
      {"0100 " + x40 + "~CR\n0100 " + x40 + "\n", 0},
      {"0100 50%% off" + std::string(70, '.') + "\n", 0},      // "%%" is one column
      {"1005 \r\x1b[40C" + std::string(39, 'x') + "\n", 0},  // the editor's right-hand column
      {"1005 \r\x1b[40C" + x40 + "\n", 1},
      {"0761 [A] \x1b[s~TS\x1b[u\x1b[30C $" + x40 + "\n", 0},
  };
  size_t base = shown_text_keys().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    CheckReport r;
    check_text_dat(all_keys_text() + c.lines, r);
    if (!c.reported_line) {
      EXPECT_TRUE(r.problems.empty()) << testing::PrintToString(r.problems);
      continue;
    }
    ASSERT_EQ(r.problems.size(), 1u) << testing::PrintToString(r.problems);
    // The number is that of the file line on which the screen line grows too wide, not the one
    // where it began: for two 0100 lines of 40 each, it is the second. The first four characters
    // of the case are its key.
    EXPECT_EQ(r.problems[0], "text.dat:" + std::to_string(base + c.reported_line) + ": key " + c.lines.substr(0, 4) +
                                 " makes a screen line of more than 79 columns");
  }
}

// What a sysop sees: the shipped files with one edited line.
TEST_F(CheckTest, AnEditedTextWithAWrongCodeIsReportedWithItsLine) {
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
  std::string dat = read_file("text.dat");
  // Counting the line ends gives the number of the last shipped line, provided the file ends with
  // one; the line added below is then the next.
  size_t lines = static_cast<size_t>(std::count(dat.begin(), dat.end(), '\n'));
  // The leading ~CR starts a new screen line, so the width of the key's earlier text is not added
  // to this one and the wrong code stays the only problem.
  write_file("text.dat", dat + "0216 ~CROrder placed: ~IN line(s) on order.\n");
  std::ostringstream out;
  EXPECT_EQ(run_check(out), 1);
  EXPECT_NE(out.str().find("text.dat:" + std::to_string(lines + 1) +
                           ": \"~IN\" reads the number inum, but the game does not set it when it shows key 0216"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("1 problem(s)"), std::string::npos) << out.str();
}

TEST_F(CheckTest, FindsEachKindOfProblemInDataFiles) {
  CheckReport r;
  // Each record puts its fault on a different line: 7 has no number, 10 and 14 hold rows outside 0
  // to 14, 12 has a wrong code and 16 is 80 characters long. The intro before the first !@# is not
  // reported, nor is "100 dollars", which begins with a number.
  check_record_file("msgsa.dat",
                    "intro line\n!@#\n5\n100 dollars\nGood ~AU text\n!@#\nnone here\n3\n!@#\n15\n0\n~Bn typo\n!@#\n"
                        "-1\n1\n" + std::string(80, 'y') + "\n",
                    r);
  EXPECT_TRUE(reports(r, "msgsa.dat:7: number line holds no number"));
  EXPECT_TRUE(reports(r, "msgsa.dat:10: change row 15 is outside 0 to 14"));
  EXPECT_TRUE(reports(r, "msgsa.dat:12: \"~Bn\" is not a substitution code"));
  EXPECT_TRUE(reports(r, "msgsa.dat:14: change row -1"));
  EXPECT_TRUE(reports(r, "msgsa.dat:16: line of 80 characters"));
  EXPECT_EQ(r.problems.size(), 5u) << testing::PrintToString(r.problems);

  CheckReport v;
  // Here the second number is checked as a change row, whereas in msgsa.dat above the second
  // number could be 100 without a problem.
  check_record_file("msgsv.dat", "!@#\n2\n99\ntext\n", v);
  EXPECT_TRUE(reports(v, "msgsv.dat:3: change row 99"));
  CheckReport m;  // the mail problems' numbers name no row
  check_record_file("msgsr.dat", "!@#\n99\n99\ntext\n", m);
  EXPECT_TRUE(m.problems.empty());

  CheckReport names;
  check_virus_dat("Short\n" + std::string(60, 'V') + "\n", names);
  check_cpu_dat(std::string(41, 'C') + "\nok\n", names);
  EXPECT_TRUE(reports(names, "virus.dat:2: name of 60 characters"));
  EXPECT_TRUE(reports(names, "cpu.dat:1: name of 41 characters"));
  EXPECT_EQ(names.problems.size(), 2u);
}

// What stops a visit stops --check: the start-up's parser reads the file.
TEST_F(CheckTest, TorvalCfgIsReadAsTheStartUpReadsIt) {
  const std::string league = "league TL\nleague-address 21:1/101\nleague-hub 21:1/100\nleague-bbs B\n";
  struct Case {
    std::string cfg;
    std::vector<std::string> problems;  // each a part of one reported line
  } cases[] = {
      {config_template() + "node 2\ncharset utf8\nlog-keep 3\n", {}},
      {"bogus 1\n", {"torval.cfg:1: unknown keyword 'bogus'"}},
      {"node 0\ntime\n", {"torval.cfg:1: node", "torval.cfg:2: 'time' needs a value"}},
      {"raw yes\ntelnet yes\n", {"torval.cfg:0: raw and telnet exclude each other"}},
      {"league-hub 1:2\n", {"torval.cfg:1: '1:2' is not an address"}},
      {league, {"torval.cfg:1: the league needs 'league-netmail'"}},
      {league + "league-netmail nowhere\n", {"league-netmail 'nowhere' is no folder", "league.keys:0: no key for 21:1/100"}},
      {league + "league-netmail mail\n", {"league.keys:0: no key for 21:1/100 (torval --league-key 21:1/100"}},
      {"league TL\nleague-address 21:1/100\nleague-hub 21:1/100\nleague-bbs B\nleague-netmail mail\n"
       "league-members members.txt\n",
       {"members.txt:0: cannot be opened"}},
      // Seasons: the kit's keys, and the league's on the hub only.
      {"season-days 30\nseason-start 2027-02-01\n", {}},
      {"season-days 30\nseason-start 2027-02-30\n", {"torval.cfg:2: season-start '2027-02-30' is not a date"}},
      {"season-days -1\n", {"torval.cfg:1: season-days '-1' is not a number from 0 to 36500"}},
      {"season-start 2027-02-01\n", {"season-start without season-days"}},
      {league + "league-netmail mail\nleague-season-days 30\n",
       {"count on the hub only", "league.keys:0: no key for 21:1/100"}},
      {league + "league-netmail mail\nleague-season-start 2027-1-1\n",
       {"torval.cfg:6: league-season-start '2027-1-1' is not a date YYYY-MM-DD"}},
  };
  // The cases that name mail need the folder to exist, while "nowhere" must not. The key file is
  // written only after the loop, so that the cases with a mail folder still report the missing hub
  // key.
  std::filesystem::create_directory("mail");
  for (const Case& c : cases) {
    CheckReport r;
    check_torval_cfg(c.cfg, r);
    // The number of problems must match as well as the texts, so an unexpected extra problem fails
    // the case. Their order is left open.
    EXPECT_EQ(r.problems.size(), c.problems.size()) << c.cfg << testing::PrintToString(r.problems);
    for (const std::string& p : c.problems) EXPECT_TRUE(reports(r, p)) << c.cfg << testing::PrintToString(r.problems);
  }
  // The hub's key in a file others may read, then the sysop's alone.
  write_file(LEAGUE_KEYS_FILE, "21:1/100 " + std::string(64, 'f') + "\n");
  ::chmod(LEAGUE_KEYS_FILE, 0640);
  CheckReport keys;
  check_torval_cfg(league + "league-netmail mail\n", keys);
  EXPECT_EQ(keys.problems, (std::vector<std::string>{"league.keys:0: group or others may read or change it (chmod 600 league.keys)"}));
  ::chmod(LEAGUE_KEYS_FILE, 0600);
  // The checks add to a report without emptying it, so the problem from the first call has to go
  // before the second is judged.
  keys.problems.clear();
  check_torval_cfg(league + "league-netmail mail\n", keys);
  EXPECT_EQ(keys.problems, std::vector<std::string>{});
  // The data files are absent here too, which alone would give exit code 1; it is the message that
  // shows torval.cfg was read.
  write_file("torval.cfg", "bogus 1\n");
  std::ostringstream out;
  EXPECT_EQ(run_check(out), 1);
  EXPECT_NE(out.str().find("torval.cfg:1: unknown keyword 'bogus' (a visit stops with exit code 2)"),
            std::string::npos)
      << out.str();
}

// Line number 0 stands for the file as a whole, as no line of it could be read.
TEST_F(CheckTest, MissingFilesAreProblems) {
  std::ostringstream out;
  EXPECT_EQ(run_check(out), 1);
  EXPECT_NE(out.str().find("text.dat:0: cannot be opened"), std::string::npos);
  EXPECT_NE(out.str().find("virus.dat:0: cannot be opened"), std::string::npos);
}

TEST_F(CheckTest, ADamagedStoreIsAProblemAndIsLeftAsItIs) {
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"}) copy_data_file(f);
  std::ostringstream sound;
  EXPECT_EQ(run_check(sound), 0) << "no store yet is no problem: " << sound.str();
  std::string junk(8192, 'j');
  write_file("torval.db", junk);
  std::ostringstream out;
  EXPECT_EQ(run_check(out), 1);
  EXPECT_NE(out.str().find("torval.db: file is not a database"), std::string::npos) << out.str();
  // The check must only look: the 8192 bytes of junk have to come back exactly as written, neither
  // repaired nor replaced by a new store.
  EXPECT_EQ(read_file("torval.db"), junk);
}

// The keys named in the code are the keys of the list: a key shown but not
// listed would go unchecked, a key listed but never shown asks sysops for a
// text nobody sees.
TEST(TextKeys, ListEqualsTheKeysTheCodeShows) {
  std::set<std::string> in_code;
  // Finds string literals of exactly four digits. A key that the code works out from a number is
  // not seen this way, which is why ranges are treated separately below.
  std::regex key_literal("\"([0-9]{4})\"");
  for (const char* folder :
       {"records", "world", "text", "social", "players", "board", "personal", "sysop", "game"}) {
    // Looks at the files directly in each folder, not in folders below it; a new source folder
    // that shows texts has to be added to the list above.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TORVAL_SOURCE_DIR) + "/" + folder)) {
      std::string name = entry.path().filename().string();
      // The catalogs hold modem names such as "9600"; the list itself is not a user.
      if (entry.path().extension() != ".cpp" || name == "catalog.cpp" || name == "textkeys.cpp") continue;
      std::ifstream in(entry.path());
      std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (auto it = std::sregex_iterator(src.begin(), src.end(), key_literal); it != std::sregex_iterator(); ++it)
        in_code.insert((*it)[1]);
    }
  }
  std::set<std::string> listed_all;
  for (const std::string& k : shown_text_keys()) EXPECT_TRUE(listed_all.insert(k).second) << "listed twice: " << k;
  for (const std::string& k : in_code) EXPECT_TRUE(listed_all.count(k)) << "shown but not listed: " << k;
  // The reverse direction covers single keys only, because the keys inside a range need not be
  // written out in the code.
  for (const std::string& k : single_text_keys()) EXPECT_TRUE(in_code.count(k)) << "listed but never shown: " << k;
  for (const KeyRange& r : text_key_ranges()) {
    char first[8];
    // Pads the number to the four digits a key has in the sources, so a range that starts at 80 is
    // looked up as 0080. Only the start of a range has to appear there.
    std::snprintf(first, sizeof first, "%04d", r.first);
    EXPECT_TRUE(in_code.count(first)) << "range start never named: " << first;
  }
}

}  // namespace
