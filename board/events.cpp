// The board's scripted life: work events, viruses, mail problems and chat.
#include "board/events.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "door/od.h"
#include "world/datafile.h"
#include "board/engine.h"
#include "world/globals.h"
#include "world/money.h"
#include "world/rng.h"
#include "social/news.h"
#include "text/text.h"

namespace {

// The three msgs files are read as numbered records through find_record, whereas virus.dat is a
// plain list of names, read in pieces.
const char* const ACTIONS_FILE = "msgsa.dat";
const char* const VTEXT_FILE = "msgsv.dat";
const char* const MSGSR_FILE = "msgsr.dat";
const char* const VIRUS_FILE = "virus.dat";

// A file that cannot be opened counts as 0 records, the same as one that holds none.
int16_t count_marks_in(const char* name) {
  std::optional<std::string> bytes = load_text_file(name);
  return bytes ? count_record_marks(*bytes) : 0;
}

// Record `n` of a record file; nothing when the file cannot be opened or
// holds no such record.
std::optional<EventRecord> record_of(const char* name, int n) {
  std::optional<std::string> bytes = load_text_file(name);
  if (!bytes) return std::nullopt;
  return find_record(*bytes, n);
}

// Shows the text of a record line by line, each with the line break it has
// in the file: a last line without one, or the first 80 characters of a
// longer line, run on. The line goes through "%s", so a "%" in it is shown
// as typed, while its codes are still expanded.
void show_record(const EventRecord& rec, const char* colour) {
  // lines and line_ended are parallel, so one index serves both.
  for (size_t i = 0; i < rec.lines.size(); ++i)
    runmci("\r%s%s%s", colour, rec.lines[i].c_str(), rec.line_ended[i] ? "\n\r" : "");
}

}  // namespace

int16_t count_actions() { return count_marks_in(ACTIONS_FILE); }
int16_t count_vtext() { return count_marks_in(VTEXT_FILE); }
int16_t count_msgsr() { return count_marks_in(MSGSR_FILE); }

// Unlike the record counts, a missing file gives -1 here, which keeps it apart from an empty list.
int16_t vlcount() {
  std::optional<std::string> bytes = load_text_file(VIRUS_FILE);
  return bytes ? count_pieces(*bytes, RECORD_PIECE) : -1;
}

// The record's two numbers are the change index and its value, handed straight to act_change. The
// funds are copied first because log_money needs the figure from before the change.
void read_actions(int actno) {
  std::optional<EventRecord> rec = record_of(ACTIONS_FILE, actno);
  if (!rec) return;
  show_record(*rec, "\x1b[1;37m");
  runmci("\r");
  float before = plyr.funds;
  act_change(rec->first, rec->second, 1);
  log_money("work: event " + std::to_string(actno) + " of msgsa.dat", before);
}

// Here both numbers are change indexes, each run with value 0. The first runs with its text off,
// though changes 11 and 12 show theirs regardless of the flag.
void read_vtext(int vnum) {
  std::optional<EventRecord> rec = record_of(VTEXT_FILE, vnum);
  if (!rec) return;
  show_record(*rec, "\x1b[1;33m");
  runmci("\r");
  float before = plyr.funds;
  act_change(rec->first, 0, 0);
  act_change(rec->second, 0, 1);
  log_money("virus: event " + std::to_string(vnum) + " of msgsv.dat", before);
}

// Only shows the record's text; its numbers are not applied, since prob_mail picks the change from
// the player's answer.
void read_msgsr(int actno) {
  std::optional<std::string> bytes = load_text_file(MSGSR_FILE);
  if (!bytes) {
    runmci("%s", "~CRUnable to open msgsr.dat~CR");
    return;
  }
  std::optional<EventRecord> rec = find_record(*bytes, actno);
  if (!rec) return;
  for (const std::string& line : rec->lines) runmci("%s~CR", line.c_str());
}

void actions() {
  nl();
  nl();
  // An outbreak takes the place of the work event. virus_det sets the counter back to 0 and
  // advance adds 1 a tick, so at least 11 ticks pass before the next one can come this way.
  if (virusscan > 10 && random(100) < 50) {
    virus_det();
    return;
  }
  read_actions(random(actcount) + 1);
}

void virus_det() {
  text("0870");
  // Both classes are summed, so a free user who turns paying does not count as lost.
  int users_before = plyr.users_f + plyr.users_p;
  read_vtext(random(vtxtcount) + 1);
  // An outbreak that cost the board users is the board's news.
  int lost = users_before - (plyr.users_f + plyr.users_p);
  if (lost > 0) news(NewsKind::virus, plyr.bbsname, "", "", lost);
  text("0871");
  virusscan = 0;
}

void vscan() {
  int ts = 1;
  text("0020");
  if (plyr.hd_size > 2) {
    text("0021");
    if (yesno() == 'Y') {
      ts = 2;
      text("0022");
    } else {
      text("0023");
    }
  } else {
    text("0023");
  }
  text("0024");
  for (int i = 0; i < 13; ++i) {
    text("0025");
    delay1(1000);
  }
  nl();
  // With virusscan at 12, ts 1 draws from 0 to 35 and ts 2 from 0 to 17, so a find (13 or more) is
  // rarer with ts 2. A find only lists names; the counter drops either way.
  int found = random(i16(virusscan * 3) / ts);
  if (found > virusscan) {
    text("0026");
    int names = random(6) + 1;
    for (int i = 0; i < names; ++i) viruslist();
  } else {
    text("0027");
  }
  text("0028");
  // The ts 2 scan takes off 5 to 9 and may leave the counter below 0, hence the abs in the score:
  // from 3 it ends at -2 to -6, worth 8 to 4 points.
  if (ts == 2)
    virusscan = static_cast<int16_t>(virusscan - (random(5) + 5));
  else
    virusscan = 0;
  UseActions(1);
  upskore(10 - std::abs(static_cast<int>(virusscan)));
}

// The index starts at 0 here, while record numbers start at 1.
void viruslist() {
  int k = random(vlcnt);
  std::optional<std::string> bytes = load_text_file(VIRUS_FILE);
  if (!bytes) {
    nl();
    od_printf("Error opening VIRUS.DAT");
    nl();
    nl();
    return;
  }
  std::optional<std::string> name = virus_name(*bytes, k);
  if (!name) return;
  set_TS(name->c_str());
  text("0875");
}

void readmail() {
  if (plyr.msgs_waiting <= 0) {
    text("0287");
    return;
  }
  text("0280");
  if (yesno() != 'Y') return;
  upskore(plyr.msgs_waiting);
  if (plyr.employee_actions > 0) text("0281");

  // A bar of 41 marks; more than 40 messages are read as 40.
  int k = 40 / plyr.msgs_waiting;
  // Seven messages give 5 marks each, 35 in all, and the last loop adds 6 to reach 41. The early
  // return on an empty box also keeps this division from dividing by 0.
  if (k < 1) {
    k = 1;
    plyr.msgs_waiting = 40;
  }
  text("0282");
  int marks = 0;
  for (int m = 0; m < plyr.msgs_waiting; ++m) {
    for (int i = 0; i < k; ++i, ++marks) text("0283");
    delay1(plyr.employee_actions > 0 ? 500 : 1000);
  }
  for (; marks < 41; ++marks) text("0283");
  delay1(1000);

  UseActions(1);
  // prob_mail sizes its work by msgs_waiting, so the count is cleared only past this branch, and
  // mail that brought a problem stays waiting.
  if (random(100) < 21) {
    prob_mail();
    text("0284");
    return;
  }
  plyr.msgs_waiting = 0;
  nl();
  int fresh = random((plyr.skill_lev + 1) * 2);
  text("0285");
  if (fresh > 0) {
    inum = static_cast<int16_t>(fresh);
    text("0286");
    plyr.users_f = static_cast<int16_t>(plyr.users_f + fresh);
  }
  nl();
}

void prob_mail() {
  text("0290");
  int problems = plyr.msgs_waiting > 2 ? random(3) + 1 : plyr.msgs_waiting;
  // inum carries the problems left to the texts, but act_change overwrites it, so the loop counts
  // in p.
  for (int p = problems; p >= 1; --p) {
    inum = static_cast<int16_t>(p);
    UseActions(1);
    text("0291");
    read_msgsr(random(msgsrcount) + 1);
    text("0292");
    int level = plyr.skill_lev + 1;
    switch (od_get_answer("DIPRL")) {
      case 'D':
        text("0293");
        // Changes 3 and 4 ignore the value passed and draw their own loss, with a score penalty
        // that adds to the downskore below.
        act_change(3, level * 8, 1);
        downskore(level * 10);
        break;
      case 'I':
        text("0294");
        act_change(3, 1, 1);
        downskore(plyr.skill_lev / 5);
        break;
      case 'P': {
        // Pairs of change index and value: {5, 50} adds 50 to the funds, and the two {0, 0} rows
        // change nothing.
        static const int kRewards[7][2] = {{1, 0}, {2, 0}, {5, 50}, {0, 0}, {8, 5}, {9, 0}, {0, 0}};
        text("0295");
        const int* reward = kRewards[random(7)];
        act_change(reward[0], reward[1], 1);
        upskore(level * 8);
        break;
      }
      case 'R':
        text("0296");
        act_change(3, 1, 1);
        downskore(level * 4);
        break;
      case 'L':
        text("0297");
        act_change(4, 1, 1);
        downskore(level * 8);
        break;
    }
  }
}

void ans_chat() {
  if (chatstat < 0) {
    text("0310");
  } else {
    nl();
    nl();
    int level = plyr.skill_lev + 1;
    switch (random(4)) {
      case 0:
        text("0311");
        act_change(1, 0, 1);
        break;
      case 1:
        text("0312");
        act_change(5, 50, 1);
        break;
      case 2:
        text("0313");
        downskore(level * 2);
        break;
      default:
        text("0314");
        downskore(level * 3);
        break;
    }
  }
  // Zero or below, so chat pages rest until advance has counted back up. This runs even when
  // nobody was there to chat, and must precede advance, whose own step would otherwise be
  // overwritten.
  chatstat = static_cast<int16_t>(-random(CONFIG_ACTIONS_PER_DAY / 3));
  advance();
  UseActions(1);
}

// 1000 units make about 150 ms: the scan's 13 marks take two seconds.
void delay1(int sec) { od_sleep(sec * 150 / 1000); }
