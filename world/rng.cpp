#include "world/rng.h"

#include <algorithm>
#include <cstdlib>

namespace {
uint32_t state = 1;
bool scripted = false;
std::vector<int> script;
size_t next_draw = 0;
bool exhausted = false;
int calls = 0;
}  // namespace

void rng_seed(uint32_t seed) { state = seed; }

int rng_rand() {
  state = state * 22695477u + 1u;
  return static_cast<int>((state >> 16) & 0x7fff);
}

int random(int n) {
  if (scripted) {
    ++calls;
    int v = 0;
    if (next_draw < script.size())
      v = script[next_draw++];
    else
      exhausted = true;
    if (n > 0) return std::clamp(v, 0, n - 1);
    if (n < 0) return std::clamp(v, n + 1, 0);
    return 0;
  }
  // In 64 bits: a caller may pass a bound wider than a 16-bit int (a sum
  // over a damaged record), and the product must not overflow.
  return static_cast<int>((static_cast<int64_t>(rng_rand()) * n) / 32768);
}

void rng_script(std::vector<int> draws) {
  scripted = true;
  script = std::move(draws);
  next_draw = 0;
  exhausted = false;
  calls = 0;
}

void rng_unscript() { scripted = false; }
bool rng_script_exhausted() { return exhausted; }
int rng_calls() { return calls; }
