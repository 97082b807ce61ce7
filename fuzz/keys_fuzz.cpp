// Key input outside telnet on any bytes: the caller's stream through a
// pipe (stdio) and through a raw socket gives the same keys as the same
// bytes in one-byte reads; Enter always comes as one '\r', never LF; and
// line input holds only characters of its range, never more than asked.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "door/connection.h"
#include "door/fd_connection.h"
#include "door/od.h"

namespace {

struct Ended {};
[[noreturn]] void end_visit(int) { throw Ended{}; }

// `step` bytes of the stream at each read, then the line drops.
class Trickle : public Connection {
 public:
  Trickle(std::string_view bytes, size_t step) : bytes_(bytes), step_(step) {}
  bool send(std::string_view) override { return true; }
  Status receive(std::string& out, int) override {
    if (bytes_.empty()) return Status::closed;
    size_t n = std::min(step_, bytes_.size());
    out.append(bytes_.substr(0, n));
    bytes_.remove_prefix(n);
    return Status::data;
  }

 private:
  std::string_view bytes_;
  size_t step_;
};

void fresh_kit() {
  od_reset_for_tests();
  od_set_exit_function(end_visit);
  // The kit logs the dropped line; nothing of it needs keeping here.
  std::snprintf(od_control.od_logfile_name, sizeof od_control.od_logfile_name, "/dev/null");
  od_control.no_delay = true;
}

std::string all_keys(std::unique_ptr<Connection> conn) {
  fresh_kit();
  od_attach(std::move(conn));
  std::string keys;
  try {
    for (;;) keys += od_get_key(true);
  } catch (const Ended&) {
  }
  return keys;
}

// The stream written into `w` (closed after) and read from `r`.
bool feed(int w, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(w, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ::close(w) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the reads' size and line input's range and length.
  size_t step = 1 + data[0] % 5;
  unsigned char lo = data[0] & 0x80 ? '0' : 32, hi = data[0] & 0x80 ? '9' : 127;
  int max_len = 1 + data[0] % 35;
  // A pipe holds 64 kB: beyond that a write before any read would wait.
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), std::min<size_t>(size - 1, 60000));

  std::string one_by_one = all_keys(std::make_unique<Trickle>(bytes, 1));
  if (one_by_one.find('\n') != std::string::npos) std::abort();
  if (all_keys(std::make_unique<Trickle>(bytes, step)) != one_by_one) std::abort();

  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return 0;
  int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (!feed(p[1], bytes)) std::abort();
  std::string piped = all_keys(std::make_unique<StdioConnection>(p[0], out, false));
  ::close(p[0]);
  if (piped != one_by_one) std::abort();

  int s[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) != 0) {
    ::close(out);
    return 0;
  }
  if (!feed(s[1], bytes)) std::abort();
  std::string socketed = all_keys(std::make_unique<SocketConnection>(s[0], SocketProtocol::raw));
  ::close(s[0]);
  if (socketed != one_by_one) std::abort();
  ::close(out);

  fresh_kit();
  od_attach(std::make_unique<Trickle>(bytes, step));
  try {
    for (;;) {
      char buf[64];
      std::memset(buf, 'x', sizeof buf);
      od_input_str(buf, max_len, lo, hi);
      size_t len = std::strlen(buf);
      if (len > static_cast<size_t>(max_len)) std::abort();
      for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(buf[i]) < lo || static_cast<unsigned char>(buf[i]) > hi) std::abort();
    }
  } catch (const Ended&) {
  }
  od_reset_for_tests();
  return 0;
}
