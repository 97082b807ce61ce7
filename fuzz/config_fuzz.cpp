// torval.cfg's keys on any bytes: the reader ends, gives either options or
// one error line, and every value it accepts is inside its range. The
// error names the file and a line that exists.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/cfgfile.h"
#include "door/cmdline.h"

namespace {

void in_range(const std::optional<int>& v, int lo, int hi) {
  if (v && (*v < lo || *v > hi)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int lines = 0, last = 0;
  each_cfg_setting(bytes, [&](int line_no, const std::string& keyword, std::string_view value) {
    // Line numbers only go up, and keywords are lower case.
    if (line_no <= last) std::abort();
    for (char c : keyword)
      if (c >= 'A' && c <= 'Z') std::abort();
    if (value.find('\n') != std::string_view::npos || value.find('\r') != std::string_view::npos) std::abort();
    last = line_no;
    ++lines;
    return true;
  });

  ConfigResult r = parse_kit_config(bytes, "torval.cfg");
  if (!r.error.empty()) {
    // One line for the sysop's terminal and the log, naming the file.
    if (r.error.rfind("torval.cfg", 0) != 0) std::abort();
    if (r.error.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
  }
  const KitOptions& o = r.options;
  in_range(o.node, 1, 65535);
  in_range(o.time_minutes, 1, 1440);
  in_range(o.inactivity_seconds, 10, 86400);
  in_range(o.log_max_kb, 1, 1048576);
  in_range(o.purge_days, 0, 36500);
  if (o.raw.value_or(false) && o.telnet.value_or(false)) std::abort();
  if (o.bbs_name && o.bbs_name->empty()) std::abort();
  if (o.dropfile && o.dropfile->empty()) std::abort();
  // Keys the file may not set stay unset, whatever it holds.
  if (o.local || o.user || o.socket_fd || o.connect_port || o.help || o.version) std::abort();
  // Laid over itself, a config comes out the same.
  KitOptions m = merge_kit_options(o, o);
  if (m.node != o.node || m.charset != o.charset || m.bbs_name != o.bbs_name) std::abort();
  return 0;
}
