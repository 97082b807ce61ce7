// What a screen costs: a text lookup near the end of a full text.dat, the
// code expansion of a long text, and a scan of a full players file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "door/od.h"
#include "door/scripted_connection.h"
#include "world/globals.h"
#include "records/record.h"
#include "text/text.h"
#include "records/usersfile.h"

namespace {

// A folder with a text.dat of 400 keys and a users.dat of 255 players.
struct Fixture {
  Fixture() {
    char tmpl[] = "/tmp/torval-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    if (chdir(dir.c_str()) != 0) std::abort();
    std::ofstream t("text.dat", std::ios::binary);
    for (int k = 1; k <= 400; ++k) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "%04d \x1b[1;36mA line of text number %d with ~BN and ~AU and a colour\x1b[0m~CR\n", k, k);
      t << line;
    }
    t.close();
    std::string users;
    tUserRecord r;
    for (int i = 0; i < 255; ++i) {
      set_record_string(r.realname, "Player " + std::to_string(i));
      r.plyrnum = static_cast<int16_t>(i);
      users += encode_record(r);
    }
    std::ofstream u("users.dat", std::ios::binary);
    u << users;
    u.close();
    od_attach(std::make_unique<ScriptedConnection>(""));
    set_record_string(plyr.bbsname, "The Benchmark BBS");
    set_record_string(othr.bbsname, "Other Board");
  }
  ~Fixture() {
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  }
  std::string dir;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_TextNearEnd(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    text("0390");
    od_flush();
  }
}
BENCHMARK(BM_TextNearEnd);

void BM_MenuScreenOfTenTexts(benchmark::State& state) {
  fixture();
  const char* keys[] = {"0100", "0101", "0102", "0103", "0104", "0105", "0106", "0107", "0108", "0109"};
  for (auto _ : state) {
    for (const char* k : keys) text(k);
    od_flush();
  }
}
BENCHMARK(BM_MenuScreenOfTenTexts);

void BM_Mci400CharsWith20Codes(benchmark::State& state) {
  fixture();
  std::string s;
  const char* codes[] = {"~BN", "|BN", "~AU", "|SN", "~CR", "~UF", "|UP", "~TS", "|EX", "~PB"};
  for (int i = 0; i < 20; ++i) s += std::string("some words here ") + codes[i % 10];
  s.resize(400, '.');
  for (auto _ : state) benchmark::DoNotOptimize(mci(s.c_str()));
}
BENCHMARK(BM_Mci400CharsWith20Codes);

// The players file read whole in one pass, as every list reads it.
void BM_ScanOf255Records(benchmark::State& state) {
  fixture();
  for (auto _ : state) benchmark::DoNotOptimize(scan_players());
}
BENCHMARK(BM_ScanOf255Records);

// The same records read one readplyr at a time (an open, a lock, a read and
// a close each), as the lists read them before the pass.
void BM_ReadplyrOf255Records(benchmark::State& state) {
  fixture();
  tUserRecord r;
  for (auto _ : state) {
    for (int i = 0; i < 255; ++i) benchmark::DoNotOptimize(readplyr(&r, i));
  }
}
BENCHMARK(BM_ReadplyrOf255Records);

}  // namespace

BENCHMARK_MAIN();
