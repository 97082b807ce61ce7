// text.dat: keyed lines read afresh at every call, in the pieces of at most
// 160 characters that a 161-byte line buffer takes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "text/text.h"

const char* TEXT_FILE = "text.dat";

namespace {

constexpr size_t kPiece = 160;  // characters of one read, line end included

// The file as the text-mode read sees it: Ctrl-Z ends it (DOS editors put
// one at the end, and the byte must never reach the caller), and CR LF
// becomes one line feed.
bool load_text_file(std::string& out) {
  std::FILE* f = std::fopen(TEXT_FILE, "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    const void* eof = std::memchr(buf, '\x1a', n);
    out.append(buf, eof ? static_cast<size_t>(static_cast<const char*>(eof) - buf) : n);
    if (eof) break;
  }
  std::fclose(f);
  if (out.find("\r\n") == std::string::npos) return true;
  std::string text_mode;
  text_mode.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text_mode += out[i];
  out.swap(text_mode);
  return true;
}

// Walks the pieces the way fgets with a 161-byte buffer reads them; a piece
// is copied out only when asked for.
class PieceReader {
 public:
  explicit PieceReader(const std::string& data) : data_(data) {}
  bool next() {
    if (pos_ >= data_.size()) return false;
    start_ = pos_;
    const char* p = data_.data() + pos_;
    size_t left = std::min(kPiece, data_.size() - pos_);
    const void* nl = std::memchr(p, '\n', left);
    len_ = nl ? static_cast<size_t>(static_cast<const char*>(nl) - p) + 1 : left;
    pos_ += len_;
    return true;
  }
  bool starts_with_key(const char* lnum) const {
    size_t k = std::strlen(lnum);
    return k <= len_ && strncasecmp(data_.data() + start_, lnum, k) == 0;
  }
  void copy(char* piece) const {
    std::memcpy(piece, data_.data() + start_, len_);
    piece[len_] = '\0';
  }

 private:
  const std::string& data_;
  size_t pos_ = 0, start_ = 0, len_ = 0;
};

// Drops the line end, then the key and its separator. A line too short to
// hold a separator has no text.
void strip_key(char* piece) {
  size_t len = std::strlen(piece);
  if (len > 0 && piece[len - 1] == '\n') piece[--len] = '\0';
  if (len < 5) {
    piece[0] = '\0';
    return;
  }
  std::memmove(piece, piece + 5, len - 5 + 1);
}

void open_failed() {
  nl();
  show_line("Unable to open text.dat");
  nl();
  nl();
}

}  // namespace

void text(const char* lnum) {
  std::string data;
  if (!load_text_file(data)) {
    open_failed();
    return;
  }
  PieceReader reader(data);
  char ttxt[kPiece + 1];
  while (reader.next()) {
    if (!reader.starts_with_key(lnum)) continue;
    reader.copy(ttxt);
    strip_key(ttxt);
    show_line(ttxt);
  }
}

void gettext(const char* lnum, char* outtext) {
  std::string data;
  if (!load_text_file(data)) {
    open_failed();
    return;
  }
  // A key that no line carries leaves the caller's buffer as it was, so a
  // caller's default (the list's fill character) holds.
  PieceReader reader(data);
  while (reader.next()) {
    if (reader.starts_with_key(lnum)) {
      reader.copy(outtext);
      strip_key(outtext);
      return;
    }
  }
}
