/*
 * Starts the torval binary as a child process, feeds it keys and collects what it writes, either
 * in one call with a deadline or step by step through a Node. Both of those ways start the child
 * in spawn_torval and talk to it over three pipes, while the connected run sets up its own child
 * and a loopback socket. Bytes gathered this way can then go to render, which turns them into rows
 * that screen_has searches. The remaining helpers prepare a game folder in the current directory
 * and compute dates in local time.
 */
#include "e2e/e2e.h"

#include <grp.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "door/charset.h"
#include "support/harness.h"

namespace {
// Read in the child after the fork, so a change affects the next process spawn_torval starts and
// not one already running.
bool unprivileged = false;

// In a child before exec.
void drop_root() {
  if (!unprivileged || ::geteuid() != 0) return;
  // The uid goes last, because without root the process could no longer change its groups. A
  // failed step ends the child with 126 instead of letting the door run with root's rights.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) _exit(126);
}

// Starts the door with `args`, its standard input, output and error on
// pipes whose other ends come back in `in`, `out` and `err`; -1 when the
// pipes cannot be made.
pid_t spawn_torval(const std::vector<std::string>& args, int& in_fd, int& out_fd, int& err_fd) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The copies on 0, 1 and 2 remain. If the child kept in[1], its own stdin would never reach
    // end of file after the test closes its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    drop_root();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TORVAL_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TORVAL_BINARY, argv.data());
    // Reached only when execv fails; _exit leaves without running the exit handlers and stream
    // flushes copied from the test process.
    _exit(127);
  }
  // The parent gives up the child's ends. With out[1] or err[1] still open here, a read would
  // never report end of file once the door is gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A write to a door that has already ended then fails with an error, where the signal would kill
  // the whole test program.
  signal(SIGPIPE, SIG_IGN);
  in_fd = in[1];
  out_fd = out[0];
  err_fd = err[0];
  return pid;
}
}  // namespace

void run_unprivileged(bool on) { unprivileged = on; }

Visit run_torval(const std::vector<std::string>& args, const std::string& keys, int timeout_ms) {
  int in_fd, out_fd, err_fd;
  pid_t pid = spawn_torval(args, in_fd, out_fd, err_fd);
  if (pid < 0) return {};
  size_t written = 0;
  Visit v;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool out_open = true, err_open = true;
  // Input and both outputs are served in one poll loop, so a door that fills one pipe is not left
  // waiting while the test attends to another. The loop ends when both outputs have closed or the
  // time is up; unsent keys do not prolong it.
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_fd, POLLIN, 0});
    if (err_open) fds.push_back({err_fd, POLLIN, 0});
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in_fd) {
        ssize_t n = write(in_fd, keys.data() + written, keys.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // Closing after the last key is what gives the door end of file. A write error, such as a
        // door that has stopped reading, closes it too.
        if (n < 0 || written >= keys.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[4096];
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        (p.fd == out_fd ? out_open : err_open) = false;
        continue;
      }
      (p.fd == out_fd ? v.output : v.errors).append(buf, static_cast<size_t>(n));
    }
    if (in_fd >= 0 && keys.empty()) {
      close(in_fd);
      in_fd = -1;
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_fd);
  close(err_fd);
  int status = 0;
  // Zero means the child still runs: closed outputs do not prove that it has ended. It gets what
  // is left of the deadline in steps of 10 ms, then SIGKILL, and exit_code stays -1.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    while (left > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      usleep(10000);
      left -= 10;
    }
    if (left <= 0 && waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return v;
    }
  }
  // A door ended by a signal has no exit status and also reports -1.
  v.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return v;
}


Visit run_torval_connected(const std::vector<std::string>& args, const std::string& keys, int timeout_ms) {
  Visit v;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
  // back for --connect. Listening starts before the fork, so the door cannot connect too early.
  if (bind(listener, reinterpret_cast<sockaddr*>(&a), len) || listen(listener, 1) ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len)) {
    close(listener);
    return v;
  }
  std::vector<std::string> all = args;
  all.push_back("--connect");
  all.push_back(std::to_string(ntohs(a.sin_port)));
  int err[2];
  // The pipe's own descriptors close at exec, but the copies dup2 makes on 1 and 2 do not carry
  // that flag and stay open in the door.
  if (pipe2(err, O_CLOEXEC)) return v;
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(err[1], 1);
    dup2(err[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TORVAL_BINARY));
    for (const std::string& s : all) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execv(TORVAL_BINARY, argv.data());
    _exit(127);
  }
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Never below 0, since poll takes a negative time-out as waiting for ever.
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
  };
  pollfd lp{listener, POLLIN, 0};
  // A door that does not connect in time leaves link at -1; the rest then just gathers its
  // messages and exit code.
  int link = poll(&lp, 1, left()) == 1 ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  if (link >= 0) {
    size_t sent = 0;
    while (sent < keys.size()) {
      ssize_t n = write(link, keys.data() + sent, keys.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // Ends only the sending half, so the door sees the caller gone while its remaining output can
    // still be read.
    shutdown(link, SHUT_WR);
  }
  bool link_open = link >= 0, err_open = true;
  while ((link_open || err_open) && left() > 0) {
    std::vector<pollfd> fds;
    if (link_open) fds.push_back({link, POLLIN, 0});
    if (err_open) fds.push_back({err[0], POLLIN, 0});
    if (poll(fds.data(), fds.size(), left()) <= 0) continue;
    for (const pollfd& p : fds) {
      if (!p.revents) continue;
      char buf[4096];
      ssize_t n = read(p.fd, buf, sizeof buf);
      if (n <= 0) {
        (p.fd == link ? link_open : err_open) = false;
        continue;
      }
      (p.fd == link ? v.output : v.errors).append(buf, static_cast<size_t>(n));
    }
  }
  if (link >= 0) close(link);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (left() == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return v;
    }
    usleep(2000);
  }
  v.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return v;
}

// Rows that scroll off the top are lost, so a test that searches a whole session has to pass
// enough rows to hold all of it.
std::vector<std::string> render(const std::string& bytes, int rows, int cols) {
  VTerm* vt = vterm_new(rows, cols);
  // The door sends CP437, as a BBS terminal expects: show it the way such a
  // terminal does, through the code page's glyphs.
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::string shown = cp437_to_utf8(bytes);
  vterm_input_write(vt, shown.data(), shown.size());
  std::vector<std::string> lines;
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < cols; ++c) {
      VTermScreenCell cell;
      VTermPos pos{r, c};
      vterm_screen_get_cell(screen, pos, &cell);
      uint32_t ch = cell.chars[0];
      if (ch)
        put_utf8(line, ch);
      else
        line += ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  vterm_free(vt);
  return lines;
}

// Looks at one row at a time: text that wraps onto the next row is not found.
bool screen_has(const std::vector<std::string>& screen, const std::string& needle) {
  for (const std::string& l : screen)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

Node::Node(const std::vector<std::string>& args) { pid_ = spawn_torval(args, in_, out_fd_, err_fd_); }

Node::~Node() {
  // Only a child that finish has not reaped is killed; after that its pid may belong to another
  // process.
  if (exit_code_ == -2 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_fd_, err_fd_})
    if (fd >= 0) close(fd);
}

void Node::send(const std::string& keys) {
  size_t done = 0;
  while (in_ >= 0 && done < keys.size()) {
    ssize_t n = write(in_, keys.data() + done, keys.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void Node::hang_up() {
  if (in_ >= 0) close(in_);
  // Makes later sends do nothing and keeps the destructor from closing the descriptor twice.
  in_ = -1;
}

// One round: waits for either stream and takes at most 4096 bytes from each. A stream at its end
// is closed and set to -1, which wait_for and finish read as ended.
void Node::pump(int timeout_ms) {
  std::vector<pollfd> fds;
  if (out_fd_ >= 0) fds.push_back({out_fd_, POLLIN, 0});
  if (err_fd_ >= 0) fds.push_back({err_fd_, POLLIN, 0});
  if (fds.empty()) {
    // With both streams closed there is nothing to poll, so a short sleep keeps the loop in finish
    // from spinning.
    usleep(static_cast<useconds_t>(std::min(timeout_ms, 10)) * 1000);
    return;
  }
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return;
  for (const pollfd& p : fds) {
    if (!p.revents) continue;
    char buf[4096];
    ssize_t n = read(p.fd, buf, sizeof buf);
    bool is_out = p.fd == out_fd_;
    if (n <= 0) {
      close(p.fd);
      (is_out ? out_fd_ : err_fd_) = -1;
      continue;
    }
    (is_out ? out_ : err_).append(buf, static_cast<size_t>(n));
  }
}

bool Node::wait_for(const std::string& marker, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Searched before the end is checked, so a marker in the last output still counts. With seen_
    // at 100 and a 15-byte marker found at 120, seen_ becomes 135, and the same prompt must appear
    // again to match again.
    size_t at = out_.find(marker, seen_);
    if (at != std::string::npos) {
      seen_ = at + marker.size();
      return true;
    }
    if (out_fd_ < 0) return false;  // the process has ended
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pump(static_cast<int>(std::min<long long>(left, 100)));
  }
}

int Node::finish(int timeout_ms) {
  if (exit_code_ != -2) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    // Reading goes on while waiting, since a door blocked on a full pipe could not end.
    pump(10);
    if (waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      exit_code_ = -1;
      return exit_code_;
    }
  }
  while (out_fd_ >= 0 || err_fd_ >= 0) pump(100);
  // Both streams have been read to their end here, so output() and errors() are complete.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

std::unique_ptr<Node> caller_on_node(const std::string& name, int node, int seed) {
  std::string folder = "node" + std::to_string(node);
  ::mkdir(folder.c_str(), 0755);
  // The name serves as real name and handle, and the node number is the last line. The door starts
  // in the current folder, so callers on different nodes share one game.
  write_file(folder + "/DOOR32.SYS", "0\r\n0\r\n38400\r\nMystic 1.12\r\n1\r\n" + name + "\r\n" + name +
                                         "\r\n100\r\n60\r\n1\r\n" + std::to_string(node) + "\r\n");
  return std::make_unique<Node>(
      std::vector<std::string>{"-D", folder + "/DOOR32.SYS", "--no-delay", "--seed", std::to_string(seed)});
}

void leave_game(Node& n) {
  n.send("QY");
  for (int i = 0; i < 3; ++i) {
    // There may be fewer than three pauses: once the output has closed, wait_for returns false at
    // once and the loop stops.
    if (!n.wait_for(kAnyKey, 5000)) break;
    n.send(" ");
  }
  EXPECT_EQ(n.finish(), 0) << n.output() << n.errors();
}

void copy_game_files() {
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat", "mainmenu.ans",
                        "mainmenu.asc", "torval.doc"})
    copy_data_file(f);
}

dt today_dt() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0: 125 and 2 become 2025 and 3, March.
  return dt{static_cast<int16_t>(tm.tm_year + 1900), static_cast<int16_t>(tm.tm_mon + 1),
            static_cast<int16_t>(tm.tm_mday)};
}

std::string local_date_from_today(int days) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // On 31 January with days at 1 this gives day 32, which comes out as 1 February; negative days
  // go back the same way.
  tm.tm_mday += days;  // mktime makes a calendar date of it
  tm.tm_hour = 12;
  // Lets mktime work out whether summer time holds on the new date; the flag copied from today may
  // be wrong for it.
  tm.tm_isdst = -1;
  std::time_t then = std::mktime(&tm);
  localtime_r(&then, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}
