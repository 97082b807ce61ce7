// Posting and wording of news items and away events.
#include "social/news.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "door/od.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/globals.h"

namespace {

// The text of an item: by its kind, and for an attempt held off by
// whether the thief was caught (named) or not.
const char* key_of(const NewsItem& it) {
  bool named = !it.b.empty();
  switch (it.kind) {
    case NewsKind::new_board: return "1110";
    case NewsKind::renamed: return "1111";
    case NewsKind::hacked: return "1112";
    case NewsKind::hack_failed: return named ? "1113" : "1200";
    case NewsKind::burgled: return "1114";
    case NewsKind::burgle_failed: return named ? "1115" : "1201";
    case NewsKind::passed: return "1116";
    case NewsKind::purchase: return "1117";
    case NewsKind::deleted: return "1118";
    case NewsKind::announcement: return "1119";
    case NewsKind::league: return "1120";
    case NewsKind::sysop_edit: return "1121";
    case NewsKind::season_won: return "1311";
    case NewsKind::season_place: return "1312";
    case NewsKind::burgle_nothing: return "1202";
    case NewsKind::shoplift_caught: return "1203";
    case NewsKind::robbery_caught: return "1204";
    case NewsKind::top_entered: return "1205";
    case NewsKind::top_left: return "1206";
    case NewsKind::top_moved: return it.n2 < it.n ? "1207" : "1208";
    case NewsKind::best_score: return "1209";
    case NewsKind::users_milestone: return "1210";
    case NewsKind::score_milestone: return "1211";
    case NewsKind::virus: return it.n == 1 ? "1332" : "1212";
    case NewsKind::hack_nothing: return "1216";
  }
  return "1119";
}

// A thief who was not caught stays unnamed.
std::string who(const std::string& thief) {
  if (!thief.empty()) return thief;
  char buf[161] = "somebody";
  gettext("1105", buf);
  return buf;
}

bool names_thief(NewsKind k) {
  return k == NewsKind::hacked || k == NewsKind::hack_failed || k == NewsKind::burgled ||
         k == NewsKind::burgle_failed;
}

std::string strip_ansi(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\x1b') {
      out += s[i];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

int day_of(const dt& d) {
  using namespace std::chrono;
  year_month_day ymd{year{d.yr}, month{static_cast<unsigned>(d.mn)}, day{static_cast<unsigned>(d.dy)}};
  if (!ymd.ok()) return 0;
  return static_cast<int>(sys_days{ymd}.time_since_epoch().count());
}

int game_day() {
  if (today.yr == 0) finddate(&today);
  return day_of(today);
}

NewsItem news_item(NewsKind kind, std::string_view a, std::string_view b, std::string_view c, int n, int n2) {
  NewsItem it;
  it.day = game_day();
  it.kind = kind;
  it.a = clean_mail_text(a, 78);
  it.b = clean_mail_text(b, 78);
  it.c = clean_mail_text(c, 78);
  it.n = n;
  it.n2 = n2;
  return it;
}

void news(NewsKind kind, std::string_view a, std::string_view b, std::string_view c, int n, int n2) {
  post_news_soon(news_item(kind, a, b, c, n, n2));
}

void tell_player(const tUserRecord& victim, NewsKind kind, std::string_view a, std::string_view b,
                 std::string_view c, int n, int n2) {
  post_away_soon(mail_owner(victim), news_item(kind, a, b, c, n, n2));
}

namespace {
std::string fill_template(const char* tmpl, const std::vector<std::pair<char, std::string>>& fields) {
  std::string out;
  for (const char* p = tmpl; *p; ++p) {
    if (*p == '@') {
      auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& kv) { return kv.first == p[1]; });
      if (f != fields.end()) {
        out += f->second;
        ++p;
        continue;
      }
    }
    // Carets show as blanks, as in every text.
    out += *p == '^' ? ' ' : *p;
  }
  return out;
}

// A place in a table, as it is said: 1st, 2nd, 3rd, 4th, 11th, 21st.
std::string ordinal(int n) {
  int tens = n % 100;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : n % 10 == 1            ? "st"
                       : n % 10 == 2            ? "nd"
                       : n % 10 == 3            ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

std::string item_line(const char* tmpl, const std::string& somebody, const NewsItem& item) {
  std::string b = names_thief(item.kind) && item.b.empty() ? somebody : item.b;
  // The season's place stands alone in its sentence ("you came in 2nd").
  std::string m = item.kind == NewsKind::season_place ? ordinal(item.n2) : std::to_string(item.n2);
  return fill_template(tmpl,
                       {{'A', item.a}, {'B', b}, {'C', item.c}, {'N', std::to_string(item.n)}, {'M', m}});
}
}  // namespace

namespace {

// A text for the screen: the sysop's own codes in it (~CR, colours, a
// figure) are expanded before the fields go in, so that a field, which
// comes from a player, never starts a code.
std::string screen_template(const char* key) {
  char tmpl[161] = "";
  gettext(key, tmpl);
  return mci(tmpl);
}

}  // namespace

std::string fill_text(const char* key, const std::vector<std::pair<char, std::string>>& fields) {
  return fill_template(screen_template(key).c_str(), fields);
}

std::string news_text(const NewsItem& item) {
  return item_line(screen_template(key_of(item)).c_str(), who(""), item);
}

std::string news_plain(const NewsItem& item) { return strip_ansi(news_text(item)); }

std::vector<std::string> news_plain_lines(const std::vector<NewsItem>& items) {
  // One look into text.dat a kind, not one an item.
  std::map<std::string, std::string> templates;
  std::string somebody = who("");
  std::vector<std::string> out;
  for (const NewsItem& it : items) {
    const char* key = key_of(it);
    auto t = templates.find(key);
    if (t == templates.end()) {
      t = templates.emplace(key, screen_template(key)).first;
    }
    out.push_back(strip_ansi(item_line(t->second.c_str(), somebody, it)));
  }
  return out;
}

namespace {
// A colour carries over the break, as it would on one long line.
void show_lines(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    od_disp_emu(lines[i].c_str(), true);
    if (i + 1 == lines.size()) od_disp_emu("\x1b[0m", true);
    nl();
  }
}
}  // namespace

void show_news_item(const NewsItem& item) { show_lines(wrap_lines(news_text(item))); }

bool show_news_paged(const NewsItem& item) {
  std::vector<std::string> lines = wrap_lines(news_text(item));
  if (!od_more(static_cast<int>(lines.size()))) return false;
  show_lines(lines);
  return true;
}

void show_news_line(const std::string& line) { show_lines(wrap_lines(line)); }

void show_made_line(const std::string& line) {
  od_disp_emu(line.c_str(), true);
  od_disp_emu("\x1b[0m", true);
  nl();
}
