// What a whole visit costs as a process: start, first prompt, Q, Y, the top
// ten, the bulletins, exit; timed against two empty programs: the bare
// floor (C stdio's puts, nothing but libc loaded) and the iostream one (the
// C++ runtime loaded too). The three run in turn, each started with fork,
// exec and wait4 and reaped at once, so that the machine's load falls on
// all of them; a ratio is the median of the rounds' ratios.
//
//   bench_startup time [ROUNDS [TORVAL]]  rounds of runs at 1, 64 and 255 players
//                                    (TORVAL: another build of the door to time)
//   bench_startup prepare DIR N [store]  a game folder with N players (bench/startup.sh
//                                    runs strace and callgrind in it); "store" adds
//                                    a torval.db of 10,000 messages, 2,000 news
//   bench_startup reset DIR N        users.dat of that folder back to its start
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/files.h"
#include <sqlite3.h>

#include "records/record.h"
#include "world/gamedb.h"

namespace {

const char* kDoor32 = "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\nTest Caller\r\nTester\r\n100\r\n60\r\n1\r\n1\r\n";
// The keys of the visit: leave at once, say yes, a key after the goodbye
// and a key after the top ten.
const char* kVisitKeys = "QY  ";

// Player k's id, as a record made or visited since ids has one.
uint32_t bench_player_id(int k) { return 1000u + static_cast<uint32_t>(k); }

// N players with names, boards, ids and scores of some variety; the
// caller, "Test Caller", is the last, last on some earlier day (so the
// visit has the daily roll-over a first visit of the day has).
std::string players(int n) {
  std::string bytes;
  for (int k = 0; k < n; ++k) {
    tUserRecord r;
    bool caller = k == n - 1;
    set_record_string(r.realname, caller ? std::string("Test Caller") : "Player Number " + std::to_string(k));
    set_record_string(r.sysopname, caller ? std::string("Tester") : "Sysop " + std::to_string(k));
    set_record_string(r.bbsname, "The Board of Player " + std::to_string(k));
    r.plyrnum = static_cast<int16_t>(k);
    set_player_id(r, bench_player_id(k));
    r.status = 1;
    r.actions = 100;
    r.funds = 100.0f + static_cast<float>(k);
    r.pacbell_installed = 1;
    r.mspeed.low = 1;
    r.users_f = static_cast<int16_t>(k % 40);
    r.skore_now = static_cast<uint32_t>((k * 7919) % 5000);
    r.laston = {2026, 1, 1};
    bytes += encode_record(r);
  }
  return bytes;
}

void prepare(const std::string& dir, int n) {
  ::mkdir(dir.c_str(), 0755);
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat", "mainmenu.ans",
                        "mainmenu.asc", "torval.doc"})
    put(dir + "/" + f, slurp(std::string(TORVAL_SOURCE_DIR) + "/data/" + f));
  put(dir + "/DOOR32.SYS", kDoor32);
  put(dir + "/users.dat", players(n));
}

// torval.db as a busy BBS has it: 10,000 messages (the caller holds 40 of
// them, 10 unread), 2,000 news items and 1,000 wall remarks over the last
// 14 days. The schema
// is the game's own (gamedb_open); the rows go in in one transaction.
void fill_store(const std::string& dir, int n) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd) || ::chdir(dir.c_str()) != 0) std::abort();
  std::remove(GAMEDB_FILE);
  gamedb_close();
  if (!gamedb_open()) std::abort();
  gamedb_close();
  sqlite3* h = nullptr;
  if (sqlite3_open(GAMEDB_FILE, &h) != SQLITE_OK) std::abort();
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* m = nullptr;
  sqlite3_prepare_v2(
      h,
      "INSERT INTO mail(to_name, from_bbs, from_name, from_board, from_handle, sent, subject, body, "
      "unread, to_uid) VALUES(?, '', 'Player Number 1', 'The Board of Player 1', 'Sysop 1', ?, ?, ?, ?, ?)",
      -1, &m, nullptr);
  const std::string body(600, 'x');
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (int i = 0; i < 10000; ++i) {
    std::string to = i < 40 ? std::string("Test Caller") : "Player Number " + std::to_string(i % (n > 1 ? n - 1 : 1));
    std::string subject = "Subject " + std::to_string(i);
    sqlite3_bind_blob(m, 1, to.data(), static_cast<int>(to.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(m, 2, now - (10000 - i) * 60);
    sqlite3_bind_blob(m, 3, subject.data(), static_cast<int>(subject.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(m, 4, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    sqlite3_bind_int(m, 5, i % 4 == 0 ? 1 : 0);
    // The caller's letters carry its id; the others are addressed by name
    // alone, as letters from before ids are (the claim at each visit looks
    // among them).
    sqlite3_bind_int64(m, 6, i < 40 ? int64_t{bench_player_id(n - 1)} : 0);
    sqlite3_step(m);
    sqlite3_reset(m);
  }
  sqlite3_finalize(m);
  sqlite3_stmt* k = nullptr;
  sqlite3_prepare_v2(h,
                     "INSERT INTO news(day, at, kind, a, b, c, n, n2) VALUES(?, ?, 5, 'The Board of Player 3', '', "
                     "'the computer (a 486)', 0, 0)",
                     -1, &k, nullptr);
  const int64_t today = now / 86400;
  for (int i = 0; i < 2000; ++i) {
    sqlite3_bind_int64(k, 1, today - 13 + i * 14 / 2000);
    sqlite3_bind_int64(k, 2, now - (2000 - i) * 600);
    sqlite3_step(k);
    sqlite3_reset(k);
  }
  sqlite3_finalize(k);
  sqlite3_stmt* w = nullptr;
  sqlite3_prepare_v2(h, "INSERT INTO wall(day, at, name, handle, text) VALUES(?, ?, ?, ?, ?)", -1, &w,
                     nullptr);
  const std::string said(120, 'w');
  for (int i = 0; i < 1000; ++i) {
    std::string who = "Player Number " + std::to_string(1 + i % (n > 1 ? n - 1 : 1));
    std::string handle = "Sysop " + std::to_string(1 + i % (n > 1 ? n - 1 : 1));
    sqlite3_bind_int64(w, 1, today - 13 + i * 14 / 1000);
    sqlite3_bind_int64(w, 2, now - (1000 - i) * 1200);
    sqlite3_bind_blob(w, 3, who.data(), static_cast<int>(who.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(w, 4, handle.data(), static_cast<int>(handle.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(w, 5, said.data(), static_cast<int>(said.size()), SQLITE_STATIC);
    sqlite3_step(w);
    sqlite3_reset(w);
  }
  sqlite3_finalize(w);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  if (::chdir(cwd) != 0) std::abort();
}

struct Run {
  double ms = 0;
  double cpu_ms = 0;  // user and system
  long max_rss_kb = 0;
  int status = -1;
};

// Runs `argv` in `dir` with `keys` on stdin and stdout thrown away.
Run run(const std::string& dir, const std::vector<std::string>& args, const std::string& keys) {
  int in[2];
  if (::pipe(in) != 0) std::abort();
  if (::write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
  ::close(in[1]);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(126);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in[0], 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(in[0]);
  Run r;
  struct rusage ru {};
  ::wait4(pid, &r.status, 0, &ru);
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  r.max_rss_kb = ru.ru_maxrss;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  r.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

int time_visits(int rounds, const char* torval) {
  char tmpl[] = "/tmp/torval-startup-XXXXXX";
  std::string base = ::mkdtemp(tmpl);
  std::vector<std::string> visit = {torval, "-D", "DOOR32.SYS", "--no-delay", "--seed", "1"};
  std::vector<std::string> bare = {EMPTY_C_BINARY};
  std::vector<std::string> empty = {EMPTY_BINARY};
  std::printf("%9s %8s %8s %8s %8s %8s %8s %8s %8s %9s\n", "players", "puts ms", "ios ms", "visit ms",
              "/puts", "/ios", "puts cpu", "ios cpu", "visit cpu", "peak RSS");
  int failures = 0;
  // Every visit leaves the standings as the one before left them, so their
  // bulletins are already on file; the last row takes them away before each
  // visit, which then writes both anew (through a flush to disk each).
  struct Setting {
    int n;
    bool fresh_bulletins;
    bool store = false;  // torval.db with 10,000 messages, 2,000 news, 1,000 remarks
  };
  for (Setting setting : {Setting{1, false}, Setting{64, false}, Setting{255, false}, Setting{255, true},
                          Setting{255, false, true}}) {
    const int n = setting.n;
    std::string dir = base + "/" + std::to_string(n) + (setting.fresh_bulletins ? "-fresh" : "") +
                      (setting.store ? "-store" : "");
    prepare(dir, n);
    if (setting.store) fill_store(dir, n);
    const std::string users = players(n);
    std::vector<double> b_ms, e_ms, v_ms, ratios, b_ratios, b_cpu, e_cpu, v_cpu;
    long rss = 0;
    for (int i = 0; i < rounds; ++i) {
      put(dir + "/users.dat", users);
      if (setting.fresh_bulletins)
        for (const char* f : {"/scores.asc", "/scores.ans"}) std::remove((dir + f).c_str());
      // Rotate which of the three goes first.
      Run b, e, v;
      switch (i % 3) {
        case 0:
          v = run(dir, visit, kVisitKeys);
          b = run(dir, bare, "");
          e = run(dir, empty, "");
          break;
        case 1:
          b = run(dir, bare, "");
          e = run(dir, empty, "");
          v = run(dir, visit, kVisitKeys);
          break;
        default:
          e = run(dir, empty, "");
          v = run(dir, visit, kVisitKeys);
          b = run(dir, bare, "");
      }
      if (!WIFEXITED(v.status) || WEXITSTATUS(v.status) != 0) ++failures;
      b_ms.push_back(b.ms);
      e_ms.push_back(e.ms);
      v_ms.push_back(v.ms);
      b_ratios.push_back(v.ms / b.ms);
      ratios.push_back(v.ms / e.ms);
      b_cpu.push_back(b.cpu_ms);
      e_cpu.push_back(e.cpu_ms);
      v_cpu.push_back(v.cpu_ms);
      rss = std::max(rss, v.max_rss_kb);
    }
    std::printf("%8d%s %8.3f %8.3f %8.3f %7.2fx %7.2fx %8.3f %8.3f %8.3f %6ld kB\n", n,
                setting.fresh_bulletins ? "*"
                : setting.store         ? "+"
                                        : " ",
                median(b_ms), median(e_ms), median(v_ms), median(b_ratios), median(ratios), median(b_cpu),
                median(e_cpu), median(v_cpu), rss);
  }
  std::string cmd = "rm -rf '" + base + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
  std::printf("/puts, /ios: the median of the rounds' ratios of the visit to each empty program\n");
  std::printf("*: the bulletins written anew by the visit\n");
  std::printf("+: with a torval.db of 10,000 messages, 2,000 news items and 1,000 wall remarks\n");
  if (failures) std::printf("%d visit(s) did not end with exit code 0\n", failures);
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "time";
  if (mode == "time") return time_visits(argc > 2 ? std::atoi(argv[2]) : 41, argc > 3 ? argv[3] : TORVAL_BINARY);
  if ((mode == "prepare" || mode == "reset") && (argc == 4 || argc == 5)) {
    int n = std::atoi(argv[3]);
    if (mode == "prepare") {
      prepare(argv[2], n);
      if (argc == 5 && std::strcmp(argv[4], "store") == 0) fill_store(argv[2], n);
    }
    else
      put(std::string(argv[2]) + "/users.dat", players(n));
    return 0;
  }
  std::fprintf(stderr, "usage: bench_startup [time [ROUNDS [TORVAL]] | prepare DIR N [store] | reset DIR N]\n");
  return 2;
}
