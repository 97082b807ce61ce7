// The event data files: record files (msgsa.dat, msgsv.dat, msgsr.dat) and
// the virus list (virus.dat). Parsing works on the file's bytes, so tests
// and fuzzers need no disk; only load_file touches one.
//
// A record file is read in pieces the way a fixed line buffer reads it: a
// line with its line end (LF, or CR LF counted as one), or the first
// `max_piece` characters of a longer line, the rest coming as the next
// pieces. A piece that starts "!@#" is a record mark; the two pieces after
// it hold the record's numbers, and the pieces up to the next mark or the
// end of the file are its text.
//
// A file that cannot be opened gives nothing (no records); a malformed
// record gives 0 for its numbers and what text it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Pieces of at most this many characters, line end included.
constexpr size_t RECORD_PIECE = 80;
constexpr size_t VIRUS_PIECE = 60;

// Walks `bytes` piece by piece; each piece comes without its line end.
class PieceReader {
 public:
  PieceReader(std::string_view bytes, size_t max_piece) : bytes_(bytes), max_(max_piece) {}
  // The next piece, or false at the end of the bytes. `ended` tells
  // whether the piece came with its line end (a last line without one, and
  // every piece of a long line but the last, have none).
  bool next(std::string_view& piece, bool* ended = nullptr);

 private:
  std::string_view bytes_;
  size_t max_;
  size_t pos_ = 0;
};

struct EventRecord {
  int16_t first = 0;   // the first number line (0 when missing)
  int16_t second = 0;  // the second number line (0 when missing)
  std::vector<std::string> lines;  // the text, without line ends
  std::vector<bool> line_ended;    // per text line: whether it had its line end
};

bool is_record_mark(std::string_view piece);
// A number read like the C library's atoi on a 16-bit int: leading blanks,
// an optional sign, digits up to the first other character; 0 without
// digits. Large values wrap as the 16-bit arithmetic does.
int16_t parse_number(std::string_view line);
// The record marks in `bytes` (the loaders' count), at most 32767.
int16_t count_record_marks(std::string_view bytes);
// Record `n` (from 1), or nothing when the bytes hold no n-th mark. A mark
// always opens a new record, also where a number line was expected.
std::optional<EventRecord> find_record(std::string_view bytes, int n);
// Pieces of at most `max_piece` characters (the virus list's line count),
// at most 32767.
int16_t count_pieces(std::string_view bytes, size_t max_piece);
// Line `k` (from 0) of the virus list read in VIRUS_PIECE pieces; the last
// line when the list is shorter; nothing when it holds no line at all.
std::optional<std::string> virus_name(std::string_view bytes, int k);

// The whole file `name` in the current folder, every byte (torval.cfg's
// check); nothing when it cannot be opened.
std::optional<std::string> load_file(const char* name);
// What a DOS text-mode read of `bytes` sees: everything before the first
// Ctrl-Z (DOS editors end files with one; the byte is never data).
std::string_view before_ctrl_z(std::string_view bytes);
// The file `name` in the current folder read as text, up to its first
// Ctrl-Z: the one reader of text.dat's checks, the event files, virus.dat,
// cpu.dat and apd.dat. A file saved as UTF-8 comes in CP437 (file_to_cp437).
// Nothing when it cannot be opened.
std::optional<std::string> load_text_file(const char* name);
