// Display files (the main menu's screens, the guide): a name without an
// extension means its .ans form for a caller who gets CP437 art and its .asc
// form otherwise, in either letter case. A file none of whose forms can be
// read gives nothing; the caller is then shown nothing.
#pragma once

#include <optional>
#include <string>

// The bytes of the display file `name` as they go to the caller: up to the
// DOS end-of-file mark (which also hides a SAUCE record), every bare LF
// given its CR. `ansi_art`: the caller's terminal takes ANSI and CP437.
std::optional<std::string> load_display_file(const std::string& name, bool ansi_art);
