// Descriptor connections. Reads and writes go straight to the descriptors;
// the kit buffers output itself and sends it in one piece before each wait.
#include "door/fd_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "door/kit_internal.h"
#include "door/od.h"

namespace {

enum class Ready { input, timeout, gone };

// Waits for input on `fd` or for the kit's signal wake-up. A signal (by
// either path) gives timeout, so the kit looks at what it asked for.
Ready wait_input(int fd, int timeout_ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {od_kit_wake_fd(), POLLIN, 0}};
  nfds_t n = p[1].fd >= 0 ? 2 : 1;
  int r = ::poll(p, n, timeout_ms);
  if (r < 0) return errno == EINTR ? Ready::timeout : Ready::gone;
  if (r == 0) return Ready::timeout;
  if (n == 2 && (p[1].revents & POLLIN)) {
    od_kit_drain_wake();
    return Ready::timeout;
  }
  if (p[0].revents & POLLNVAL) return Ready::gone;
  // POLLHUP and POLLERR still read: what arrived before the hang-up is
  // the caller's last keys, and the read then says end of file.
  return Ready::input;
}

enum class ReadResult { data, nothing, gone };

ReadResult read_some(int fd, std::string& raw) {
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    raw.append(buf, static_cast<size_t>(n));
    return ReadResult::data;
  }
  if (n == 0) return ReadResult::gone;
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::nothing;
  return ReadResult::gone;
}

long long now_ms();

// While output waits for the caller, a timer interrupts the blocked
// write() every kTickMs so that the kit can look at its clock and at the
// signals that came: a caller who stops reading would otherwise hold the
// door in write() for good. The descriptor is the BBS's (and a pipe or
// pty may be shared with it), so it is never made non-blocking under it.
constexpr int kTickMs = 200;

void on_tick(int) {}

class OutputTicks {
 public:
  OutputTicks() {
    // Installed at every arming: the tick's default action would end the
    // process, so it must never fire without this handler.
    struct sigaction sa {};
    sa.sa_handler = on_tick;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: the write must return to be looked at.
    if (::sigaction(SIGALRM, &sa, nullptr) != 0) return;
    itimerval every{{0, kTickMs * 1000}, {0, kTickMs * 1000}};
    armed_ = ::setitimer(ITIMER_REAL, &every, nullptr) == 0;
  }
  ~OutputTicks() {
    if (!armed_) return;
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
  }
  OutputTicks(const OutputTicks&) = delete;
  OutputTicks& operator=(const OutputTicks&) = delete;

 private:
  bool armed_ = false;
};

// Writes everything, or gives up when the line is gone or the kit says
// output must stop waiting (od_kit_output_stop: a hang-up, the time limit,
// inactivity, or no progress for the write time-out). A descriptor the BBS
// left non-blocking is waited on in poll().
bool write_all(int fd, std::string_view bytes) {
  if (bytes.empty()) return true;
  OutputTicks ticks;
  long long progress_ms = now_ms();
  for (bool first = true; !bytes.empty(); first = false) {
    // Asked only once a write has come back without taking everything.
    if (!first && od_kit_output_stop(now_ms() - progress_ms) != 0) return false;
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      progress_ms = now_ms();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p[2] = {{fd, POLLOUT, 0}, {od_kit_wake_fd(), POLLIN, 0}};
      if (::poll(p, p[1].fd >= 0 ? 2 : 1, kTickMs) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Milliseconds left of a wait that started at `start_ms`; -1 stays -1.
int remaining(int timeout_ms, long long waited_ms) {
  if (timeout_ms < 0) return -1;
  long long left = timeout_ms - waited_ms;
  return left > 0 ? static_cast<int>(left) : 0;
}

long long now_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Polls `request` (FIONREAD on a pipe, SIOCOUTQ on a socket or a serial
// terminal: the bytes written but not yet taken by the other end) until it
// reads 0, the descriptor cannot say, or the monotonic time `end_ms`.
void wait_until_taken(int fd, unsigned long request, long long end_ms) {
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, request, &queued) != 0 || queued <= 0) return;
    long long left = end_ms - now_ms();
    if (left <= 0) return;
    ::poll(nullptr, 0, static_cast<int>(std::min(left, 10LL)));
  }
}

// Unix 98 pty slaves (/dev/pts/N) have majors 136 to 143.
bool is_pty_slave(const struct stat& st) {
  unsigned m = major(st.st_rdev);
  return S_ISCHR(st.st_mode) && m >= 136 && m <= 143;
}

// How long the door stays on a pty after its last write. The BBSes that
// stop reading at the door's exit read promptly while it runs: a second is
// many of their reads.
constexpr long long kPtyLingerMs = 1000;

}  // namespace

bool fd_is_open(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

bool fd_is_socket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

StdioConnection::StdioConnection(int in_fd, int out_fd, bool keep_signals) : in_fd_(in_fd), out_fd_(out_fd) {
  if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_) == 0) {
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    // The kit sends CR LF itself; the terminal must not add to it.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    tcflag_t off = ECHO | ICANON | IEXTEN;
    if (!keep_signals) off |= ISIG;
    raw.c_lflag &= ~off;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_set_ = ::tcsetattr(in_fd_, TCSANOW, &raw) == 0;
  }
}

StdioConnection::~StdioConnection() { restore(); }

bool StdioConnection::send(std::string_view bytes) {
  last_send_ms_ = now_ms();
  return write_all(out_fd_, bytes);
}

void StdioConnection::drain(int bound_ms) {
  long long end = now_ms() + bound_ms;
  struct stat st {};
  if (::fstat(out_fd_, &st) != 0) return;
  if (S_ISFIFO(st.st_mode)) return wait_until_taken(out_fd_, FIONREAD, end);
  if (S_ISSOCK(st.st_mode)) return wait_until_taken(out_fd_, SIOCOUTQ, end);
  if (!::isatty(out_fd_)) return;
  if (!is_pty_slave(st)) return wait_until_taken(out_fd_, TIOCOUTQ, end);
  end = std::min(end, last_send_ms_ + kPtyLingerMs);
  for (;;) {
    long long left = end - now_ms();
    if (left <= 0) return;
    // Only a hang-up (the BBS closed its end) or a signal ends this early.
    pollfd p{out_fd_, 0, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r != 0) return;
  }
}

Connection::Status StdioConnection::receive(std::string& out, int timeout_ms) {
  Ready r = wait_input(in_fd_, timeout_ms);
  if (r == Ready::timeout) return Status::timeout;
  if (r == Ready::gone) return Status::closed;
  switch (read_some(in_fd_, out)) {
    case ReadResult::data: return Status::data;
    case ReadResult::nothing: return Status::timeout;
    case ReadResult::gone: return Status::closed;
  }
  return Status::closed;
}

void StdioConnection::restore() {
  if (raw_set_) {
    ::tcsetattr(in_fd_, TCSANOW, &saved_);
    raw_set_ = false;
  }
}

namespace {
bool window_size(int a, int b, winsize& ws) {
  for (int fd : {a, b})
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) return true;
  return false;
}
}  // namespace

int StdioConnection::rows() const {
  winsize ws{};
  return window_size(out_fd_, in_fd_, ws) ? ws.ws_row : 0;
}

int StdioConnection::cols() const {
  winsize ws{};
  return window_size(out_fd_, in_fd_, ws) ? ws.ws_col : 0;
}

SocketConnection::SocketConnection(int fd, SocketProtocol protocol, bool owned) : fd_(fd), owned_(owned) {
  if (protocol == SocketProtocol::raw) return;
  telnet_ = std::make_unique<TelnetFilter>(protocol == SocketProtocol::detect);
  if (protocol == SocketProtocol::telnet) {
    negotiating_ = true;
    // A failed greeting shows on the first real send.
    write_all(fd_, telnet_->greeting());
  }
}

bool SocketConnection::send(std::string_view bytes) {
  if (negotiating_) return write_all(fd_, telnet_->escape(bytes));
  if (!telnet_) return write_all(fd_, bytes);
  std::string plain(bytes);
  std::replace(plain.begin(), plain.end(), '\xff', ' ');
  return write_all(fd_, plain);
}

Connection::Status SocketConnection::receive(std::string& out, int timeout_ms) {
  long long start = now_ms();
  size_t had = out.size();
  // Negotiation alone is no key: keep waiting for the rest of the time.
  for (;;) {
    Ready r = wait_input(fd_, remaining(timeout_ms, now_ms() - start));
    if (r == Ready::timeout) return Status::timeout;
    if (r == Ready::gone) return Status::closed;
    std::string raw;
    ReadResult rr = read_some(fd_, raw);
    if (rr == ReadResult::gone) return Status::closed;
    if (rr == ReadResult::nothing) return Status::timeout;
    if (!telnet_) {
      out += raw;
      return Status::data;
    }
    telnet_->receive(raw, out);
    std::string replies = telnet_->take_replies();
    if (!negotiating_) {
      if (!telnet_->speaks_telnet()) {
        replies.clear();  // nothing of telnet goes to a peer that may be raw
      } else {
        negotiating_ = true;
        replies += telnet_->greeting();
        od_log("connection: the peer speaks telnet; the door negotiates from now on");
      }
    }
    if (!replies.empty() && !write_all(fd_, replies)) return Status::closed;
    if (out.size() > had) return Status::data;
    if (timeout_ms == 0) return Status::timeout;
  }
}

void SocketConnection::drain(int bound_ms) {
  long long end = now_ms() + bound_ms;
  if (!owned_) return wait_until_taken(fd_, SIOCOUTQ, end);
  if (::shutdown(fd_, SHUT_WR) != 0) return;
  for (;;) {
    long long left = end - now_ms();
    if (left <= 0) return;
    Ready r = wait_input(fd_, static_cast<int>(left));
    if (r != Ready::input) return;  // a signal: the peer's answer to the end
    std::string ignored;
    if (read_some(fd_, ignored) == ReadResult::gone) return;
  }
}

int connect_to(const std::string& host, int port, int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = ::gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  error = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      // A host that never answers must not keep the caller waiting long.
      pollfd p{fd, POLLOUT, 0};
      int ready = ::poll(&p, 1, timeout_ms);
      int soerr = 0;
      socklen_t len = sizeof soerr;
      if (ready == 0) {
        errno = ETIMEDOUT;
      } else if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) == 0) {
        errno = soerr;
      }
      rc = (ready > 0 && soerr == 0) ? 0 : -1;
    }
    if (rc == 0) {
      // Blocking from here, as an inherited socket is.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      break;
    }
    error = std::strerror(errno);
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}
