// The hub's `torval --league` at the league's size: 99 members, each with a
// full SCORES (50 boards of long names) arrived in the netmail folder as a
// tosser leaves it, league.dat as the round before left it, and optionally
// a folder that was never purged (old messages, read SCORES and the hub's
// own sent STANDINGS, before them).
//
//   bench_league prepare DIR [MEMBERS=99 [OLD=0]]   a hub's game folder
//   bench_league time [ROUNDS=21 [TORVAL]]          median wall time of the run
//                                                   at 99 members, 0 and 5,000 old
// bench/league.sh counts the run's instructions with callgrind.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/files.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "league/league.h"
#include "league/state.h"

namespace {

const FtnAddress kHub{21, 1, 100, 0};

FtnAddress member(int k) { return {21, 1, static_cast<uint16_t>(1000 + k), 0}; }

// Member k's key, shared with the hub (a fixed pattern: the bench measures,
// it guards nothing).
LeagueKey key_of(const FtnAddress& a) {
  LeagueKey k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(a.node * 31 + i);
  return k;
}

std::string message(const FtnAddress& orig, const FtnAddress& dest, const LeagueBody& body, uint16_t attr) {
  NetMsg m;
  m.from = m.to = "Torval III";
  m.subject = "TORVAL TORVAL01";
  m.date = "22 Dec 26  07:00:00";
  m.attr = attr;
  m.body = route_kludges(dest, orig, body.sequence) + write_body(body, key_of(orig == kHub ? dest : orig)) +
           "\x01Via 21:1/100 @20261222.070000 CrashMail II/Linux 1.7\r";
  return encode_msg(m);
}

LeagueBody scores(int k, uint32_t sequence) {
  LeagueBody b;
  b.kind = BodyKind::scores;
  b.league = "TORVAL01";
  b.from = member(k);
  b.sequence = sequence;
  for (size_t i = 0; i < LEAGUE_SCORES_MAX; ++i)
    b.scores.push_back({static_cast<uint32_t>((k * 7919 + i * 104729) % 4000000), "The Long Board Name of " +
                        std::to_string(k) + "-" + std::to_string(i), "Sysop Handle " + std::to_string(i)});
  std::sort(b.scores.begin(), b.scores.end(), [](const ScoreLine& a, const ScoreLine& c) { return a.score > c.score; });
  b.date = "2026-12-22";
  return b;
}

LeagueBody standings(int members, uint32_t sequence) {
  LeagueBody b;
  b.kind = BodyKind::standings;
  b.league = "TORVAL01";
  b.from = kHub;
  b.sequence = sequence;
  for (size_t i = 0; i < LEAGUE_BOARDS_MAX; ++i)
    b.boards.push_back({static_cast<int>(i + 1), static_cast<uint32_t>(4000000 - i), member(static_cast<int>(i) % members),
                        "The Long Board Name of " + std::to_string(i), "Sysop Handle"});
  b.members.push_back({kHub, "The Hub BBS"});
  for (int k = 0; k < members; ++k) b.members.push_back({member(k), "Member BBS Number " + std::to_string(k)});
  return b;
}

void prepare(const std::string& dir, int members, int old) {
  ::mkdir(dir.c_str(), 0755);
  std::string net = dir + "/netmail";
  ::mkdir(net.c_str(), 0755);
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat"})
    put(dir + "/" + f, slurp(std::string(TORVAL_SOURCE_DIR) + "/data/" + f));
  put(dir + "/torval.cfg", "league TORVAL01\nleague-address 21:1/100\nleague-hub 21:1/100\nleague-netmail " + net +
                               "\nleague-bbs The Hub BBS\nleague-members league.members\n");
  std::string list;
  for (int k = 0; k < members; ++k) list += format_address(member(k)) + " Member BBS Number " + std::to_string(k) + "\n";
  put(dir + "/league.members", list);
  std::string keys;
  for (int k = 0; k < members; ++k) keys += format_address(member(k)) + " " + key_hex(key_of(member(k))) + "\n";
  put(dir + "/" + LEAGUE_KEYS_FILE, keys);
  ::chmod((dir + "/" + LEAGUE_KEYS_FILE).c_str(), 0600);
  std::string users;
  for (int k = 0; k < 50; ++k) {
    tUserRecord r;
    set_record_string(r.realname, "Player Number " + std::to_string(k));
    set_record_string(r.sysopname, "Sysop " + std::to_string(k));
    set_record_string(r.bbsname, "The Hub's Board of Player " + std::to_string(k));
    r.plyrnum = static_cast<int16_t>(k);
    r.status = 1;
    r.skore_now = static_cast<uint32_t>((k * 7919) % 5000000);
    users += encode_record(r);
  }
  put(dir + "/" + USERS_FILE, users);
  // Old mail first: every member's SCORES of earlier days, taken (Recd), and
  // the hub's answers to them (Local), one round after another.
  int n = 2;
  for (int i = 0; i < old; ++i, ++n) {
    int round = i / (2 * members), k = (i / 2) % members;
    std::string bytes = i % 2 == 0
                            ? message(member(k), kHub, scores(k, static_cast<uint32_t>(round + 1)), MSG_PRIVATE | MSG_SENT | MSG_RECD)
                            : message(kHub, member(k), standings(members, static_cast<uint32_t>(round + 1)), MSG_PRIVATE | MSG_LOCAL);
    put(net + "/" + std::to_string(n) + ".msg", bytes);
  }
  // The state the last round left: every member's earlier SCORES taken,
  // the standings sent. Today's SCORES come with the next numbers.
  LeagueState s;
  s.league = "TORVAL01";
  s.next_sequence = 100000;
  for (int k = 0; k < members; ++k) {
    mark_taken(s, member(k), 99999);
    s.members.push_back({member(k), "2026-12-21", scores(k + 1, 1).scores});
  }
  LeagueBody last = standings(members, 1);
  s.boards = last.boards;
  s.bbses = last.members;
  put(dir + "/" + LEAGUE_FILE, encode_state(s));
  for (int k = 0; k < members; ++k, ++n)
    put(net + "/" + std::to_string(n) + ".msg", message(member(k), kHub, scores(k, 100000), MSG_PRIVATE | MSG_SENT));
}

double run_ms(const std::string& dir, const char* torval) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(126);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(torval, torval, "--league", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_league: the run in %s did not end with 0\n", dir.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int time_runs(int rounds, const char* torval) {
  char tmpl[] = "/tmp/torval-league-XXXXXX";
  std::string base = ::mkdtemp(tmpl);
  std::printf("%8s %6s %10s\n", "members", "old", "median ms");
  for (int old : {0, 5000}) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
      std::string dir = base + "/" + std::to_string(old) + "-" + std::to_string(i);
      prepare(dir, 99, old);
      ms.push_back(run_ms(dir, torval));
      std::string cmd = "rm -rf '" + dir + "'";
      if (std::system(cmd.c_str()) != 0) return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%8d %6d %10.2f\n", 99, old, ms[ms.size() / 2]);
  }
  ::rmdir(base.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "time";
  if (mode == "time") return time_runs(argc > 2 ? std::max(1, std::atoi(argv[2])) : 21, argc > 3 ? argv[3] : TORVAL_BINARY);
  if (mode == "prepare" && argc >= 3 && argc <= 5) {
    int members = argc > 3 ? std::atoi(argv[3]) : 99, old = argc > 4 ? std::atoi(argv[4]) : 0;
    if (members < 1 || members > static_cast<int>(LEAGUE_MEMBERS_MAX) - 1 || old < 0) {
      std::fprintf(stderr, "bench_league: 1 to %zu members, 0 or more old messages\n", LEAGUE_MEMBERS_MAX - 1);
      return 2;
    }
    prepare(argv[2], members, old);
    return 0;
  }
  std::fprintf(stderr, "usage: bench_league [time [ROUNDS [TORVAL]] | prepare DIR [MEMBERS [OLD]]]\n");
  return 2;
}
