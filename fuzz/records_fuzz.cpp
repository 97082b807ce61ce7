// Fuzzes the event data files' parser: any bytes must count, find and read
// records and virus names without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "world/datafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int16_t marks = count_record_marks(bytes);
  // The first, the last and one past the last record, and one picked by the input.
  int picks[] = {1, marks, marks + 1, size ? data[0] : 0};
  for (int n : picks) {
    auto rec = find_record(bytes, n);
    if (n >= 1 && n <= marks && !rec) __builtin_trap();
    if (rec) {
      // The display reads one line-end flag per text line.
      if (rec->line_ended.size() != rec->lines.size()) __builtin_trap();
      for (const auto& line : rec->lines)
        if (line.size() > RECORD_PIECE) __builtin_trap();
    }
  }
  parse_number(bytes);
  int16_t lines = count_pieces(bytes, RECORD_PIECE);
  if (lines < 0) __builtin_trap();
  auto name = virus_name(bytes, size ? data[size - 1] : 0);
  if (name && name->size() > VIRUS_PIECE) __builtin_trap();
  return 0;
}
