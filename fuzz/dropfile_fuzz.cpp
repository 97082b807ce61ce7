// Every drop-file reader on the same bytes: none may crash, and what one
// accepts must be a caller the kit can use.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/dropfile.h"

namespace {
void check(const DropResult& r) {
  if (r.info.has_value() == !r.error.empty()) std::abort();  // exactly one of the two
  if (!r.info) return;
  const DropInfo& d = *r.info;
  if (d.user_name.empty() || d.user_name.size() > 35) std::abort();
  if (d.minutes_left < 1) std::abort();
  if (d.node < 0 || d.rows < 0 || d.cols < 0 || d.bbs_name.size() > 40) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(parse_door32_sys(bytes, "DOOR32.SYS"));
  check(parse_door_sys(bytes, "DOOR.SYS"));
  check(parse_dorinfo_def(bytes, "DORINFO1.DEF"));
  check(parse_chain_txt(bytes, "CHAIN.TXT"));
  return 0;
}
