// sort_users, rankplyr, bbslist, users_online, findBBS and the name checks.
#include "players/ranking.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/dropfile.h"
#include "door/od.h"
#include "world/globals.h"
#include "text/text.h"
#include "records/usersfile.h"

tUserIdx UsersIdx[255];

namespace {
// Entries of UsersIdx the last ranking filled.
int ranked_players = 0;
}  // namespace

int ranked_count() { return std::min<int>({255, plyrcnt, ranked_players}); }

namespace {

std::string upper(const char* s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The fill character of a list row when "0895" is empty or missing.
constexpr char kDefaultFill = '.';

uint8_t fill_count(const char* bbsname) {
  int n = 45 - static_cast<int>(std::strlen(bbsname));
  return static_cast<uint8_t>(std::clamp(n, 0, 255));
}

// othr = the pass's record of `slot`, as readplyr would load it; false (and
// othr unchanged) when the pass holds no such record.
bool take_record(const PlayerScan& pass, int slot) {
  const tUserRecord* r = pass.at(slot);
  if (r) othr = *r;
  return r != nullptr;
}

// Asks for a name until it is free among the other players' `field` and
// puts it into `out`; an empty answer gives `fallback`, which is not checked.
template <typename FieldOf>
void ask_unique(const char* prompt_key, const char* taken_key, FieldOf field, const std::string& fallback,
                char (&out)[36]) {
  for (;;) {
    text(prompt_key);
    char raw[31];
    od_input_str(raw, 30, 32, 255);
    if (!plain_name(raw)) continue;
    // Blanks at either end are kept out of the record: the name is found
    // as it was typed, without them.
    std::string trimmed = clean_name(raw);
    const char* answer = trimmed.c_str();
    if (!answer[0]) {
      set_record_string(out, fallback.substr(0, 30));
      return;
    }
    PlayerScan pass = ranked_pass();
    bool taken = false;
    for (int i = 0; i < ranked_count(); ++i) {
      if (!take_record(pass, UsersIdx[i].recno)) continue;
      if (name_clash(field(othr), othr.realname, answer, plyr.realname)) {
        text(taken_key);
        taken = true;
      }
    }
    if (!taken) {
      set_record_string(out, answer);
      return;
    }
  }
}

}  // namespace

bool plain_name(const char* answer) {
  std::string refused;
  for (const char* p = answer; *p; ++p) {
    if (static_cast<unsigned char>(*p) < 0x80 || refused.find(*p) != std::string::npos) continue;
    if (!refused.empty()) refused += ' ';
    refused += *p;
  }
  if (refused.empty()) return true;
  std::snprintf(TS, sizeof TS, "%s", refused.c_str());
  text("1470");
  return false;
}

bool name_clash(const char* theirs, const char* their_realname, const char* wanted, const char* my_realname) {
  // An old record may still hold a blank at the end of its name.
  return clean_name(theirs) == clean_name(wanted) && std::strcmp(their_realname, my_realname) != 0;
}

void sort_users() { ranked_pass(); }

PlayerScan ranked_pass() {
  saveplyr(&plyr, plyr.plyrnum);
  PlayerScan pass = scan_players();
  for (tUserIdx& e : UsersIdx) e.skore = -1;
  int read = std::min(pass.count(), 255);
  // A deleted record is gone for the game at once, whether or not the pack
  // could run.
  int n = 0;
  for (int k = 0; k < read; ++k) {
    if (!counts_as_player(pass.records[k])) continue;
    UsersIdx[n].skore = static_cast<int32_t>(pass.records[k].skore_now);
    UsersIdx[n].recno = pass.records[k].plyrnum;
    ++n;
  }
  ranked_players = n;
  // othr ends on the last record, where a walk of the file would leave it.
  if (read > 0) othr = pass.records[read - 1];
  for (int p = 0; p + 1 < n; ++p)
    for (int q = p + 1; q < n; ++q)
      if (UsersIdx[q].skore > UsersIdx[p].skore) std::swap(UsersIdx[p], UsersIdx[q]);
  return pass;
}

int rankplyr(int plyrno) {
  sort_users();
  for (int i = 0; i < ranked_count(); ++i)
    if (UsersIdx[i].recno == plyrno) return i;
  return -1;
}

void bbslist() {
  text("0890");
  PlayerScan pass = ranked_pass();
  for (inum = 0; inum < ranked_count(); ++inum) {
    inum2 = static_cast<int16_t>(inum + 1);
    take_record(pass, UsersIdx[inum].recno);
    text("0894");
    text("0896");
    char fill[161] = "";
    gettext("0895", fill);
    od_repeat(fill[0] ? fill[0] : kDefaultFill, fill_count(othr.bbsname));
    text("0897");
    text(UsersIdx[inum].recno == plyr.plyrnum ? "0892" : "0893");
  }
}

void users_online() {
  // 16-bit ints, as the counts are: the sums wrap.
  int16_t totusr = static_cast<int16_t>(plyr.users_f + plyr.users_p);
  int16_t totmdms = static_cast<int16_t>(plyr.mspeed.low + plyr.mspeed.high + plyr.mspeed.digital);
  int16_t fast = static_cast<int16_t>(plyr.mspeed.high + plyr.mspeed.digital);
  inum = static_cast<int16_t>(std::min<int>(plyr.pacbell_installed, totmdms));
  int per_fast = fast > 0 ? totusr / fast : 0;
  int per_line = inum > 0 ? totusr / inum : 0;
  inum2 = static_cast<int16_t>(per_line / 4);
  text("0880");
  if (fast > 0) {
    inum = static_cast<int16_t>(inum - plyr.mspeed.low);
    inum2 = static_cast<int16_t>(per_fast / 4);
    text("0881");
  }
}

int findBBS() {
  int result = -1;
  sort_users();
  for (;;) {
    text("0491");
    char answer[36];
    od_input_str(answer, 35, 32, 255);
    if (!plain_name(answer)) continue;
    if (!answer[0]) return -1;
    if (answer[0] == '?') {
      bbslist();
      continue;
    }
    std::string pattern = upper(clean_name(answer).c_str());
    if (pattern.empty()) continue;
    // Each answer is looked up in a pass of its own: the caller may have
    // typed for a while, and other nodes write meanwhile.
    PlayerScan pass = scan_players();
    for (int i = 0; i < ranked_count(); ++i) {
      if (!take_record(pass, UsersIdx[i].recno)) continue;
      if (upper(othr.bbsname).find(pattern) == std::string::npos) continue;
      text("0492");
      if (yesno() == 'Y') result = i;
    }
    if (result >= 0) break;
  }
  readplyr(&othr, UsersIdx[result].recno);
  return result;
}

void change_title() {
  text("0400");
  char fallback[64];
  std::snprintf(fallback, sizeof fallback, "%s's BBS", plyr.realname);
  ask_unique("0401", "0402", [](tUserRecord& r) { return r.bbsname; }, fallback, plyr.bbsname);
}

void change_handle() {
  ask_unique("0404", "0405", [](tUserRecord& r) { return r.sysopname; }, plyr.realname, plyr.sysopname);
}
