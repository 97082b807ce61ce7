// Display files: which file a name means for the caller's terminal, and its
// bytes as they go out.
#include "door/dispfile.h"

#include <vector>

#include "door/charset.h"
#include "door/fileio.h"

namespace {

// Display files come from DOS editors and from Unix ones: end at the DOS
// end-of-file mark (which also hides a SAUCE record) and give every bare LF
// its CR.
std::string display_bytes(const std::string& file) {
  // Art drawn in a UTF-8 editor goes out as the CP437 the kit sends.
  std::string raw = file_to_cp437(std::string_view(file).substr(0, file.find('\x1a')));
  std::string out;
  out.reserve(raw.size() + raw.size() / 16);
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\n' && (i == 0 || raw[i - 1] != '\r')) out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> load_display_file(const std::string& name, bool ansi_art) {
  std::string base(name);
  std::vector<std::string> tries;
  size_t slash = base.find_last_of('/');
  bool has_ext = base.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
  if (has_ext) {
    tries.push_back(base);
  } else {
    // CP437 art made 7-bit turns into rows of '#': an ASCII caller gets the
    // .asc drawn for plain characters, even on an ANSI terminal.
    if (ansi_art) {
      tries.push_back(base + ".ans");
      tries.push_back(base + ".ANS");
    }
    tries.push_back(base + ".asc");
    tries.push_back(base + ".ASC");
  }
  std::string raw;
  for (const std::string& path : tries)
    if (read_whole_file(path.c_str(), raw)) return display_bytes(raw);
  return std::nullopt;
}
