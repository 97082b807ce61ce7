// Substitution codes: "|xx" shows a figure of othr, "~xx" one of plyr, the
// text parameters or the BBS; every caret shows as a blank.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/od.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "text/text.h"

namespace {

constexpr unsigned kReplaceLimit = 500;  // a replacement keeps the text within 499 characters
constexpr size_t kWork = 512;
constexpr size_t kDump = 41;    // one formatted figure
constexpr size_t kValue = 81;   // a string value: TS is the longest, 80 characters

using Value = void (*)(char* value);

// A figure is formatted into the 41 bytes of a number; a string goes in
// whole (TS may hold a virus name of 59 characters).
template <typename... Args>
void put(char* value, const char* fmt, Args... args) {
  std::snprintf(value, kDump, fmt, args...);
}
void put_str(char* value, const char* s) { std::snprintf(value, kValue, "%s", s); }
unsigned u16(int16_t v) { return static_cast<uint16_t>(v); }
long modems_of(const tUserRecord& r) {
  return static_cast<long>(r.mspeed.low) + r.mspeed.high + r.mspeed.digital;
}
int16_t lines_of_plyr() { return static_cast<int16_t>(plyr.pacbell_installed + plyr.pacbell_ordered); }
void level_or(char* dump, bool has, const char* fmt, double v, const char* none) {
  if (has)
    put(dump, fmt, v);
  else
    put_str(dump, none);
}

struct Code {
  const char* code;
  Value value;
};

void ts_value(char* d) { put_str(d, TS); }

// Figures longer than 40 characters are cut there; only an absurd
// education figure is ever that long.
const Code kCodes[68] = {
    {"|AC", [](char* d) { put(d, "%d", othr.actions); }},
    {"|AU", [](char* d) { put(d, "%1.0f", static_cast<double>(othr.funds)); }},
    {"|BN", [](char* d) { put_str(d, othr.bbsname); }},
    {"|BS", [](char* d) { put_str(d, bbssw_at(othr.bbs_sw).bbsname); }},
    {"|CI", [](char* d) { othr.callid > 0 ? put(d, "Level %d", othr.callid) : put_str(d, "None"); }},
    {"|CU", [](char* d) { put_str(d, computer_at(othr.cpu).cpuname); }},
    {"|EA", [](char* d) { put(d, "%d", othr.employee_actions); }},
    {"|EM", [](char* d) { put(d, "%u", u16(othr.employees)); }},
    {"|EX", [](char* d) { put_str(d, skill_txt_at(othr.skill_lev)); }},
    {"|HD", [](char* d) { put_str(d, harddrive_at(othr.hd_size).hdsize); }},
    {"|IS", [](char* d) { put(d, "%u", u16(othr.insurance)); }},
    {"|LI", [](char* d) { put(d, "%ld", static_cast<long>(bbssw_at(othr.bbs_sw).numlines)); }},
    {"|MA", [](char* d) { put(d, "%u", u16(othr.mspeed.low)); }},
    {"|MB", [](char* d) { put(d, "%u", u16(othr.mspeed.high)); }},
    {"|MC", [](char* d) { put(d, "%u", u16(othr.mspeed.digital)); }},
    {"|MN", [](char* d) { put_str(d, mtype_at(inum).modemname); }},
    {"|MO", [](char* d) { put(d, "%u", u16(mtype_at(inum).cost)); }},
    {"|MP", [](char* d) { put_str(d, computer_at(mtype_at(inum).req).cpuname); }},
    {"|MW", [](char* d) { put(d, "%u", u16(othr.msgs_waiting)); }},
    {"|P1", [](char* d) { level_or(d, othr.education[0] > 0, "Level %0.0f", othr.education[0], "No"); }},
    {"|P2", [](char* d) { level_or(d, othr.education[1] > 0, "Level %0.0f", othr.education[1], "No"); }},
    {"|PD", [](char* d) { put(d, "%u", u16(othr.pacbell_broke)); }},
    {"|PI", [](char* d) { put(d, "%u", u16(othr.pacbell_installed)); }},
    {"|PO", [](char* d) { put(d, "%u", u16(othr.pacbell_ordered)); }},
    {"|RN", [](char* d) { put_str(d, othr.realname); }},
    {"|SA", [](char* d) { put_str(d, othr.sysopname); }},
    {"|S1", [](char* d) { put(d, "%u", u16(othr.security)); }},
    {"|S2", [](char* d) { put(d, "%u", u16(othr.callid)); }},
    {"|SN", [](char* d) { put(d, "%lu", static_cast<unsigned long>(othr.skore_now)); }},
    {"|SB", [](char* d) { put(d, "%lu", static_cast<unsigned long>(othr.skore_before)); }},
    {"|UF", [](char* d) { put(d, "%u", u16(othr.users_f)); }},
    {"|UP", [](char* d) { put(d, "%u", u16(othr.users_p)); }},
    {"|UU", [](char* d) {
       int32_t free_lines = bbssw_at(othr.bbs_sw).numlines - static_cast<int32_t>(modems_of(othr));
       put(d, "%ld", static_cast<long>(free_lines));
     }},
    {"~AC", [](char* d) { put(d, "%d", plyr.actions); }},
    {"~AU", [](char* d) { put(d, "%1.0f", static_cast<double>(plyr.funds)); }},
    {"~BN", [](char* d) { put_str(d, plyr.bbsname); }},
    {"~BS", [](char* d) { put_str(d, bbssw_at(plyr.bbs_sw).bbsname); }},
    {"~CR", [](char* d) { put_str(d, "\n\r"); }},
    {"~CU", [](char* d) { put_str(d, computer_at(plyr.cpu).cpuname); }},
    {"~EA", [](char* d) { put(d, "%d", plyr.employee_actions); }},
    {"~EC", [](char* d) { put(d, "%ld", static_cast<long>(static_cast<int32_t>(plyr.employees) * 2000)); }},
    {"~EM", [](char* d) { put(d, "%d", plyr.employees); }},
    {"~EP", [](char* d) {
       int32_t hires = static_cast<int32_t>(modems_of(plyr)) / 100 + 1;
       put(d, "%ld", static_cast<long>(hires * 2000));
     }},
    {"~HD", [](char* d) { put_str(d, harddrive_at(plyr.hd_size).hdsize); }},
    {"~HT", [](char* d) { put(d, "%d", scant_at(plyr.hd_size)); }},
    {"~IN", [](char* d) { put(d, "%u", u16(inum)); }},
    {"~IS", [](char* d) { put(d, "%d", plyr.insurance); }},
    {"~I2", [](char* d) { put(d, "%3d", inum2); }},
    {"~LG", [](char* d) { put(d, "%c", LG); }},
    {"~MA", [](char* d) { put(d, "%d", plyr.mspeed.low); }},
    {"~MB", [](char* d) { put(d, "%d", plyr.mspeed.high); }},
    {"~MC", [](char* d) { put(d, "%d", plyr.mspeed.digital); }},
    {"~MW", [](char* d) { put(d, "%d", plyr.msgs_waiting); }},
    {"~PB", [](char* d) {
       int16_t lines = lines_of_plyr();
       int16_t bill = static_cast<int16_t>(lines > 4 ? lines * 20 : lines * 50);
       if (plyr.callid != 0) bill = static_cast<int16_t>(bill + 9);
       put(d, "%d", bill);
     }},
    {"~PC", [](char* d) { put(d, "%d", lines_of_plyr() == 1 ? 70 : 35); }},
    {"~PD", [](char* d) { put(d, "%d", plyr.pacbell_broke); }},
    {"~PI", [](char* d) { put(d, "%d", plyr.pacbell_installed); }},
    {"~PL", [](char* d) { put_str(d, plyr.callid == 0 ? "Not Installed" : "Installed"); }},
    {"~PM", [](char* d) { put(d, "%d", lines_of_plyr() > 3 ? 50 : 20); }},
    {"~PO", [](char* d) { put(d, "%d", plyr.pacbell_ordered); }},
    {"~PT", [](char* d) { put_str(d, lines_of_plyr() > 3 ? "Commercial" : "Basic"); }},
    {"~SA", [](char* d) { put_str(d, plyr.sysopname); }},
    {"~SY", [](char* d) { put_str(d, od_control.system_name); }},
    {"~TF", [](char* d) { put(d, "%1.0f", static_cast<double>(TFloat)); }},
    {"~TL", [](char* d) { TLong < 1 ? put_str(d, "0") : put(d, "%1.0ld", static_cast<long>(TLong)); }},
    {"~TS", ts_value},
    {"~UF", [](char* d) { put(d, "%d", plyr.users_f); }},
    {"~UP", [](char* d) { put(d, "%d", plyr.users_p); }},
};

// strrepl's buffer size for a replacement at `at`, so that the whole text
// stays within the limit (and nothing at all fits past it).
unsigned room_from(const char* ttxt, const char* at) {
  auto offset = static_cast<unsigned>(at - ttxt);
  return offset >= kReplaceLimit ? 0 : kReplaceLimit - offset;
}

// Replaces every occurrence of `code`, left to right. The search goes on
// after each inserted value (a value holding its own code is not expanded
// again) and after a refused replacement (which stays as typed), so the
// expansion always ends.
// Parts of the text that a plain value put in: no code is looked for
// there. Offsets into the text, kept true as replacements move it.
struct Span {
  size_t at, len;
};

bool in_span(const std::vector<Span>& spans, size_t at, size_t len) {
  for (const Span& s : spans)
    if (at < s.at + s.len && s.at < at + len) return true;
  return false;
}

// True when a replacement may have made a code that was not in the text:
// a '~' or '|' in the value put in, or in the two characters before it.
bool replace_all(char* ttxt, const char* code, Value value, std::vector<Span>& spans, bool plain) {
  bool new_leads = false;
  char* from = ttxt;
  char dump[kValue];
  size_t code_len = std::strlen(code);
  while (char* at = std::strstr(from, code)) {
    size_t off = static_cast<size_t>(at - ttxt);
    if (in_span(spans, off, code_len)) {
      from = at + 1;
      continue;
    }
    value(dump);
    char* after = strrepl(at, room_from(ttxt, at), code, dump);
    if (after) {
      for (const char* p = at - std::min<size_t>(off, 2); p < after && !new_leads; ++p)
        new_leads = *p == '~' || *p == '|';
      size_t new_len = static_cast<size_t>(after - at);
      for (Span& sp : spans)
        if (sp.at >= off + code_len) sp.at = sp.at + new_len - code_len;
      if (plain) spans.push_back({off, new_len});
    }
    // Money is written "$~AU" in the texts: a debt reads "-$130", never
    // "$-130".
    if (after && dump[0] == '-' && at > ttxt && at[-1] == '$') {
      at[-1] = '-';
      at[0] = '$';
    }
    from = after ? after : at + std::strlen(code);
  }
  return new_leads;
}

// The codes a text could hold, as the three characters at each '~' and
// '|' in it: most texts hold one or two of the 68 codes, and every text
// shown would otherwise be searched once for each. A code replaced stays
// in the list (looking for it again finds nothing); the list is taken
// again when a value may have brought codes of its own.
class CodesHeld {
 public:
  explicit CodesHeld(const char* text) {
    for (const char* p = text; *p; ++p) {
      if ((*p != '~' && *p != '|') || !p[1] || !p[2]) continue;
      if (n_ == kMax) {
        all_ = true;  // a text of many: every code is looked for
        return;
      }
      keys_[n_++] = key(p);
    }
  }
  bool may_hold(const char* code) const {
    if (all_) return true;
    const uint32_t k = key(code);
    for (size_t i = 0; i < n_; ++i)
      if (keys_[i] == k) return true;
    return false;
  }

 private:
  static uint32_t key(const char* p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 | static_cast<unsigned char>(p[2]);
  }
  static constexpr size_t kMax = 64;
  uint32_t keys_[kMax];
  size_t n_ = 0;
  bool all_ = false;
};

}  // namespace

const char* const MCI_CODES[68] = {
#define X(i) kCodes[i].code
    X(0),  X(1),  X(2),  X(3),  X(4),  X(5),  X(6),  X(7),  X(8),  X(9),  X(10), X(11), X(12), X(13),
    X(14), X(15), X(16), X(17), X(18), X(19), X(20), X(21), X(22), X(23), X(24), X(25), X(26), X(27),
    X(28), X(29), X(30), X(31), X(32), X(33), X(34), X(35), X(36), X(37), X(38), X(39), X(40), X(41),
    X(42), X(43), X(44), X(45), X(46), X(47), X(48), X(49), X(50), X(51), X(52), X(53), X(54), X(55),
    X(56), X(57), X(58), X(59), X(60), X(61), X(62), X(63), X(64), X(65), X(66), X(67),
#undef X
};

char* strrepl(char* Str, unsigned BufSiz, const char* OldStr, const char* NewStr) {
  char* at = std::strstr(Str, OldStr);
  if (!at) return Str;
  size_t old_len = std::strlen(OldStr);
  size_t new_len = std::strlen(NewStr);
  if (std::strlen(Str) + new_len - old_len + 1 > BufSiz) return nullptr;
  std::memmove(at + new_len, at + old_len, std::strlen(at + old_len) + 1);
  std::memcpy(at, NewStr, new_len);
  return at + new_len;
}

namespace {

// The value set_TS_plain put into TS; it counts only while TS still holds
// exactly it.
std::string plain_ts;
bool plain_ts_set = false;

bool ts_is_plain() { return plain_ts_set && plain_ts == TS; }

}  // namespace

void set_TS_plain(std::string_view s) {
  set_TS(std::string(s).c_str());
  plain_ts = TS;
  plain_ts_set = true;
}

const char* mci(const char* strng) {
  static char ttxt[kWork];
  std::snprintf(ttxt, sizeof ttxt, "%s", strng ? strng : "");
  // Carets first, so a caret inside an inserted value stays a caret.
  for (char* from = ttxt; (from = std::strchr(from, '^'));) {
    char* after = strrepl(from, room_from(ttxt, from), "^", " ");
    from = after ? after : from + 1;
  }
  bool bars = std::strchr(ttxt, '|') != nullptr;
  std::vector<Span> spans;
  CodesHeld held(ttxt);
  for (const Code& c : kCodes) {
    if (c.code[0] == '|' && !bars) continue;
    // A tilde can only appear through a value inserted earlier or the text.
    if (c.code[0] == '~' && !std::strchr(ttxt, '~')) break;
    if (!held.may_hold(c.code)) continue;
    if (replace_all(ttxt, c.code, c.value, spans, c.value == ts_value && ts_is_plain())) held = CodesHeld(ttxt);
  }
  return ttxt;
}
