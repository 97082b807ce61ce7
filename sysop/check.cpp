// The sysop's check of text.dat and the data files.
#include "sysop/check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <map>
#include <set>

#include "world/datafile.h"
#include "world/gamedb.h"
#include "sysop/admin.h"
#include "sysop/textkeys.h"
#include "text/builtin_texts.h"
#include "text/text.h"

namespace {

constexpr size_t kTextLine = 159;   // characters of a text.dat line read whole
constexpr size_t kDataLine = 79;    // characters of a data-file line read whole
constexpr size_t kVirusName = 59;
constexpr size_t kCpuName = 40;
constexpr int kCpuRows = 20;

// Lines without their line ends (LF, or CR LF), numbered from 1.
std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return lines;
}

bool is_code(std::string_view three) {
  for (const char* code : MCI_CODES)
    if (three == code) return true;
  return false;
}

// "~In", "|bn": a marker and two letters or digits (at least one letter)
// that no code spells.
void check_codes(const std::string& file, int n, std::string_view text, CheckReport& report) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != '~' && text[i] != '|') continue;
    unsigned char a = static_cast<unsigned char>(text[i + 1]), b = static_cast<unsigned char>(text[i + 2]);
    if (!std::isalnum(a) || !std::isalnum(b) || (!std::isalpha(a) && !std::isalpha(b))) continue;
    std::string_view three = text.substr(i, 3);
    if (!is_code(three)) report.add(file, n, "\"" + std::string(three) + "\" is not a substitution code");
  }
}

// What a code needs in place to show a figure that belongs to the text.
struct Need {
  unsigned bit;
  const char* what;
};

Need need_of(std::string_view code) {
  static const struct {
    const char* code;
    Need need;
  } kParams[] = {
      {"~IN", {SET_INUM, "the number inum"}},     {"~I2", {SET_INUM2, "the number inum2"}},
      {"~LG", {SET_LG, "the letter LG"}},         {"~TS", {SET_TS, "the text TS"}},
      {"~TF", {SET_TFLOAT, "the number TFloat"}}, {"~TL", {SET_TLONG, "the number TLong"}},
      {"|MN", {SET_MODEM, "the modem row in inum"}}, {"|MO", {SET_MODEM, "the modem row in inum"}},
      {"|MP", {SET_MODEM, "the modem row in inum"}},
  };
  for (const auto& p : kParams)
    if (code == p.code) return p.need;
  if (code == "~CR" || code == "~SY") return {0, ""};
  if (code[0] == '|') return {SET_OTHR, "another player's record (othr)"};
  return {NO_PLYR, "the caller's record"};
}

// Reports each code whose value the game has not set for this text: it
// would show a figure left over from some other screen.
void check_truth(const std::string& file, int n, std::string_view text, unsigned sets, const std::string& where,
                 CheckReport& report) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != '~' && text[i] != '|') continue;
    std::string_view code = text.substr(i, 3);
    if (!is_code(code)) continue;
    Need need = need_of(code);
    if (need.bit == 0) continue;
    bool ok = need.bit == NO_PLYR ? !(sets & NO_PLYR) : (sets & need.bit) != 0;
    if (ok) continue;
    std::string why = need.bit == NO_PLYR ? "no caller is playing where " + where + " is shown"
                                          : "the game does not set it when it shows " + where;
    report.add(file, n, "\"" + std::string(code) + "\" reads " + need.what + ", but " + why);
    i += 2;
  }
}

// The columns a key's texts take on the screen, at the least: codes count
// nothing (their values vary), escapes move the cursor as a terminal would
// (the editor's right-hand column starts with CR ESC[40C), a text without a
// line break goes on where the last one ended. Reports the first file line
// of each screen line that passes 79 columns.
class ScreenWidth {
 public:
  void line(const std::string& file, int n, std::string_view text, const std::string& key, CheckReport& report) {
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
        size_t j = i + 2;
        while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
        if (j == text.size()) break;
        int arg = std::atoi(std::string(text.substr(i + 2, j - i - 2)).c_str());
        switch (text[j]) {
          case 'C': col_ += arg > 0 ? arg : 1; break;
          case 'D': col_ = std::max(0, col_ - (arg > 0 ? arg : 1)); break;
          case 'G': col_ = std::max(0, arg - 1); break;
          case 's': saved_ = col_; break;
          case 'u': col_ = saved_; break;
          default: break;
        }
        i = j;
        continue;
      }
      if (c == '~' && text.substr(i, 3) == "~CR") {
        col_ = 0;
        reported_ = false;
        i += 2;
        continue;
      }
      if ((c == '~' || c == '|') && is_code(text.substr(i, 3))) {
        i += 2;
        continue;
      }
      if (c == '\r') {
        col_ = 0;
        continue;
      }
      if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
      ++col_;
      if (col_ > 79 && !reported_) {
        report.add(file, n, "key " + key + " makes a screen line of more than 79 columns");
        reported_ = true;
      }
    }
  }

 private:
  int col_ = 0, saved_ = 0;
  bool reported_ = false;
};

void check_percent(const std::string& file, int n, std::string_view text, CheckReport& report) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    report.add(file, n, "\"%\" that is not \"%%\" (write \"%%\" for a percent sign)");
  }
}

bool holds_number(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
}

void check_row(const std::string& file, int n, std::string_view line, CheckReport& report) {
  int16_t row = parse_number(line);
  if (row < 0 || row > 14)
    report.add(file, n, "change row " + std::to_string(row) + " is outside 0 to 14 and does nothing");
}

}  // namespace

void CheckReport::add(const std::string& file, int line, const std::string& message) {
  problems.push_back(file + ":" + std::to_string(line) + ": " + message);
}

void check_text_dat(std::string_view bytes, CheckReport& report) {
  const std::string file = "text.dat";
  std::set<std::string> present;
  std::map<std::string, ScreenWidth> widths;
  // The game reads text.dat up to a Ctrl-Z, as DOS editors end files.
  bytes = before_ctrl_z(bytes);
  auto lines = split_lines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    int n = static_cast<int>(i + 1);
    std::string_view line = lines[i];
    if (line.size() > kTextLine)
      report.add(file, n, "line of " + std::to_string(line.size()) + " characters; only the first " +
                              std::to_string(kTextLine) + " are read as one line");
    if (line.size() < 4 || !std::all_of(line.begin(), line.begin() + 4, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    std::string key(line.substr(0, 4));
    present.insert(key);
    std::string_view body = line.size() > 5 ? line.substr(5, kTextLine - 5) : std::string_view{};
    check_codes(file, n, body, report);
    check_percent(file, n, body, report);
    unsigned sets = 0;
    // 0895 is never expanded: only its first character is used.
    if (key != "0895" && key_sets(key, sets)) {
      check_truth(file, n, body, sets, "key " + key, report);
      widths[key].line(file, n, body, key, report);
    }
  }
  // The shipped text.dat where this door finds it: /usr/share/torval's
  // when installed, the source tree's data/ in a build.
  const std::string shipped_dir = find_game_files().data;
  const std::string shipped = shipped_dir.empty() ? "data/text.dat" : shipped_dir + "/text.dat";
  for (const std::string& key : shown_text_keys()) {
    if (present.count(key)) continue;
    if (builtin_text(key.c_str()).empty())
      report.add(file, 0, "key " + key + " is missing");
    else
      report.add(file, 0, "key " + key + " is missing: the door shows its built-in English; copy the key's "
                          "lines from " + shipped + " to change them");
  }
}

void check_record_file(const std::string& name, std::string_view bytes, CheckReport& report) {
  bool rows_checked = name == "msgsa.dat" || name == "msgsv.dat";
  auto lines = split_lines(bytes);
  int number_lines_left = 0;
  int records = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    int n = static_cast<int>(i + 1);
    std::string_view line = lines[i];
    if (line.size() > kDataLine)
      report.add(name, n, "line of " + std::to_string(line.size()) + " characters; only " +
                              std::to_string(kDataLine) + " are read as one line");
    if (is_record_mark(line)) {
      if (number_lines_left > 0) report.add(name, n, "record mark where a number line was expected");
      number_lines_left = 2;
      ++records;
      continue;
    }
    if (records == 0) continue;  // lines before the first mark are ignored
    if (number_lines_left > 0) {
      bool first = number_lines_left == 2;
      --number_lines_left;
      if (!holds_number(line)) {
        report.add(name, n, "number line holds no number (read as 0)");
        continue;
      }
      // msgsa.dat names a row and a value; msgsv.dat two rows.
      if (rows_checked && (first || name == "msgsv.dat")) check_row(name, n, line, report);
      continue;
    }
    check_codes(name, n, line, report);
    // An event's text shows before its change is made, with nothing set
    // for it but the caller's own record; a mail problem's, under its
    // number in inum.
    check_truth(name, n, line, name == "msgsr.dat" ? static_cast<unsigned>(SET_INUM) : 0u, "a " + name + " text", report);
  }
  if (number_lines_left > 0) report.add(name, static_cast<int>(lines.size()), "last record ends before its number lines");
  if (records == 0) report.add(name, 0, "no records (a line starting \"!@#\" opens each)");
}

void check_virus_dat(std::string_view bytes, CheckReport& report) {
  auto lines = split_lines(bytes);
  if (lines.empty()) report.add("virus.dat", 0, "no virus names");
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > kVirusName)
      report.add("virus.dat", static_cast<int>(i + 1),
                 "name of " + std::to_string(lines[i].size()) + " characters; at most " + std::to_string(kVirusName));
}

void check_cpu_dat(std::string_view bytes, CheckReport& report) {
  auto lines = split_lines(bytes);
  for (size_t i = 0; i < lines.size(); ++i) {
    int n = static_cast<int>(i + 1);
    if (lines[i].size() > kCpuName)
      report.add("cpu.dat", n,
                 "name of " + std::to_string(lines[i].size()) + " characters; at most " + std::to_string(kCpuName));
    if (n == kCpuRows + 1) report.add("cpu.dat", n, "only the first 20 lines are read");
  }
}

int run_check(std::ostream& out) {
  CheckReport report;
  auto text_file = load_text_file("text.dat");
  if (text_file)
    check_text_dat(*text_file, report);
  else
    report.add("text.dat", 0, "cannot be opened");
  for (const char* name : {"msgsa.dat", "msgsv.dat", "msgsr.dat"}) {
    auto bytes = load_text_file(name);
    if (bytes)
      check_record_file(name, *bytes, report);
    else
      report.add(name, 0, "cannot be opened");
  }
  if (auto bytes = load_text_file("virus.dat"))
    check_virus_dat(*bytes, report);
  else
    report.add("virus.dat", 0, "cannot be opened");
  if (auto bytes = load_text_file("cpu.dat")) check_cpu_dat(*bytes, report);  // optional
  if (auto bytes = load_file("torval.cfg")) check_torval_cfg(*bytes, report);  // optional
  // The netmail and news store: read-only, so a check never changes it.
  if (std::string db = gamedb_quick_check(GAMEDB_FILE); !db.empty()) report.problems.push_back(db);
  std::vector<std::string> notes;
  check_folder_files(report, notes);
  for (const std::string& n : notes) out << n << "\n";
  for (const std::string& p : report.problems) out << p << "\n";
  out << (report.problems.empty() ? "torval --check: no problems found\n"
                                  : "torval --check: " + std::to_string(report.problems.size()) + " problem(s)\n");
  return report.problems.empty() ? 0 : 1;
}
