// text.dat from any bytes: every lookup and the display path end and stay
// within their buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/od.h"
#include "door/scripted_connection.h"
#include "text/text.h"

namespace {
bool in_temp_folder = [] {
  char tmpl[] = "/tmp/torval-fuzz-XXXXXX";
  return mkdtemp(tmpl) && chdir(tmpl) == 0;
}();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!in_temp_folder) return 0;
  static bool attached = false;
  if (!attached) {
    od_attach(std::make_unique<ScriptedConnection>(""));
    attached = true;
  }
  std::FILE* f = std::fopen("text.dat", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  text("0050");
  char buf[161] = "";
  gettext("0895", buf);
  if (buf[160] != '\0') __builtin_trap();
  od_flush();
  return 0;
}
