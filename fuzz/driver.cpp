// A stand-in for libFuzzer where there is none: runs a harness's
// LLVMFuzzerTestOneInput on every file of its corpus folders, then on
// mutations of them drawn from a fixed seed, so each run is the same run.
//
//   usage: <harness> [--mutations N] [--seed S] FOLDER_OR_FILE...
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void add_inputs(const std::string& path, std::vector<std::string>& inputs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "driver: %s: %s\n", path.c_str(), std::strerror(errno));
    std::exit(2);
  }
  if (!S_ISDIR(st.st_mode)) {
    inputs.push_back(read_all(path));
    return;
  }
  std::vector<std::string> names;
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());  // the same order on every machine
  for (const auto& n : names) add_inputs(path + "/" + n, inputs);
}

// xorshift64*: small, and the same everywhere.
struct Rng {
  uint64_t s;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ULL;
  }
  size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
};

// Bytes that parsers of this project care about.
const char kInteresting[] = {'\r', '\n', '\0', '\x1a', '\xff', '\xfa', '\xf0', '\xfb', '\xfd',
                             ' ',  '-',  '0',  '9',    ':',    '.',    '|',    '`',    '\x1b'};

void mutate(std::string& s, Rng& rng) {
  int steps = 1 + static_cast<int>(rng.below(4));
  for (int i = 0; i < steps; ++i) {
    size_t pos = rng.below(s.size() + 1);
    switch (rng.below(7)) {
      case 0:  // flip a bit
        if (!s.empty()) s[rng.below(s.size())] ^= static_cast<char>(1u << rng.below(8));
        break;
      case 1:  // insert a random byte
        s.insert(pos, 1, static_cast<char>(rng.below(256)));
        break;
      case 2:  // insert a byte that matters
        s.insert(pos, 1, kInteresting[rng.below(sizeof kInteresting)]);
        break;
      case 3:  // delete a run
        if (!s.empty()) s.erase(rng.below(s.size()), 1 + rng.below(8));
        break;
      case 4:  // cut the end off
        s.resize(rng.below(s.size() + 1));
        break;
      case 5: {  // repeat a piece
        if (s.empty()) break;
        size_t from = rng.below(s.size());
        std::string piece = s.substr(from, 1 + rng.below(32));
        s.insert(pos, piece);
        break;
      }
      case 6:  // overwrite with digits (numbers out of range)
        if (!s.empty()) s[rng.below(s.size())] = static_cast<char>('0' + rng.below(10));
        break;
    }
  }
}

void run(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

}  // namespace

int main(int argc, char** argv) {
  long mutations = 3000;
  uint64_t seed = 0x746f7276616cULL;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mutations" && i + 1 < argc) mutations = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10) | 1;
    else add_inputs(a, inputs);
  }
  if (inputs.empty()) inputs.emplace_back();
  for (const auto& in : inputs) run(in);
  Rng rng{seed};
  for (long i = 0; i < mutations; ++i) {
    std::string s = inputs[rng.below(inputs.size())];
    mutate(s, rng);
    run(s);
  }
  std::printf("driver: %zu corpus inputs, %ld mutations, no failure\n", inputs.size(), mutations);
  return 0;
}
