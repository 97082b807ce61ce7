// text.dat: keyed lines read afresh at every call, in the pieces of at most
// 160 characters that a 161-byte line buffer takes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "door/charset.h"
#include "text/builtin_texts.h"
#include "world/datafile.h"
#include "text/text.h"

const char* TEXT_FILE = "text.dat";

namespace {

constexpr size_t kPiece = 160;  // characters of one read, line end included

// The descriptor of the text.dat last read, kept while the name still leads
// to the same file: each call still reads the whole file afresh, but asks
// only whether the name was given to another file (a sysop's editor that
// saves through a rename) instead of opening and closing it again. While
// the old file is held open its inode cannot be reused, so an equal device
// and inode are the same file.
//
// What the bytes are like is kept beside it while its size, mtime and ctime
// also hold (ctime moves with every write, and no tool sets it back): where
// a Ctrl-Z ends the file, whether any line ends in CR LF, whether it is
// UTF-8. Each is a walk over every byte that every text shown would make;
// only the verdicts are kept, never the bytes, which are read anew.
struct HeldText {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  struct timespec mtime {};
  struct timespec ctime {};
  bool known = false;   // the verdicts below hold for this size and times
  size_t end = 0;       // the bytes before the first Ctrl-Z
  bool crlf = false;
  bool utf8 = false;
};
HeldText held_text;

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

HeldText* text_descriptor() {
  HeldText& h = held_text;
  struct stat st {};
  if (::stat(TEXT_FILE, &st) != 0) return nullptr;
  if (h.fd < 0 || st.st_dev != h.dev || st.st_ino != h.ino) {
    if (h.fd >= 0) ::close(h.fd);
    h.fd = ::open(TEXT_FILE, O_RDONLY | O_CLOEXEC);
    if (h.fd < 0) return nullptr;
    if (::fstat(h.fd, &st) != 0) st = {};  // the file opened, if it moved meanwhile
    h.dev = st.st_dev;
    h.ino = st.st_ino;
    h.known = false;
  }
  if (st.st_size != h.size || !same_time(st.st_mtim, h.mtime) || !same_time(st.st_ctim, h.ctime)) h.known = false;
  h.size = st.st_size;
  h.mtime = st.st_mtim;
  h.ctime = st.st_ctim;
  return &h;
}

// The file as the text-mode read sees it: Ctrl-Z ends it (DOS editors put
// one at the end, and the byte must never reach the caller), and CR LF
// becomes one line feed. This runs for every text shown, so it is one read
// into the caller's buffer, which nobody clears first: a text.dat of up to
// its size is read there (a larger one in the heap), and a read that leaves
// it part empty has met the file's end (a regular file reads short only
// there), so no size is asked for and no second read looks for the end.
class TextFile {
 public:
  // The buffer a call of text() reads into, on its stack: the same pages
  // serve every call, where a fresh 64 kB from the heap each time touched
  // new ones (30 page faults a visit). The call's frame, and with it what
  // was read, is gone when the call returns.
  static constexpr size_t kFirstRead = 64 * 1024;
  using Buffer = char[kFirstRead];

  explicit TextFile(Buffer& first) : first_(first) {}

  bool load() {
    HeldText* held = text_descriptor();
    if (!held) return false;
    int fd = held->fd;
    char* buf = first_;
    size_t cap = kFirstRead;
    size_t got = 0;
    for (;;) {
      if (got == cap) {  // a larger file, or it grew while we read it
        std::unique_ptr<char[]> bigger(new char[cap * 2]);
        std::memcpy(bigger.get(), buf, got);
        big_.swap(bigger);
        buf = big_.get();
        cap *= 2;
      }
      ssize_t n = ::pread(fd, buf + got, cap - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      if (got < cap) break;
    }
    std::string_view read(buf, got);
    // The verdicts are made afresh when the file moved, and kept only for
    // bytes as many as the file's size said: a read that met a change
    // half-way is judged on its own.
    const bool judge = !held->known || static_cast<off_t>(got) != held->size;
    HeldText verdict = *held;
    if (judge) {
      verdict.end = before_ctrl_z(read).size();
      verdict.crlf = read.substr(0, verdict.end).find("\r\n") != std::string_view::npos;
      verdict.utf8 = false;  // judged below, on the text-mode bytes
    }
    view_ = read.substr(0, std::min(verdict.end, got));
    if (verdict.crlf) {
      text_mode_.reserve(view_.size());
      for (size_t i = 0; i < view_.size(); ++i)
        if (!(view_[i] == '\r' && i + 1 < view_.size() && view_[i + 1] == '\n')) text_mode_ += view_[i];
      view_ = text_mode_;
    }
    if (judge) {
      verdict.utf8 = is_utf8_text(view_);
      if (static_cast<off_t>(got) == held->size) {
        held->end = verdict.end;
        held->crlf = verdict.crlf;
        held->utf8 = verdict.utf8;
        held->known = true;
      }
    }
    // A text.dat saved by a UTF-8 editor shows what its CP437 twin shows.
    if (verdict.utf8) {
      converted_ = utf8_to_cp437(view_);
      view_ = converted_;
    }
    return true;
  }
  std::string_view bytes() const { return view_; }

 private:
  char* first_;
  std::unique_ptr<char[]> big_;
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

// The line feeds of 64 bytes, one bit each.
inline uint64_t line_feeds(const char* p) {
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  auto part = [&](int i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
  };
  return part(0) | part(1) << 16 | part(2) << 32 | part(3) << 48;
#else
  uint64_t m = 0;
  for (int i = 0; i < 64; ++i)
    if (p[i] == '\n') m |= uint64_t{1} << i;
  return m;
#endif
}

// Calls `found(start, length)` for each piece that begins with the key, in
// the file's order, the pieces cut the way fgets with a 161-byte buffer cuts
// them: a line, line feed included, in pieces of at most 160 characters.
// Stops when `found` returns false. Every text shown walks every line of
// text.dat, so the line feeds are found 64 bytes at a time rather than with
// a search call for each short line.
template <typename Found>
void key_pieces(std::string_view data, const char* key, size_t k, Found found) {
  const char* p = data.data();
  const size_t n = data.size();
  // A piece's first four bytes decide for nearly every piece: compared as
  // one word, each byte `| 0x20` (which folds a letter's case, and lets a
  // few other bytes through to the whole test).
  const size_t head = std::min<size_t>(k, 4);
  const uint32_t head_mask = head == 4 ? ~0u : (1u << (8 * head)) - 1;
  uint32_t head_key = 0;
  std::memcpy(&head_key, key, head);
  head_key = (head_key | 0x20202020u) & head_mask;
  auto surely_not = [p, n, head_key, head_mask](size_t at) {
    if (at + 4 > n) return false;
    uint32_t w;
    std::memcpy(&w, p + at, 4);
    return ((w | 0x20202020u) & head_mask) != head_key;
  };
  auto candidate = [p, key, k](size_t at, size_t piece) { return k <= piece && same_key(p + at, key, k); };
  // False when `found` said stop.
  auto line = [&](size_t start, size_t len) {
    if (len <= kPiece) [[likely]]
      return !candidate(start, len) || found(start, len);
    for (size_t at = start; at < start + len; at += kPiece) {
      size_t piece = std::min(kPiece, start + len - at);
      if (candidate(at, piece) && !found(at, piece)) return false;
    }
    return true;
  };
  size_t start = 0, base = 0;
  for (; base + 64 <= n; base += 64) {
    uint64_t m = line_feeds(p + base);
    while (m) {
      size_t end = base + static_cast<size_t>(__builtin_ctzll(m)) + 1;
      m &= m - 1;
      size_t len = end - start;
      // The common case, in line: a short line that does not begin with the key.
      if (len <= kPiece && surely_not(start)) {
        start = end;
        continue;
      }
      if (!line(start, len)) return;
      start = end;
    }
  }
  for (size_t i = base; i < n; ++i)
    if (p[i] == '\n') {
      if (!line(start, i + 1 - start)) return;
      start = i + 1;
    }
  if (start < n) line(start, n - start);
}

// One piece out of the file, as a string.
void copy_piece(std::string_view data, size_t at, size_t len, char* piece) {
  std::memcpy(piece, data.data() + at, len);
  piece[len] = '\0';
}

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
  TextFile::Buffer buf;
  TextFile file(buf);
  if (!file.load()) {
    open_failed();
    return;
  }
  char ttxt[kPiece + 1];
  bool found = false;
  key_pieces(file.bytes(), lnum, std::strlen(lnum), [&](size_t at, size_t len) {
    found = true;
    copy_piece(file.bytes(), at, len, ttxt);
    strip_key(ttxt);
    show_line(ttxt);
    return true;
  });
  // A text.dat from before the door added a key still gets its screen.
  if (!found)
    for (const BuiltinText& row : builtin_text(lnum)) show_line(row.text);
}

void gettext(const char* lnum, char* outtext) {
  TextFile::Buffer buf;
  TextFile file(buf);
  if (!file.load()) {
    open_failed();
    return;
  }
  // A key that no line carries, and that is none of the door's own, leaves
  // the caller's buffer as it was, so a caller's default (the list's fill
  // character) holds.
  bool found = false;
  key_pieces(file.bytes(), lnum, std::strlen(lnum), [&](size_t at, size_t len) {
    found = true;
    copy_piece(file.bytes(), at, len, outtext);
    strip_key(outtext);
    return false;
  });
  if (found) return;
  std::span<const BuiltinText> rows = builtin_text(lnum);
  if (!rows.empty()) std::strcpy(outtext, rows.front().text);
}
