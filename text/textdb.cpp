// text.dat: keyed lines read afresh at every call, in the pieces of at most
// 160 characters that a 161-byte line buffer takes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/charset.h"
#include "text/builtin_texts.h"
#include "world/datafile.h"
#include "text/text.h"

const char* TEXT_FILE = "text.dat";

namespace {

constexpr size_t kPiece = 160;  // characters of one read, line end included

// The file as the text-mode read sees it: Ctrl-Z ends it (DOS editors put
// one at the end, and the byte must never reach the caller), and CR LF
// becomes one line feed. This runs for every text shown, so it is one open
// and one read into storage nobody clears first.
class TextFile {
 public:
  bool load() {
    int fd = ::open(TEXT_FILE, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    size_t cap = (::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0) + 1;
    std::unique_ptr<char[]> buf(new char[cap]);
    size_t got = 0;
    for (;;) {
      if (got == cap) {  // the file grew while we read it
        std::unique_ptr<char[]> bigger(new char[cap * 2]);
        std::memcpy(bigger.get(), buf.get(), got);
        buf.swap(bigger);
        cap *= 2;
      }
      ssize_t n = ::read(fd, buf.get() + got, cap - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    got = before_ctrl_z(std::string_view(buf.get(), got)).size();
    raw_ = std::move(buf);
    view_ = std::string_view(raw_.get(), got);
    if (view_.find("\r\n") != std::string_view::npos) {
      text_mode_.reserve(got);
      for (size_t i = 0; i < got; ++i)
        if (!(view_[i] == '\r' && i + 1 < got && view_[i + 1] == '\n')) text_mode_ += view_[i];
      view_ = text_mode_;
    }
    // A text.dat saved by a UTF-8 editor shows what its CP437 twin shows.
    if (is_utf8_text(view_)) {
      converted_ = utf8_to_cp437(view_);
      view_ = converted_;
    }
    return true;
  }
  std::string_view bytes() const { return view_; }

 private:
  std::unique_ptr<char[]> raw_;
  std::string text_mode_;
  std::string converted_;
  std::string_view view_;
};

// strncasecmp of the C locale, inline: the key test runs on every piece of
// the file for every text shown.
bool same_key(const char* piece, const char* key, size_t k) {
  for (size_t i = 0; i < k; ++i) {
    unsigned char a = static_cast<unsigned char>(piece[i]), b = static_cast<unsigned char>(key[i]);
    if (a == b) continue;
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Walks the pieces the way fgets with a 161-byte buffer reads them; a piece
// is copied out only when asked for.
class TextPieces {
 public:
  explicit TextPieces(std::string_view data) : data_(data) {}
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
  bool starts_with_key(const char* lnum, size_t k) const {
    return k <= len_ && same_key(data_.data() + start_, lnum, k);
  }
  void copy(char* piece) const {
    std::memcpy(piece, data_.data() + start_, len_);
    piece[len_] = '\0';
  }

 private:
  std::string_view data_;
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
  TextFile file;
  if (!file.load()) {
    open_failed();
    return;
  }
  TextPieces reader(file.bytes());
  char ttxt[kPiece + 1];
  size_t k = std::strlen(lnum);
  bool found = false;
  while (reader.next()) {
    if (!reader.starts_with_key(lnum, k)) continue;
    found = true;
    reader.copy(ttxt);
    strip_key(ttxt);
    show_line(ttxt);
  }
  // A text.dat from before the door added a key still gets its screen.
  if (!found)
    for (const BuiltinText& row : builtin_text(lnum)) show_line(row.text);
}

void gettext(const char* lnum, char* outtext) {
  TextFile file;
  if (!file.load()) {
    open_failed();
    return;
  }
  // A key that no line carries, and that is none of the door's own, leaves
  // the caller's buffer as it was, so a caller's default (the list's fill
  // character) holds.
  TextPieces reader(file.bytes());
  size_t k = std::strlen(lnum);
  while (reader.next()) {
    if (reader.starts_with_key(lnum, k)) {
      reader.copy(outtext);
      strip_key(outtext);
      return;
    }
  }
  std::span<const BuiltinText> rows = builtin_text(lnum);
  if (!rows.empty()) std::strcpy(outtext, rows.front().text);
}
