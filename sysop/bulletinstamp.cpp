// The score bulletins' stamp (see bulletinstamp.h).
#include "sysop/bulletinstamp.h"

#include <sys/stat.h>

#include <cstring>

#include "text/text.h"
#include "world/gamedb.h"

namespace {

// Folds what the bulletins would show into one 64-bit number, then mixes in the state of the files
// on disk. write_bulletins takes bulletin_inputs once and stamps it before writing, to compare
// with the noted stamp, and again after a successful write, because a file renamed into place
// brings its own inode and times. Each value is mixed into the running state, so the order of the
// adds is part of the result.
class Hash {
 public:
  void add(uint64_t v) {
    h_ = (h_ ^ v) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 29;
  }
  // The length goes in first, so "ab" then "c" hashes a different sequence from "a" then "bc".
  void add(const char* s, size_t n) {
    add(n);
    for (; n >= 8; s += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, s, 8);
      add(w);
    }
    uint64_t w = 0;
    std::memcpy(&w, s, n);
    add(w);
  }
  // Stops at the first NUL or after 36 bytes, so leftovers behind a shorter name do not move the
  // stamp.
  void add_name(const char (&field)[36]) { add(field, strnlen(field, sizeof field)); }
  void add_file(const char* name) {
    struct stat st {};
    // A file that cannot be read by stat adds one fixed word, so removing it changes the sequence
    // hashed.
    if (::stat(name, &st) != 0) {
      add(~0ull);
      return;
    }
    add(st.st_ino);
    add(static_cast<uint64_t>(st.st_size));
    add(static_cast<uint64_t>(st.st_mtim.tv_sec));
    add(static_cast<uint64_t>(st.st_mtim.tv_nsec));
    add(static_cast<uint64_t>(st.st_ctim.tv_sec));
    add(static_cast<uint64_t>(st.st_ctim.tv_nsec));
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0x243F6A8885A308D3ull;
};

}  // namespace

uint64_t bulletin_inputs(const std::vector<tUserRecord>& players, const std::string& bbs_name,
                         const std::string& season, int news_day) {
  Hash h;
  h.add(2);  // the stamp's own version: a new bulletin layout counts it up
  h.add(bbs_name.data(), bbs_name.size());
  h.add(season.data(), season.size());
  h.add(players.size());
  // In the file's order, which the ranking keeps for equal scores.
  for (const tUserRecord& p : players) {
    h.add(p.status == STATUS_DELETED ? 1 : 0);
    h.add(counts_as_player(p) ? 1 : 0);
    h.add(p.skore_now);
    h.add(static_cast<uint64_t>(static_cast<int64_t>(p.users_f) + p.users_p));
    h.add_name(p.bbsname);
    h.add_name(p.sysopname);
  }
  StoreKey k = news_key();
  h.add(static_cast<uint64_t>(news_day));
  h.add(static_cast<uint64_t>(k.news_purges));
  h.add(static_cast<uint64_t>(k.newest_news));
  h.add(static_cast<uint64_t>(k.hall));
  h.add(static_cast<uint64_t>(k.newest_hall));
  h.add_file(TEXT_FILE);  // the news's wording
  return h.value();
}

uint64_t bulletin_stamp(uint64_t inputs) {
  Hash h;
  h.add(inputs);
  for (const char* f : {"scores.asc", "scores.ans", "scores.html"}) h.add_file(f);
  return h.value();
}
