// Who the program is: its name, version and copyright in the kit's control
// record, the log file it writes, and the game release it plays. The game
// and the sysop's command-line tools both start with it; nothing here fails.
#pragma once

#include <string>

// The release of the game that the title banner names.
inline constexpr const char* kRelease = "08232000";

// The program's name, version, copyright and log file in the kit's control
// record (the before-exit hook is the game's own business, not set here).
void program_names();

// What `torval --version` prints: what the program is, its version and the
// release of the game it plays (the one the title banner names).
std::string version_text();
