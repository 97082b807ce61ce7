// cpu.dat's catalog reader on any bytes: the count is a row the store can
// sell up to, and every computer's name stays within its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "world/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset_catalogs();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int16_t n = load_cpu_catalog(bytes);
  if (n < 0 || n > 19 || n >= CPU_ROWS) std::abort();
  for (int row = 0; row < CPU_ROWS; ++row) {
    const cputype& c = computer_at(row);
    if (std::memchr(c.cpuname, '\0', sizeof c.cpuname) == nullptr) std::abort();
    if (std::strchr(c.cpuname, '\n')) std::abort();
    if (c.cost < 0) std::abort();
  }
  // A file of at least one line replaces the first row's name.
  if (size > 0 && bytes.front() != '\n' && bytes.front() != '\r' && bytes.front() != '\0' &&
      computer_at(0).cpuname[0] != bytes.front())
    std::abort();
  return 0;
}
