// Player records from any bytes: decoding never reads past its input or its
// arrays, and what decodes re-encodes to a record that decodes the same.
#include <cstdint>
#include <cstring>
#include <string>

#include "records/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tUserRecord r;
  if (!decode_record(bytes, r)) return 0;
  if (std::strlen(r.realname) > 35 || std::strlen(r.sysopname) > 35 || std::strlen(r.bbsname) > 35)
    __builtin_trap();
  std::string again = encode_record(r);
  tUserRecord r2;
  if (!decode_record(again, r2) || encode_record(r2) != again) __builtin_trap();
  return 0;
}
