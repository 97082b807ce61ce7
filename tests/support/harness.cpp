/*
 * Gives each test its own temporary working directory, a reset door session fed by scripted keys,
 * and helpers that write the game's files and read back what was shown. The helpers use relative
 * names, so the change of directory is what keeps one test's files apart from the next's. SetUp
 * must run before a test writes files or reads output, and TearDown closes the store before its
 * folder is removed. A door exit becomes a thrown DoorExit, which a test can catch.
 */
#include "support/harness.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include <sqlite3.h>

#include "door/od.h"
#include "text/wrap.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "world/rng.h"
#include "game/startup.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"
#include "world/gamedb.h"
#include "text/builtin_texts.h"

TempDir::TempDir() {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/torval-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempDir::~TempDir() {
  // Leaves the folder before removing it; failures are ignored because a destructor must not
  // throw.
  if (!old_cwd_.empty() && ::chdir(old_cwd_.c_str()) != 0) {
  }
  std::string cmd = "rm -rf '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out daylight saving for that date; 0 would put summer times an hour off where
  // it applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

void run_sql(const std::string& sql) {
  sqlite3* h = nullptr;
  if (sqlite3_open(GAMEDB_FILE, &h) != SQLITE_OK)
    ADD_FAILURE() << GAMEDB_FILE << ": " << sqlite3_errmsg(h);
  else if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(h);
  // sqlite3_open can hand back a handle even when it fails, so this close runs on each path.
  sqlite3_close(h);
}

void parse_options(std::vector<std::string> opts) {
  std::vector<std::string> args{"torval"};
  args.insert(args.end(), opts.begin(), opts.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must be complete first: a later insert could
  // move them.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  od_parse_cmd_line(static_cast<int>(args.size()), argv.data());
}

std::string too_wide_lines(const std::string& out) {
  std::string wide;
  size_t start = 0;
  // The text after the last newline is checked too: "ab\ncd" is measured as "ab" and then "cd".
  while (start <= out.size()) {
    size_t nl = out.find('\n', start);
    std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (screen_width_of(line) > SCREEN_WIDTH) wide += testing::PrintToString(line) + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return wide;
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const std::string& name) {
  // A folder or a FIFO in a file's place reads as nothing (never blocks).
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A missing source gives an empty copy, not an error, because read_file returns "" for it.
void copy_data_file(const std::string& name) {
  write_file(name, read_file(std::string(TORVAL_SOURCE_DIR) + "/data/" + name));
}

// Empty names are derived from realname: "Bob" alone gets the board "Bobs BBS" and the handle
// "Bob".
tUserRecord make_player(const std::string& realname, const std::string& bbsname, const std::string& sysopname) {
  tUserRecord r;
  set_record_string(r.realname, realname);
  set_record_string(r.bbsname, bbsname.empty() ? realname + "s BBS" : bbsname);
  set_record_string(r.sysopname, sysopname.empty() ? realname : sysopname);
  r.status = 1;
  r.funds = 100.0f;
  r.pacbell_installed = 1;
  r.mspeed.low = 1;
  r.actions = 100;
  return r;
}

void write_players(std::vector<tUserRecord> players) {
  std::string bytes;
  for (size_t i = 0; i < players.size(); ++i) {
    // The number must match the record's position in the file; the caller's own records stay as
    // they were, since players is a copy.
    players[i].plyrnum = static_cast<int16_t>(i);
    bytes += encode_record(players[i]);
  }
  write_file(USERS_FILE, bytes);
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool lock_waited_for(ino_t ino) {
  std::ifstream locks("/proc/locks");
  // The colon and the blank delimit the whole inode number: 123 is sought as ":123 ", so 1234 and
  // 5123 do not match. A "->" marks a blocked waiter.
  const std::string file = ":" + std::to_string(ino) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) return true;
  return false;
}

// True once some process waits for a lock on ino; false when the child ends first or time runs
// out. pid serves only to notice that end.
bool seen_waiting(pid_t pid, ino_t ino, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (lock_waited_for(ino)) return true;
    // With WNOHANG, waitid also returns 0 while the child runs, leaving si_pid 0; hence the
    // comparison with pid.
    siginfo_t info{};
    // WNOWAIT: the child is left to be reaped by exit_code_of.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return false;
    ::usleep(1000);
  }
  return false;
}

bool proc_locks_readable() { return static_cast<bool>(std::ifstream("/proc/locks")); }

// Reaps the child, so it works once per pid; -1 also stands for death by a signal.
int exit_code_of(pid_t pid) {
  int st = 0;
  if (::waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

namespace {
[[noreturn]] void throw_exit(int level) { throw DoorExit{level}; }
}  // namespace

void GameTest::SetUp() {
  gamedb_close();
  gamedb_set_waits(0, -1);
  gamedb_set_clock(nullptr);
  dir_ = std::make_unique<TempDir>();
  od_reset_for_tests();
  od_set_exit_function(throw_exit);
  od_control.no_delay = true;
  std::snprintf(od_control.user_name, sizeof od_control.user_name, "Test Caller");
  std::snprintf(od_control.system_name, sizeof od_control.system_name, "Test BBS");
  reset_globals();
  plyr_loaded = bulletins_written = standings_told = false;
  reset_catalogs();
  rng_script({});
  // Attaches a connection even without keys, so output() has a buffer to read from the start.
  keys("");
}

void GameTest::TearDown() {
  // A slot this process marked belongs to this test's users.lck only.
  unmark_slot();
  gamedb_close();
  gamedb_set_clock(nullptr);
  od_reset_for_tests();
  rng_unscript();
  dir_.reset();
}

void GameTest::keys(const std::string& script, ScriptedConnection::AtEnd at_end) {
  auto conn = std::make_unique<ScriptedConnection>(script, at_end);
  // Taken before the connection is moved away. Each call starts a new buffer, so output() no
  // longer shows what came before.
  out_ = conn->output();
  out_mark_ = 0;
  od_attach(std::move(conn));
}

std::string GameTest::output() const {
  od_flush();
  return out_->substr(out_mark_);
}

void GameTest::clear_output() {
  od_flush();
  // Nothing is erased: output() starts from this mark. Without the flush, text still pending would
  // turn up after it.
  out_mark_ = out_->size();
}

void GameTest::draws(std::vector<int> d) { rng_script(std::move(d)); }

void GameTest::use_marker_texts(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string dat;
  char key[8];
  std::vector<int> numbers;
  for (int k = 1; k <= 1041; ++k) numbers.push_back(k);
  // Adds the built-in texts numbered above 1041; comparing with back() skips a repeated key only
  // when its rows are adjacent.
  for (const BuiltinText& row : builtin_texts())
    if (int k = std::atoi(row.key); k > 1041 && (numbers.empty() || numbers.back() != k)) numbers.push_back(k);
  for (int k : numbers) {
    std::snprintf(key, sizeof key, "%04d", k);
    // Text 81 becomes the line "0081 <0081>", and shown_keys later finds that marker in the
    // output.
    std::string line = std::string(key) + " <" + key + ">";
    for (const auto& [ek, codes] : extra)
      if (ek == key) line += codes;
    dat += line + "\n";
  }
  write_file("text.dat", dat);
}

std::vector<std::string> GameTest::shown_keys() const {
  std::vector<std::string> keys;
  std::string out = output();
  std::regex marker("<([0-9]{4})>");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), marker); it != std::sregex_iterator(); ++it)
    keys.push_back((*it)[1]);
  return keys;
}

std::vector<std::string> GameTest::shown() const {
  std::vector<std::string> k = shown_keys();
  // These two are dropped only here; showed() searches the full list and still finds them.
  k.erase(std::remove_if(k.begin(), k.end(), [](const std::string& s) { return s == "0081" || s == "0082"; }),
          k.end());
  return k;
}

bool GameTest::showed(const std::string& key) const {
  std::vector<std::string> k = shown_keys();
  return std::find(k.begin(), k.end(), key) != k.end();
}

// slot and node are captured by value, so the lambda does not depend on the constructor's
// arguments staying alive.
OnlineNode::OnlineNode(int slot, int node) : held_([=] { return mark_slot_in_use(slot, node); }) {}
