// The sysop's player editor on any keys, number entry above all: whatever
// is typed, every field it sets holds a value its table or its type can
// take (a number too big is refused, never wrapped), and the players file
// keeps its two whole records. Runs in a temporary folder of its own.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "door/od.h"
#include "door/scripted_connection.h"
#include "world/catalog.h"
#include "world/globals.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "sysop/sysop.h"

namespace {

struct Ended {};
[[noreturn]] void end_visit(int) { throw Ended{}; }

char folder[] = "/tmp/torval-editor-fuzz-XXXXXX";

// The folder goes when the run ends, with what the editor wrote there.
void remove_folder() {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// Corpus and artifact folders given to libFuzzer must be absolute paths:
// the run works in a folder of its own.
bool in_own_folder() {
  static const bool done = [] {
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) return false;
    std::atexit(remove_folder);
    return true;
  }();
  return done;
}

tUserRecord player(const char* name, int slot) {
  tUserRecord r;
  set_record_string(r.realname, name);
  set_record_string(r.sysopname, name);
  set_record_string(r.bbsname, name);
  r.status = STATUS_LIVE;
  r.plyrnum = static_cast<int16_t>(slot);
  r.actions = 100;
  r.funds = 100.0f;
  r.laston = dt{2026, 3, 10};
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!in_own_folder()) std::abort();
  std::string file = encode_record(player("Ann", 0)) + encode_record(player("Bob", 1));
  if (FILE* f = std::fopen(USERS_FILE, "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  od_reset_for_tests();
  od_set_exit_function(end_visit);
  std::snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "/dev/null");
  od_control.no_delay = true;
  reset_catalogs();
  // At most a screenful of keys per input: each key redraws the editor.
  std::string keys(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
  od_attach(std::make_unique<ScriptedConnection>(keys));
  try {
    plyredit(size > 512 ? data[512] % 2 : 0);
  } catch (const Ended&) {
  }
  od_reset_for_tests();

  if (count_records() != 2) std::abort();
  for (int slot = 0; slot < 2; ++slot) {
    tUserRecord r;
    if (readplyr(&r, slot) != 1 || r.plyrnum != slot || r.status != STATUS_LIVE) std::abort();
    if (r.skill_lev < 0 || r.skill_lev >= SKILL_ROWS) std::abort();
    if (r.cpu < 0 || r.cpu >= CPU_ROWS || r.bbs_sw < 0 || r.bbs_sw >= SW_ROWS) std::abort();
    if (r.actions < 0) std::abort();  // 0 to 32767: a bigger number is refused
    if (!(r.funds >= 0.0f && r.funds <= 2147483648.0f)) std::abort();
    for (float e : r.education)
      if (!(e >= 0.0f && e <= 999.0f)) std::abort();
  }
  return 0;
}
