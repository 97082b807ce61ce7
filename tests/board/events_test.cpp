/*
 * Checks how event text files are split into records, and what the work, virus, mail and chat
 * events do to the player. The first group calls the parser directly on byte strings; the rest run
 * whole events on a scripted connection. There a test sets globals such as plyr, virusscan and
 * vlcnt, queues key presses with keys() and random results with draws(), runs the event, then
 * compares shown text keys, player fields and often the number of draws. Queued draws are consumed
 * in order, so adding or moving a random call in an event changes the meaning of the values after
 * it.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "door/connection.h"
#include "door/od.h"
#include "world/catalog.h"
#include "world/datafile.h"
#include "board/events.h"
#include "world/globals.h"
#include "world/rng.h"
#include "support/harness.h"

namespace {

using Keys = std::vector<std::string>;

// ---- the record-file reader, on bytes ----------------------------------------

TEST(EventsRecordsTest, NumbersReadLikeAtoi) {
  // Leading blanks are skipped and trailing text is ignored, but a sign must touch its digits, so
  // "- 5" reads as 0. The result keeps the low 16 bits: 70000 - 65536 = 4464.
  const std::pair<const char*, int16_t> cases[] = {
      {"12", 12},      {"   7 new users", 7}, {"\t-3", -3}, {"+5", 5},  {"", 0},
      {"no number", 0}, {"- 5", 0},          {"4x2", 4},   {"70000", 4464},  // 16-bit wrap
      {"-32768", -32768},
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(parse_number(line), value) << line;
}

TEST(EventsRecordsTest, RecordsRunFromMarkToMarkAndTheLastToTheEnd) {
  // Text before the first mark belongs to no record, and whatever follows "!@#" on the mark's own
  // line is dropped. The mark needs all three characters at the start of a line, so "!not a mark"
  // and "!@" stay as text of the first record.
  const std::string file =
      "a header line\n"
      "!@# first\n5\n100\nOne\n!not a mark\n!@\n"
      "!@#\n8\n-2\n"
      "!@# last\r\n 1\r\n0\r\nLast line\r\nno newline";
  EXPECT_EQ(count_record_marks(file), 3);

  auto r1 = find_record(file, 1);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->first, 5);
  EXPECT_EQ(r1->second, 100);
  EXPECT_EQ(r1->lines, std::vector<std::string>({"One", "!not a mark", "!@"}));

  auto r2 = find_record(file, 2);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->first, 8);
  EXPECT_EQ(r2->second, -2);
  EXPECT_TRUE(r2->lines.empty());

  auto r3 = find_record(file, 3);
  ASSERT_TRUE(r3);
  EXPECT_EQ(r3->first, 1);
  EXPECT_EQ(r3->lines, std::vector<std::string>({"Last line", "no newline"}));
  // line_ended runs parallel to lines and tells whether a line break followed each one. The
  // display code needs it, since the last line of a file may have none.
  EXPECT_EQ(r3->line_ended, std::vector<bool>({true, false}));

  // Records are numbered from 1, so 0 is as absent as a number past the last mark.
  EXPECT_FALSE(find_record(file, 4));
  EXPECT_FALSE(find_record(file, 0));
  EXPECT_FALSE(find_record("", 1));
}

TEST(EventsRecordsTest, RecordsWithoutNumbersReadZero) {
  // The two lines after a mark are always taken as the numbers, even when they hold none: "words"
  // and the blank line both read as 0 and are used up, which leaves "Text" as the only text line.
  const std::string file = "!@#\nwords\n\nText\n!@#\n!@#\n3";
  auto r1 = find_record(file, 1);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->first, 0);
  EXPECT_EQ(r1->second, 0);
  EXPECT_EQ(r1->lines, std::vector<std::string>({"Text"}));
  // A mark where a number was expected opens the next record.
  auto r2 = find_record(file, 2);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->first, 0);
  EXPECT_TRUE(r2->lines.empty());
  // The file ends after this record's first number; the record still exists with what was read.
  EXPECT_EQ(find_record(file, 3)->first, 3);
  EXPECT_EQ(count_record_marks(file), 3);
}

TEST(EventsRecordsTest, LongLinesComeInEightyCharacterPieces) {
  // A piece holds at most 80 characters, line end included. 79 characters plus the line end fit in
  // one piece, while 80 characters fill it and push the line end into an empty second piece.
  std::string line79(79, 'x');
  std::string line80(80, 'y');
  // The 80-character line leaves its line end as a piece of its own; a mark
  // that starts the second piece of a long line is a mark.
  std::string file = "!@#\n1\n2\n" + line79 + "\n" + line80 + "\n" + std::string(80, 'z') + "!@#\n";
  EXPECT_EQ(count_record_marks(file), 2);
  auto r = find_record(file, 1);
  ASSERT_TRUE(r);
  // The flags tell the two cases apart: line80 is not ended, the empty piece after it is, and the
  // 80 z's run straight into the next mark without a break.
  EXPECT_EQ(r->lines, std::vector<std::string>({line79, line80, "", std::string(80, 'z')}));
  EXPECT_EQ(r->line_ended, std::vector<bool>({true, false, true, false}));
  // The counter must cut pieces the same way as the reader, so an 80-character line counts twice.
  // A last line without a line end still counts, and an empty file has no pieces.
  EXPECT_EQ(count_pieces(line80 + "\n", RECORD_PIECE), 2);
  EXPECT_EQ(count_pieces("a\nb\n", RECORD_PIECE), 2);
  EXPECT_EQ(count_pieces("a\nb", RECORD_PIECE), 2);
  EXPECT_EQ(count_pieces("", RECORD_PIECE), 0);
}

// Lines are numbered from 0 here, unlike records. A number past the end falls back to the last
// line, so a count that no longer matches the file still gives a name; only an empty list gives
// none. Names are cut at VIRUS_PIECE characters.
TEST(EventsRecordsTest, VirusNamesByLine) {
  EXPECT_EQ(*virus_name("Stoned\nMichelangelo\r\nJerusalem", 1), "Michelangelo");
  EXPECT_EQ(*virus_name("Stoned\nMichelangelo\r\nJerusalem", 2), "Jerusalem");
  EXPECT_EQ(*virus_name("Stoned\n", 5), "Stoned");  // shorter list: the last line read
  EXPECT_FALSE(virus_name("", 0));
  EXPECT_EQ(virus_name(std::string(70, 'v'), 0)->size(), VIRUS_PIECE);
}

// ---- events on the scripted connection ------------------------------------------

class EventsTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Texts appear as their key in angle brackets; these three also print their argument, so a
    // test can see the number or name passed in, as in "<0286> 5" or "<0875> [Stoned]".
    use_marker_texts({{"0291", " ~IN"}, {"0875", " [~TS]"}, {"0286", " ~IN"}});
    plyr = make_player("Tester");
    plyr.skore_now = 1000;
  }
  // Counts how often a text key was shown, which is how the tests measure progress bars and
  // repeated prompts.
  int count_of(const std::string& key) const {
    Keys k = shown_keys();
    return static_cast<int>(std::count(k.begin(), k.end(), key));
  }
  bool shows(const std::string& s) const { return output().find(s) != std::string::npos; }
};

// A missing record file counts as 0 records, the same as one without marks. The virus list
// differs: it counts lines, and -1 for a missing file is kept apart from 0 for an empty one.
TEST_F(EventsTest, LoadersCountMarksAndMissingFilesGiveTheirDefaults) {
  EXPECT_EQ(count_actions(), 0);
  EXPECT_EQ(count_vtext(), 0);
  EXPECT_EQ(count_msgsr(), 0);
  EXPECT_EQ(vlcount(), -1);
  write_file("msgsa.dat", "!@#\n0\n0\nA\n!@#\n0\n0\n");
  write_file("msgsv.dat", "!@#\n");
  write_file("msgsr.dat", "no marks\n");
  write_file("virus.dat", "");
  EXPECT_EQ(count_actions(), 2);
  EXPECT_EQ(count_vtext(), 1);
  EXPECT_EQ(count_msgsr(), 0);
  EXPECT_EQ(vlcount(), 0);
  write_file("virus.dat", "Stoned\nJoshi\nCascade\n");
  EXPECT_EQ(vlcount(), 3);
}

// Each data file is read as a DOS text file: a Ctrl-Z ends it, and the byte
// is neither counted, nor shown, nor sold.
TEST_F(EventsTest, CtrlZEndsEveryDataFile) {
  const struct {
    const char* file;
    std::string bytes;
    int16_t (*count)();
    int16_t want;
  } cases[] = {
      {"msgsa.dat", "!@#\n0\n0\nA\n\x1a!@#\n0\n0\nB\n", count_actions, 1},
      {"msgsv.dat", "!@#\n0\n0\nA\n\x1a\n!@#\n", count_vtext, 1},
      {"msgsr.dat", "!@#\n0\n0\nA\x1a\n!@#\n", count_msgsr, 1},
      {"virus.dat", "Stoned\nJoshi\n\x1a", vlcount, 2},
      {"cpu.dat", "Abacus\nSlide rule\nPocket calc\n\x1a", count_cpu, 3},
  };
  for (const auto& c : cases) {
    write_file(c.file, c.bytes);
    EXPECT_EQ(c.count(), c.want) << c.file;
  }
  // Three names fill indexes 0 to 2, so a Ctrl-Z taken for a fourth row would overwrite this
  // entry.
  EXPECT_STREQ(computer[3].cpuname, "25MHz 486 with 8meg RAM");  // no row named "\x1a"

  write_file("msgsa.dat", "!@#\n0\n0\nThe end.\x1a");
  write_file("msgsv.dat", "!@#\n0\n0\nBug!\n\x1a");
  read_actions(1);
  read_vtext(1);
  write_file("virus.dat", "Stoned\n\x1a");
  vlcnt = 2;  // as counted before the sysop's editor added the Ctrl-Z
  virusscan = 100;
  draws({200, 1, 1, 1});  // a find, two names, both from line 1
  vscan();
  EXPECT_EQ(output().find('\x1a'), std::string::npos);
  EXPECT_TRUE(shows("[Stoned]<0875> [Stoned]")) << output();
}

TEST_F(EventsTest, WorkEventShowsItsTextAsTextAndAppliesItsRow) {
  // The percent signs are there to prove that file text is never used as a format string, while
  // tilde codes such as ~BN are still expanded. The numbers 5 and 100 select the row and its
  // amount, here 100 added to funds.
  write_file("msgsa.dat", "!@#\n0\n0\nfirst\n!@#\n5\n100\nA 100% gain for ~BN!\n%s %n %d");
  read_actions(2);
  EXPECT_FLOAT_EQ(plyr.funds, 200);
  EXPECT_EQ(plyr.skore_now, 1001u);
  std::string out = output();
  EXPECT_NE(out.find("\r\x1b[1;37mA 100% gain for Testers BBS!\n\r"), std::string::npos) << out;
  EXPECT_NE(out.find("%s %n %d"), std::string::npos);
  EXPECT_EQ(out.find("first"), std::string::npos);
  EXPECT_EQ(shown_keys(), Keys({"0854"}));
}

TEST_F(EventsTest, EachEventLineShowsTheLineBreakItHas) {
  // A full 80-character piece with no line end of its own. The rest of the line must follow on the
  // same screen line, though it gets its own colour prefix.
  const std::string piece(80, 'p');
  struct {
    const char* name;
    std::string text;  // the record's text lines, as in the file
    std::string shown;  // with C for the colour prefix
  } cases[] = {
      {"every line ended", "one\ntwo\n", "Cone\n\rCtwo\n\r"},
      {"last line without a line end", "one\ntwo", "Cone\n\rCtwo"},
      {"CR LF line ends", "one\r\ntwo\r\n", "Cone\n\rCtwo\n\r"},
      {"a long line runs on", piece + "rest\nnext\n", "C" + piece + "Crest\n\rCnext\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool virus : {false, true}) {
      const std::string colour = virus ? "\r\x1b[1;33m" : "\r\x1b[1;37m";
      std::string want;
      // Each capital C in the expected text is swapped for the colour sequence, so sample texts
      // must not contain one themselves.
      for (char ch : c.shown) want += ch == 'C' ? colour : std::string(1, ch);
      write_file(virus ? "msgsv.dat" : "msgsa.dat", "!@#\n0\n0\n" + c.text);
      clear_output();
      virus ? read_vtext(1) : read_actions(1);
      // A single carriage return closes the event after the last piece, whether or not that piece
      // had a line end.
      EXPECT_EQ(output(), want + "\r") << (virus ? "virus" : "work");
    }
  }
}

TEST_F(EventsTest, MissingFileOrRecordIsSilent) {
  read_actions(1);
  read_vtext(1);
  EXPECT_EQ(output(), "");
  write_file("msgsa.dat", "!@#\n5\n100\ntext\n");
  read_actions(2);
  EXPECT_EQ(output(), "");
  // Asking for record 2 of a one-record file must not apply record 1's row, which would have
  // raised funds to 200.
  EXPECT_FLOAT_EQ(plyr.funds, 100);
}

TEST_F(EventsTest, VirusEventAppliesTheFirstRowSilentlyAndTheSecondWithText) {
  write_file("msgsv.dat", "!@#\n1\n1\nA virus!\n");
  // One draw for each row: 3 + 4 = 7 free users. Only one 0850 is shown, because the first row
  // runs without its text.
  draws({3, 4});
  read_vtext(1);
  EXPECT_EQ(plyr.users_f, 7);  // both rows ran
  EXPECT_EQ(shown_keys(), Keys({"0850"}));
  EXPECT_TRUE(shows("\r\x1b[1;33mA virus!\n\r"));
}

// One round of work: the starting virusscan, the queued draws, and whether a virus should strike.
struct WorkCase {
  int16_t counter;
  std::vector<int> draws;
  bool virus;
};

TEST_F(EventsTest, AVirusStrikesHalfTheTimeOnlyAboveTen) {
  write_file("msgsa.dat", "!@#\n0\n0\nwork one\n!@#\n0\n0\nwork two\n");
  write_file("msgsv.dat", "!@#\n0\n0\nvirus one\n");
  // Above 10 the first draw decides: 49 strikes and 50 does not. At 10 or below that draw is
  // skipped, so the sequence is one shorter. The last draw picks the record counting from 0, so 1
  // means "work two".
  const WorkCase cases[] = {
      {10, {1}, false},      // no virus draw at all: the first draw picks the record
      {11, {49, 0}, true},
      {11, {50, 1}, false},
      {0, {0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.counter);
    actcount = 2;
    vtxtcount = 1;
    virusscan = c.counter;
    keys("");
    draws(c.draws);
    actions();
    EXPECT_EQ(shows("virus one"), c.virus);
    // A strike sets the counter back to 0; otherwise work leaves it as it was.
    EXPECT_EQ(virusscan, c.virus ? 0 : c.counter);
    if (c.virus) {
      EXPECT_EQ(shown_keys(), Keys({"0870", "0871"}));
    } else {
      EXPECT_TRUE(shows(c.draws.back() == 1 ? "work two" : "work one"));
    }
    EXPECT_EQ(rng_calls(), static_cast<int>(c.draws.size()));
  }
}

// Records every send, to see that progress marks leave as they are shown.
class SendLog : public Connection {
 public:
  // The log is shared because od_attach takes ownership of the connection, while the test must
  // still read what was sent.
  explicit SendLog(std::shared_ptr<std::vector<std::string>> sends) : sends_(std::move(sends)) {}
  bool send(std::string_view bytes) override {
    sends_->emplace_back(bytes);
    return true;
  }
  // Every read yields a Y, so the mail prompt is accepted without queued keys.
  Status receive(std::string& out, int) override {
    out += 'Y';
    return Status::data;
  }

 private:
  std::shared_ptr<std::vector<std::string>> sends_;
};

// Counts sends that contain the text, not occurrences of it. Thirteen marks held back and sent
// together would count as 1, which is what lets the flush test notice missing flushes.
int sends_holding(const std::vector<std::string>& sends, const std::string& s) {
  return static_cast<int>(std::count_if(sends.begin(), sends.end(),
                                        [&](const std::string& b) { return b.find(s) != std::string::npos; }));
}

TEST_F(EventsTest, ProgressMarksAreFlushedAsTheyAreShown) {
  auto sends = std::make_shared<std::vector<std::string>>();
  od_attach(std::make_unique<SendLog>(sends));
  vscan();
  EXPECT_EQ(sends_holding(*sends, "<0025>"), 13);
  sends->clear();
  plyr.msgs_waiting = 3;
  // 50 is high enough to avoid a mail problem, and 0 brings no new users. The bar has 41 marks but
  // needs only to arrive in several sends, hence the looser check of at least 4.
  draws({50, 0});
  readmail();
  EXPECT_GE(sends_holding(*sends, "<0283>"), 4);
}

// One scan. A nonzero hd_size brings the deep scan question, which answer replies to; with 0
// nothing is asked and answer stays empty.
struct ScanCase {
  const char* name;
  int16_t hd_size;
  std::string answer;
  int16_t counter;
  std::vector<int> draws;
  bool found;
  int16_t counter_after;
  uint32_t score_after;
};

TEST_F(EventsTest, ScanByCounterAndMode) {
  write_file("virus.dat", "Stoned\nJoshi\nCascade\n");
  vlcnt = 3;
  // A find needs a draw above the counter from a range of three times the counter: at 3, a draw of
  // 4 finds and 3 does not. A find or a quick scan leaves the counter at 0. A deep scan that finds
  // nothing lowers it by 5 plus a draw, 3 - 5 - 4 = -6, and the score, after its 10 points, loses
  // the distance from zero: 1010 - 6 = 1004. The score stops at 0, as the last row shows.
  const ScanCase cases[] = {
      {"counter 0", 0, "", 0, {0}, false, 0, 1010},  // random(0) is 0
      {"counter 3, deep scan, least", 3, "Y", 3, {3, 0}, false, -2, 1008},
      {"counter 3, deep scan, most", 3, "\r", 3, {3, 4}, false, -6, 1004},
      {"counter 3, quick scan", 3, "N", 3, {3}, false, 0, 1010},
      {"counter 3, found", 0, "", 3, {4, 0, 2}, true, 0, 1010},
      {"large counter", 0, "", 100, {101, 2, 0, 1, 2}, true, 0, 1010},
      {"large counter, not above", 0, "", 100, {100}, false, 0, 1010},
      // The bound is an int: 10922 x 3 is 32766, 10923 x 3 wraps negative.
      {"largest bound", 0, "", 10922, {10923, 0, 0}, true, 0, 1010},
      {"bound past the int range", 0, "", 10923, {20000}, false, 0, 1010},
      {"bound past the int range, deep scan", 3, "Y", 11000, {20000, 0}, false, 11000 - 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plyr.hd_size = c.hd_size;
    plyr.skore_now = 1000;
    plyr.actions = 10;
    virusscan = c.counter;
    keys(c.answer);
    draws(c.draws);
    vscan();
    Keys k = shown_keys();
    EXPECT_EQ(count_of("0025"), 13);
    EXPECT_EQ(count_of("0026"), c.found ? 1 : 0);
    EXPECT_EQ(count_of("0027"), c.found ? 0 : 1);
    // Enter counts as yes to the deep scan, just like Y.
    EXPECT_EQ(count_of("0022"), c.answer == "Y" || c.answer == "\r" ? 1 : 0);
    EXPECT_EQ(k.back(), "0028");
    EXPECT_EQ(virusscan, c.counter_after);
    EXPECT_EQ(plyr.skore_now, c.score_after);
    EXPECT_EQ(plyr.actions, 9);
    EXPECT_EQ(rng_calls(), static_cast<int>(c.draws.size()));
  }
}

TEST_F(EventsTest, FoundVirusesAreNamedFromTheList) {
  write_file("virus.dat", "Stoned\nJoshi\nCascade\n");
  vlcnt = 3;
  virusscan = 100;
  // After the find, 2 means three names, and 0, 2, 1 are their lines in the list, giving Stoned,
  // Cascade and Joshi in that order.
  draws({200, 2, 0, 2, 1});
  vscan();
  EXPECT_TRUE(shows("<0875> [Stoned]<0875> [Cascade]<0875> [Joshi]<0028>")) << output();
}

TEST_F(EventsTest, MissingVirusListIsToldForEachName) {
  vlcnt = -1;
  virusscan = 100;
  // Two names are due, but with no list there is no line to draw, so the queue ends after the
  // count.
  draws({200, 1});
  vscan();
  std::string out = output();
  size_t n = 0;
  for (size_t at = out.find("Error opening VIRUS.DAT"); at != std::string::npos;
       at = out.find("Error opening VIRUS.DAT", at + 1))
    ++n;
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(count_of("0875"), 0);
}

struct MailCase {
  int16_t waiting;
  int16_t staff;
  std::vector<int> draws;
  int marks;
  uint32_t score_after;
  int16_t waiting_after;
  int16_t users_after;
};

TEST_F(EventsTest, MailBarHasFortyOneMarksAndFortyIsTheMost) {
  write_file("msgsr.dat", "!@#\n0\n0\nA flame war.\n");
  msgsrcount = 1;
  // A first draw of 21 passes without trouble and 20 brings a problem. The score rises by the full
  // number of messages, even 500, while the number kept after a problem is cut to 40. In the last
  // row a draw of 2 makes three problems, each answered with D for 10 points: 1041 - 30 = 1011.
  const MailCase cases[] = {
      {3, 0, {21, 1}, 41, 1003, 0, 1},
      {40, 0, {21, 0}, 41, 1040, 0, 0},
      {41, 0, {21, 0}, 41, 1041, 0, 0},
      {500, 0, {21, 0}, 41, 1500, 0, 0},
      // a mail problem keeps the (bounded) messages waiting
      {41, 0, {20, 2, 0, 0, 0, 0, 0, 0}, 41, 1041 - 3 * 10, 40, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.waiting);
    plyr.msgs_waiting = c.waiting;
    plyr.skore_now = 1000;
    plyr.users_f = 0;
    plyr.actions = 50;
    keys("YDDD");
    draws(c.draws);
    readmail();
    EXPECT_EQ(count_of("0283"), c.marks);
    EXPECT_EQ(plyr.skore_now, c.score_after);
    EXPECT_EQ(plyr.msgs_waiting, c.waiting_after);
    EXPECT_EQ(plyr.users_f, c.users_after);
  }
}

TEST_F(EventsTest, MailDoneBringsUsersAndStaffHelps) {
  plyr.msgs_waiting = 2;
  plyr.employee_actions = 30;
  plyr.skill_lev = 2;
  keys("Y");
  // With staff actions available an extra draw comes first. The reading is then charged to the
  // staff, 30 to 29, and the player's own 100 actions stay untouched.
  draws({0, 21, 5});  // the staff's draw, no problem, 5 new users of random(6)
  readmail();
  EXPECT_EQ(plyr.users_f, 5);
  EXPECT_EQ(plyr.employee_actions, 29);
  EXPECT_EQ(plyr.actions, 100);
  Keys k = shown_keys();
  EXPECT_EQ(k[2], "0281");
  EXPECT_EQ(Keys(k.end() - 2, k.end()), Keys({"0285", "0286"}));
  EXPECT_TRUE(shows("<0286> 5"));
}

// With no mail there is no prompt at all. Declining costs neither score nor an action.
TEST_F(EventsTest, NoMailOrDecliningChangesNothing) {
  plyr.msgs_waiting = 0;
  keys("");
  readmail();
  EXPECT_EQ(shown_keys(), Keys({"0287"}));
  plyr.msgs_waiting = 4;
  keys("N");
  readmail();
  EXPECT_EQ(shown_keys(), Keys({"0280", "0081"}));
  EXPECT_EQ(plyr.skore_now, 1000u);
  EXPECT_EQ(plyr.actions, 100);
}

TEST_F(EventsTest, ProblemCountFollowsTheWaitingMail) {
  write_file("msgsr.dat", "!@#\n0\n0\nSpam.\n");
  msgsrcount = 1;
  plyr.msgs_waiting = 1;
  keys("I");
  // A single message can only mean one problem, so the count is not drawn and the queue starts
  // with the problem text.
  draws({0, 0});  // the problem text, row 3's users
  prob_mail();
  EXPECT_EQ(count_of("0291"), 1);
  EXPECT_EQ(rng_calls(), 2);  // no draw of the count

  plyr.msgs_waiting = 5;
  plyr.actions = 10;
  keys("III");
  // A draw of 2 gives three problems, then each takes two draws: its text and its effect. The
  // number shown counts down 3, 2, 1, and each problem costs one action.
  draws({2, 0, 0, 0, 0, 0, 0});
  prob_mail();
  EXPECT_TRUE(shows("<0291> 3")) << output();
  EXPECT_TRUE(shows("<0291> 2"));
  EXPECT_TRUE(shows("<0291> 1"));
  EXPECT_EQ(count_of("0291"), 3);
  EXPECT_EQ(plyr.actions, 7);
  EXPECT_EQ(count_of("0292"), 3);
}

// One answer to a mail problem. The draws exclude the one that picks the problem text, since it is
// the same for each case.
struct ChoiceCase {
  char key;
  int16_t skill;
  std::vector<int> draws;  // after the problem text's draw
  uint32_t score_after;
  std::string shown;  // the choice's text
};

TEST_F(EventsTest, EachMailChoiceAndItsScore) {
  write_file("msgsr.dat", "!@#\n0\n0\n100% spam ~CR here\n");
  msgsrcount = 1;
  const ChoiceCase cases[] = {
      {'D', 4, {0}, 1000 - 50, "0293"},
      {'I', 4, {0}, 1000, "0294"},  // 4 div 5 = 0
      {'I', 5, {0}, 999, "0294"},
      {'R', 4, {0}, 1000 - 20, "0296"},
      {'L', 4, {0}, 1000 - 2 - 40, "0297"},
      {'P', 4, {3}, 1000 + 40, "0295"},
      {'P', 4, {2}, 1000 + 40 + 1, "0295"},   // 50 in funds
      {'P', 4, {4}, 1000 + 40 + 2, "0295"},   // five moves
      {'P', 4, {0, 7}, 1000 + 40 + 7, "0295"},  // new free users
      {'P', 0, {5, 0}, 1000 + 8, "0295"},     // subscribers with the bonus (none)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + " skill " + std::to_string(c.skill));
    plyr.skill_lev = c.skill;
    plyr.skore_now = 1000;
    plyr.msgs_waiting = 1;
    plyr.users_f = 0;
    plyr.users_p = 0;
    plyr.funds = 100;
    plyr.actions = 20;
    keys(std::string(1, c.key));
    // The leading 0 picks the only problem text; the case's own draws follow.
    std::vector<int> d = {0};
    d.insert(d.end(), c.draws.begin(), c.draws.end());
    draws(d);
    prob_mail();
    EXPECT_EQ(plyr.skore_now, c.score_after);
    Keys k = shown_keys();
    EXPECT_NE(std::find(k.begin(), k.end(), c.shown), k.end());
    EXPECT_TRUE(shows("100% spam \n\r here\n\r"));
    if (c.key == 'P' && c.draws[0] == 2) {
      EXPECT_FLOAT_EQ(plyr.funds, 150);
    }
    if (c.key == 'P' && c.draws[0] == 4) {
      // One move is spent on the problem and five are won, 20 - 1 + 5 = 24.
      EXPECT_EQ(plyr.actions, 19 + 5);
    }
  }
}

TEST_F(EventsTest, MissingProblemFileIsToldAndTheChoiceStillApplies) {
  msgsrcount = 0;
  plyr.msgs_waiting = 1;
  keys("R");
  prob_mail();
  EXPECT_TRUE(shows("\n\rUnable to open msgsr.dat\n\r"));
  // R at skill 0 costs 4 x 1, so the choice is scored even though no text could be shown.
  EXPECT_EQ(plyr.skore_now, 1000u - 4);
}

// One answer to the chat call. A negative chatstat is a countdown with no page waiting; 0 or above
// means someone is paging.
struct ChatCase {
  int16_t chatstat;
  std::vector<int> draws;
  std::string shown;
  uint32_t score_after;
  float funds_after;
};

TEST_F(EventsTest, AnsweringChatWithAndWithoutAPage) {
  // Without a page the first draw is already the new countdown. With one, a draw from 0 to 3 picks
  // the outcome first, and outcome 0 takes another draw for its amount, here 4. The 7 becomes a
  // countdown of -7.
  const ChatCase cases[] = {
      {-3, {7, 0}, "0310", 1000, 100},
      {0, {0, 4, 7, 0}, "0311", 1004, 100},
      {5, {1, 7, 0}, "0312", 1001, 150},
      {0, {2, 7, 0}, "0313", 1000 - 2, 100},
      {0, {3, 7, 0}, "0314", 1000 - 3, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    chatstat = c.chatstat;
    plyr.skill_lev = 0;
    plyr.skore_now = 1000;
    plyr.funds = 100;
    plyr.actions = 10;
    keys("");
    draws(c.draws);
    ans_chat();
    Keys k = shown_keys();
    EXPECT_EQ(k.front(), c.shown);
    EXPECT_EQ(chatstat, -7 + 1);  // a new countdown, then the clock's tick
    EXPECT_EQ(plyr.actions, 9);
    EXPECT_EQ(plyr.skore_now, c.score_after);
    EXPECT_FLOAT_EQ(plyr.funds, c.funds_after);
    EXPECT_EQ(rng_calls(), static_cast<int>(c.draws.size()));  // the last is advance's mail draw
  }
}

}  // namespace
