// text.dat: keyed lines read afresh at every call, in the pieces of at most
// 160 characters that a 161-byte line buffer takes.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "text/text.h"

const char* TEXT_FILE = "text.dat";

namespace {

constexpr size_t kPiece = 160;  // characters of one read, line end included

// The file as the text-mode read sees it: CR LF becomes one line feed.
bool load_text_file(std::string& out) {
  std::FILE* f = std::fopen(TEXT_FILE, "rb");
  if (!f) return false;
  out.clear();
  char buf[65536];
  size_t n;
  bool pending_cr = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (pending_cr) {
        pending_cr = false;
        if (c != '\n') out += '\r';
      }
      if (c == '\r') {
        pending_cr = true;
        continue;
      }
      out += c;
    }
  }
  if (pending_cr) out += '\r';
  std::fclose(f);
  return true;
}

// Hands out the pieces the way fgets with a 161-byte buffer does.
class PieceReader {
 public:
  explicit PieceReader(const std::string& data) : data_(data) {}
  bool next(char* piece) {
    if (pos_ >= data_.size()) return false;
    size_t end = data_.find('\n', pos_);
    size_t len = (end == std::string::npos ? data_.size() : end + 1) - pos_;
    if (len > kPiece) len = kPiece;
    std::memcpy(piece, data_.data() + pos_, len);
    piece[len] = '\0';
    pos_ += len;
    return true;
  }

 private:
  const std::string& data_;
  size_t pos_ = 0;
};

bool has_key(const char* piece, const char* lnum) { return strncasecmp(piece, lnum, std::strlen(lnum)) == 0; }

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
  while (reader.next(ttxt)) {
    if (!has_key(ttxt, lnum)) continue;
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
  PieceReader reader(data);
  while (reader.next(outtext)) {
    if (has_key(outtext, lnum)) {
      strip_key(outtext);
      return;
    }
  }
}
