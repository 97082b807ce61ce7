// The game's random numbers: a 15-bit generator in the style of the DOS C
// libraries, scaled as random(N) = (rand() * N) / 32768 in 32 bits. Tests
// replace the generator with a script of draws.
#pragma once

#include <cstdint>
#include <vector>

// Seeds the generator (start-up: the clock, or --seed).
void rng_seed(uint32_t seed);
// 0 to 32767.
int rng_rand();
// (rand() * n) / 32768 in 32-bit arithmetic, truncated toward zero: 0 to
// n - 1 for a positive n, 0 for n 0, n + 1 to 0 for a negative n. While a
// script is set, returns its next draw instead (a draw outside that range is
// clamped into it) and counts the call.
int random(int n);

// Tests: the results that the next calls of random() give, in order. When
// the script runs out, random() gives 0 (and rng_script_exhausted() says so).
void rng_script(std::vector<int> draws);
void rng_unscript();
bool rng_script_exhausted();
// How many calls random() has answered since the script was set.
int rng_calls();
