// The kit's command line on any arguments: the bytes, cut at each NUL,
// are argv. The parser ends, leaves argv as it was, and gives options
// inside their ranges or one error line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/cmdline.h"

namespace {

void in_range(const std::optional<int>& v, long long lo, long long hi) {
  if (v && (*v < lo || *v > hi)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"torval"};
  std::string cur;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (!cur.empty()) args.push_back(cur);
  std::vector<std::string> before = args;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  CmdLineResult r = parse_kit_options(static_cast<int>(args.size()), argv.data());
  if (args != before) std::abort();
  if (!r.error.empty()) {
    if (r.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const KitOptions& o = r.options;
  // Nothing that was no option is lost, and nothing is invented.
  if (r.free_args.size() >= args.size()) std::abort();
  in_range(o.node, 1, 65535);
  in_range(o.time_minutes, 1, 1440);
  in_range(o.inactivity_seconds, 10, 86400);
  in_range(o.log_max_kb, 1, 1048576);
  in_range(o.purge_days, 0, 36500);
  in_range(o.connect_port, 1, 65535);
  in_range(o.socket_fd, 0, INT32_MAX);
  if (o.connect_port && (!o.connect_host || o.connect_host->empty())) std::abort();
  if (o.raw.value_or(false) && o.telnet.value_or(false)) std::abort();
  if (o.user && o.user->empty()) std::abort();
  // The command line laid over nothing is itself.
  KitOptions m = merge_kit_options(KitOptions{}, o);
  if (m.node != o.node || m.user != o.user || m.connect_port != o.connect_port || m.charset != o.charset)
    std::abort();
  return 0;
}
