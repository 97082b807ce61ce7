// N nodes x M visits on one users.dat, each node its own process, with
// crimes between players who are online at the same moment. Afterwards
// every record must decode, no slot may be doubled, and every visit's own
// changes and every crime's effect must be in the file.
//
//   build/bench/stress_nodes [nodes=32] [visits=1000] [--whole]
//
// --whole writes every record whole, as saves did before they merged: the
// check then shows the changes that are lost.
//
// A visit goes the way the game's visits go through the players file: the
// caller's slot is marked (a caller already online on another node is
// refused), the record is read, saved in the middle of the visit (as the
// ranking does) and at its end; in between the caller commits one crime on
// another player, who may be online elsewhere: the victim's record is read
// into a second copy, changed and saved at once. The callers and victims
// come from a scripted generator per node, so a run can be repeated.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "records/record.h"
#include "records/usersfile.h"
#include "records/nodemarks.h"

namespace {

constexpr int kStartUsers = 30000;
constexpr float kStartFunds = 1000.0f;

// What one node did, written to its ledger file for the check.
struct Ledger {
  std::vector<int> visits, refused, crimes_by, crimes_on;
  explicit Ledger(int players) : visits(players), refused(players), crimes_by(players), crimes_on(players) {}
};

uint32_t next(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return (s >> 16) & 0x7fff;
}

std::string name_of(int p) { return "Player " + std::to_string(p); }

bool whole = false;

int save(tUserRecord& r, int slot) {
  if (whole) r.as_read.held = false;
  return saveplyr(&r, slot);
}

int run_node(int node, int players, int visits) {
  Ledger led(players);
  uint32_t seed = 7919u * static_cast<uint32_t>(node + 1);
  // A new player joins on every node at once: each must get a slot of its own.
  tUserRecord fresh;
  set_record_string(fresh.realname, "New " + std::to_string(node));
  set_record_string(fresh.sysopname, "New " + std::to_string(node));
  fresh.status = STATUS_LIVE;
  if (append_player(fresh, node) < 0) return 3;
  unmark_slot();
  for (int v = 0; v < visits; ++v) {
    int me = static_cast<int>(next(seed) % static_cast<uint32_t>(players));
    int victim = static_cast<int>(next(seed) % static_cast<uint32_t>(players - 1));
    if (victim >= me) ++victim;
    if (!mark_slot_in_use(me, node)) {
      ++led.refused[me];
      continue;
    }
    tUserRecord plyr, othr;
    if (!readplyr(&plyr, me) || std::strcmp(plyr.realname, name_of(me).c_str()) != 0) return 4;
    plyr.funds += 1.0f;
    plyr.actions = static_cast<int16_t>(plyr.actions - 1);
    if (!save(plyr, me)) return 5;  // the ranking writes the caller first
    if (!readplyr(&othr, victim)) return 6;
    othr.users_f = static_cast<int16_t>(othr.users_f - 1);  // a hack drives one user away
    plyr.rapsheet = static_cast<int16_t>(plyr.rapsheet + 1);
    if (!save(othr, victim)) return 7;
    plyr.skore_now += 1;
    if (!save(plyr, me)) return 8;  // leaving
    unmark_slot();
    ++led.visits[me];
    ++led.crimes_by[me];
    ++led.crimes_on[victim];
  }
  std::ofstream out("ledger." + std::to_string(node));
  for (int p = 0; p < players; ++p)
    out << led.visits[p] << ' ' << led.refused[p] << ' ' << led.crimes_by[p] << ' ' << led.crimes_on[p] << '\n';
  return out ? 0 : 9;
}

}  // namespace

int main(int argc, char** argv) {
  const int nodes = argc > 1 ? std::atoi(argv[1]) : 32;
  const int visits = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int players = 2 * nodes;
  whole = argc > 3 && std::strcmp(argv[3], "--whole") == 0;
  if (nodes < 1 || visits < 0 || players + nodes > MAX_PLAYERS) {
    std::fprintf(stderr, "usage: stress_nodes [nodes 1-85] [visits]\n");
    return 2;
  }
  char tmpl[] = "/tmp/torval-stress-XXXXXX";
  if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) return 2;

  std::string file;
  for (int p = 0; p < players; ++p) {
    tUserRecord r;
    set_record_string(r.realname, name_of(p));
    set_record_string(r.sysopname, name_of(p));
    set_record_string(r.bbsname, name_of(p) + "s BBS");
    r.status = STATUS_LIVE;
    r.plyrnum = static_cast<int16_t>(p);
    r.funds = kStartFunds;
    r.actions = 100;
    r.users_f = kStartUsers;
    file += encode_record(r);
  }
  std::ofstream(USERS_FILE, std::ios::binary) << file;

  auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (int n = 0; n < nodes; ++n) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(run_node(n, players, visits));
    pids.push_back(pid);
  }
  int failed_nodes = 0;
  for (pid_t pid : pids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) ++failed_nodes;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  Ledger total(players);
  for (int n = 0; n < nodes; ++n) {
    std::ifstream in("ledger." + std::to_string(n));
    for (int p = 0; p < players; ++p) {
      int a, b, c, d;
      if (!(in >> a >> b >> c >> d)) break;
      total.visits[p] += a;
      total.refused[p] += b;
      total.crimes_by[p] += c;
      total.crimes_on[p] += d;
    }
  }

  std::ifstream in(USERS_FILE, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long lost = 0, bad_records = 0, doubled = 0, played = 0, refused = 0;
  const size_t count = bytes.size() / RECORD_SIZE;
  if (bytes.size() % RECORD_SIZE || count != static_cast<size_t>(players + nodes)) ++bad_records;
  std::vector<std::string> names;
  for (size_t slot = 0; slot < count; ++slot) {
    tUserRecord r;
    if (!decode_record(std::string_view(bytes).substr(slot * RECORD_SIZE, RECORD_SIZE), r) ||
        r.plyrnum != static_cast<int16_t>(slot))
      ++bad_records;
    for (const std::string& n : names)
      if (n == r.realname) ++doubled;
    names.push_back(r.realname);
    if (slot >= static_cast<size_t>(players)) continue;
    int p = static_cast<int>(slot);
    played += total.visits[p];
    refused += total.refused[p];
    // Each visit: funds +1, actions -1, score +1; each crime: the thief's
    // rap sheet +1, the victim's users -1.
    lost += std::labs(static_cast<long>(r.funds - (kStartFunds + static_cast<float>(total.visits[p]))));
    lost += std::labs(static_cast<int16_t>(r.actions - static_cast<int16_t>(100 - total.visits[p])));
    lost += std::labs(static_cast<long>(r.skore_now) - total.visits[p]);
    lost += std::labs(static_cast<long>(r.rapsheet) - total.crimes_by[p]);
    lost += std::labs(static_cast<long>(r.users_f) - (kStartUsers - total.crimes_on[p]));
  }
  std::printf("%d nodes x %d visits: %ld played, %ld refused (caller online on another node), %.1f s, "
              "%.0f visits/s\n",
              nodes, visits, played, refused, seconds, seconds > 0 ? (played + refused) / seconds : 0.0);
  std::printf("lost or duplicated changes: %ld; records that do not decode or sit in another slot: %ld; "
              "doubled players: %ld; nodes that failed: %d\n",
              lost, bad_records, doubled, failed_nodes);
  bool ok = !lost && !bad_records && !doubled && !failed_nodes;
  if (ok) {
    std::string rm = std::string("rm -rf '") + tmpl + "'";
    if (std::system(rm.c_str()) != 0) std::printf("folder left: %s\n", tmpl);
  } else {
    std::printf("folder kept: %s\n", tmpl);
  }
  return ok ? 0 : 1;
}
