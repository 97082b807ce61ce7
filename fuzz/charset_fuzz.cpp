// A file's bytes as UTF-8 or CP437: the test never fails, a UTF-8 file never
// grows in CP437, every character turned '?' is reported with a line that
// exists, and any CP437 text sent as UTF-8 reads back byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<Utf8Lost> lost;
  std::string cp437 = utf8_to_cp437(bytes, &lost);
  if (cp437.size() > bytes.size()) std::abort();
  int lines = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  for (const Utf8Lost& l : lost)
    if (l.line < 1 || l.line > lines) std::abort();
  if (static_cast<size_t>(std::count(cp437.begin(), cp437.end(), '?')) < lost.size()) std::abort();
  if (utf8_to_cp437(cp437_to_utf8(bytes)) != bytes) std::abort();
  std::string read = file_to_cp437(bytes);
  if (!is_utf8_text(bytes) && read != bytes) std::abort();
  return 0;
}
