// Parsing of the event data files (see datafile.h).
#include "world/datafile.h"

#include "door/charset.h"
#include "door/fileio.h"

// Cuts the bytes into pieces for the counters and look-ups below, each of which walks its own
// reader from the start. Pieces are views into the caller's bytes, which must outlive them. At the
// end it returns false and leaves `piece` and `ended` as they were.
bool PieceReader::next(std::string_view& piece, bool* ended) {
  if (pos_ >= bytes_.size()) return false;
  if (ended) *ended = false;
  size_t start = pos_;
  size_t n = 0;
  // The limit is tested before the line end: with a limit of 80, a line of exactly 80 characters
  // gives that piece with `ended` false, then an empty piece with `ended` true.
  while (n < max_ && pos_ < bytes_.size()) {
    char c = bytes_[pos_];
    // A CR without an LF right after it is ordinary text.
    size_t end_len = c == '\n' ? 1 : (c == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ? 2 : 0;
    if (end_len) {
      piece = bytes_.substr(start, n);
      pos_ += end_len;
      if (ended) *ended = true;
      return true;
    }
    ++pos_;
    ++n;
  }
  piece = bytes_.substr(start, n);
  return true;
}

// Any piece may be a mark, also one from the middle of a line longer than the limit.
bool is_record_mark(std::string_view piece) { return piece.substr(0, 3) == "!@#"; }

int16_t parse_number(std::string_view line) {
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < line.size() && blank(line[i])) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  // Unsigned, so that too many digits wrap modulo 65536: "70000" gives 4464, "40000" gives -25536.
  uint16_t v = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    v = static_cast<uint16_t>(v * 10u + static_cast<unsigned>(line[i] - '0'));
  if (negative) v = static_cast<uint16_t>(0u - v);
  return static_cast<int16_t>(v);
}

int16_t count_record_marks(std::string_view bytes) {
  PieceReader r(bytes, RECORD_PIECE);
  std::string_view piece;
  int16_t count = 0;
  while (r.next(piece))
    if (is_record_mark(piece) && count < INT16_MAX) ++count;
  return count;
}

std::optional<EventRecord> find_record(std::string_view bytes, int n) {
  if (n < 1) return std::nullopt;
  PieceReader r(bytes, RECORD_PIECE);
  std::string_view piece;
  int marks = 0;
  // `marks < n` is tested first, so the reader stops just behind the n-th mark and the loop below
  // goes on from there.
  while (marks < n && r.next(piece))
    if (is_record_mark(piece)) ++marks;
  if (marks < n) return std::nullopt;

  EventRecord rec;
  int numbers = 0;
  bool ended = false;
  while (r.next(piece, &ended)) {
    if (is_record_mark(piece)) break;
    // An empty or non-numeric piece still takes up its number's place, as 0.
    if (numbers == 0) {
      rec.first = parse_number(piece);
      ++numbers;
    } else if (numbers == 1) {
      rec.second = parse_number(piece);
      ++numbers;
    } else {
      rec.lines.emplace_back(piece);
      rec.line_ended.push_back(ended);
    }
  }
  return rec;
}

int16_t count_pieces(std::string_view bytes, size_t max_piece) {
  PieceReader r(bytes, max_piece);
  std::string_view piece;
  int16_t count = 0;
  while (r.next(piece) && count < INT16_MAX) ++count;
  return count;
}

std::optional<std::string> virus_name(std::string_view bytes, int k) {
  PieceReader r(bytes, VIRUS_PIECE);
  std::string_view piece;
  std::optional<std::string> name;
  // Each piece replaces the one before, which leaves the last one when the list ends early; a
  // negative `k` reads nothing.
  for (int i = 0; i <= k && r.next(piece); ++i) name = std::string(piece);
  return name;
}

std::string_view before_ctrl_z(std::string_view bytes) { return bytes.substr(0, bytes.find('\x1a')); }

std::optional<std::string> load_file(const char* name) {
  // Plain reads: a visit loads every data file. A read that fails part way
  // (a folder of that name) keeps what it had.
  std::string bytes;
  if (!read_whole_file(name, bytes)) return std::nullopt;
  return bytes;
}

std::optional<std::string> load_text_file(const char* name) {
  std::optional<std::string> bytes = load_file(name);
  // Cutting before the conversion cannot split a UTF-8 character: its multi-byte sequences hold no
  // byte below 0x80.
  if (bytes) *bytes = file_to_cp437(before_ctrl_z(*bytes));
  return bytes;
}
