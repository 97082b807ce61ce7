// The program's identity in the kit's control record, and --version's text.
#include "world/identity.h"

#include <cstdio>

#include "door/od.h"

namespace {

constexpr const char* kCopyright = "Copyright (c) 2026 The Torval III developers";
// Read by both program_names() and version_text(), so the control record and --version give the
// same name.
constexpr const char* kProgName = "Torval III";
constexpr const char* kProgVersion = "Version 3.10df";

}  // namespace

void program_names() {
  // Each copy is bounded by its own field's size, so a text too long for it is cut and still ends
  // in a null.
  std::snprintf(od_control.od_prog_name, sizeof od_control.od_prog_name, "%s", kProgName);
  std::snprintf(od_control.od_prog_version, sizeof od_control.od_prog_version, "%s", kProgVersion);
  std::snprintf(od_control.od_prog_copyright, sizeof od_control.od_prog_copyright, "%s", kCopyright);
  std::snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "torval.log");
}

std::string version_text() {
  // The std::string around the first operand makes each + a concatenation; two plain char pointers
  // cannot be added.
  return std::string(kProgName) + ", The Virtual BBS Simulation Game: a door for BBSes on Linux\n" + kProgVersion +
         " of the door, playing game release " + kRelease + "\n";
}
