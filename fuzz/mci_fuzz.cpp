// Substitution codes on any text and any records: the expansion ends,
// stays within its buffer and within 511 characters.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "world/globals.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The first 1028 bytes (when there are that many) are the two records.
  if (bytes.size() >= 2 * RECORD_SIZE) {
    decode_record(std::string_view(bytes).substr(0, RECORD_SIZE), plyr);
    decode_record(std::string_view(bytes).substr(RECORD_SIZE, RECORD_SIZE), othr);
    bytes.erase(0, 2 * RECORD_SIZE);
  }
  if (bytes.size() >= 2) {
    std::memcpy(&inum, bytes.data(), 2);
    bytes.erase(0, 2);
  }
  bytes.resize(std::min<size_t>(bytes.size(), 511));
  bytes.erase(std::find(bytes.begin(), bytes.end(), '\0'), bytes.end());
  const char* out = mci(bytes.c_str());
  if (std::strlen(out) > 511) __builtin_trap();
  return 0;
}
