// The door's entry: start-up, then the main menu until the caller leaves.
// `torval --check` checks the game folder, `torval --bulletin` writes the
// score bulletins, `torval --league` runs the league exchange (and
// `--league-key`, `--league-reset` are its sysop's tools) and
// `torval --version` says what this is, instead of starting a visit;
// `--init`, `--maintenance` and `--new-game` are the sysop's tools
// (game/admin.h).
#include <cstring>
#include <istream>
#include <ostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "door/fileio.h"
#include "door/stdstreams.h"
#include "sysop/admin.h"
#include "sysop/bulletin.h"
#include "sysop/check.h"
#include "players/standings.h"
#include "game/startup.h"
#include "world/identity.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // A pass over users.dat takes some 260 kB. Kept in the heap, not mapped
  // afresh for each pass and given back at its end, those pages fault in
  // once a visit rather than once a pass (66 of a visit's 296 faults).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
#ifdef TORVAL_STATIC_LIBC
  names_from_files_only();
#endif
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) return run_check(tool_out());
    if (std::strcmp(argv[i], "--version") == 0) {
      tool_out() << version_text();
      return 0;
    }
    if (std::strcmp(argv[i], "--league") == 0) return run_league(tool_out());
    if (std::strcmp(argv[i], "--league-key") == 0) return run_league_key(argv[i + 1], tool_in(), tool_out());
    if (std::strcmp(argv[i], "--league-reset") == 0) return run_league_reset(argv[i + 1], tool_out());
    if (std::strcmp(argv[i], "--bulletin") == 0) return run_bulletin(argc, argv);
  }
  if (tool_requested(argc, argv)) return run_tool(argc, argv);
  init(argc, argv);
  main_menu();
}
