// Bounded lock waits: a periodic timer signal breaks the blocking call so
// the clock and the kit's signals are looked at, and the lock is still
// queued for in the kernel (other nodes see a waiter, as before).
#include "door/lockwait.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/fileio.h"
#include "door/kit_internal.h"
#include "door/od.h"

namespace {

// The signal the wait's timer sends; its handler does nothing, the
// interrupted call is what matters.
const int kTickSignal = SIGRTMIN + 3;
constexpr long kTickMs = 200;

void on_tick(int) {}

// Arms the timer for one wait and stops it afterwards. The handler stays
// installed: a tick already queued when the timer goes must not meet the
// signal's default action, which ends the process.
class Ticker {
 public:
  Ticker() {
    static bool installed = false;
    if (!installed) {
      struct sigaction sa {};
      sa.sa_handler = on_tick;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = 0;  // no SA_RESTART: the blocking call must return
      if (::sigaction(kTickSignal, &sa, nullptr) != 0) return;
      installed = true;
    }
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = kTickSignal;
    if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) return;
    itimerspec every{{0, kTickMs * 1000000}, {0, kTickMs * 1000000}};
    armed_ = ::timer_settime(timer_, 0, &every, nullptr) == 0;
    if (!armed_) ::timer_delete(timer_);
  }
  ~Ticker() {
    if (armed_) ::timer_delete(timer_);
  }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
};

bool giving_up = false;

bool give_up(const std::string& file, bool by_signal, pid_t pid, int seconds) {
  std::string who =
      pid > 0 ? "process " + std::to_string(pid) : "another process (the system does not say which)";
  od_log("lock on " + file + " held by " + who + ": " +
         (by_signal ? std::string("the wait ended by a signal")
                    : "gave up after " + std::to_string(seconds) + " s (lock-timeout)"));
  if (od_control.od_lock_gave_up && !giving_up) {
    giving_up = true;
    od_control.od_lock_gave_up(by_signal);
    giving_up = false;
  }
  errno = by_signal ? EINTR : ETIMEDOUT;
  return false;
}

}  // namespace

bool wait_for_lock(const std::string& file, const std::function<int()>& block,
                   const std::function<int()>& try_once, const std::function<pid_t()>& holder) {
  using clock = std::chrono::steady_clock;
  const int seconds = od_control.lock_timeout_seconds > 0 ? od_control.lock_timeout_seconds : 30;
  const auto deadline = clock::now() + std::chrono::seconds(seconds);
  if (od_kit_signal_pending()) return give_up(file, true, holder(), seconds);
  Ticker ticker;
  for (;;) {
    // Without a timer the blocking call would never return to look at the
    // clock: then the lock is only tried, a tick apart.
    int r = ticker.armed() ? block() : try_once();
    if (r == 0) return true;
    if (ticker.armed() ? errno != EINTR
                       : (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK && errno != EINTR))
      return false;
    if (od_kit_signal_pending()) return give_up(file, true, holder(), seconds);
    if (clock::now() >= deadline) return give_up(file, false, holder(), seconds);
    if (!ticker.armed()) ::usleep(kTickMs * 1000);
  }
}

pid_t lock_holder(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK && fl.l_pid > 0) return fl.l_pid;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  // An open-file-description lock is named by no pid, neither by F_GETLK
  // nor in /proc/locks; each process's /proc/PID/fdinfo lists the locks of
  // its descriptors ("lock:\t1: OFDLCK ADVISORY WRITE -1 fe:00:5678 0 EOF").
  // Read only when a wait gives up.
  char dev[32];
  std::snprintf(dev, sizeof dev, "%02x:%02x:", major(st.st_dev), minor(st.st_dev));
  const std::string key = std::string(dev) + std::to_string(st.st_ino) + " ";
  DIR* procs = ::opendir("/proc");
  if (!procs) return 0;
  pid_t found = 0;
  while (dirent* p = ::readdir(procs)) {
    char* end = nullptr;
    long pid = std::strtol(p->d_name, &end, 10);
    if (pid <= 0 || *end || pid == ::getpid()) continue;
    std::string dir = std::string("/proc/") + p->d_name + "/fdinfo";
    DIR* fds = ::opendir(dir.c_str());
    if (!fds) continue;
    while (dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      std::string info;
      if (!read_whole_file((dir + "/" + f->d_name).c_str(), info)) continue;
      for (size_t at = 0; at < info.size() && !found;) {
        size_t end = std::min(info.find('\n', at), info.size());
        std::string_view line = std::string_view(info).substr(at, end - at);
        if (line.starts_with("lock:") && line.find(key) != std::string_view::npos) found = static_cast<pid_t>(pid);
        at = end + 1;
      }
      if (found) break;
    }
    ::closedir(fds);
    if (found) break;
  }
  ::closedir(procs);
  return found;
}

std::string fd_path(int fd) {
  char buf[512];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "descriptor " + std::to_string(fd);
  return std::string(buf, static_cast<size_t>(n));
}

bool wait_should_end() { return od_kit_signal_pending(); }

bool caller_gone() { return od_kit_caller_gone(); }
