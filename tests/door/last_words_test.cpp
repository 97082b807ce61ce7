// The door's last words and its write time-out: a key typed ahead answers
// the held last screen without a wait, the time-out is exactly its
// length, the time limit never cuts the last screen, a slow reader who
// keeps up is never cut off, and the drain on a pipe and on an inherited
// socket waits for the reader of a BBS that stops reading at the door's
// exit.
#include <fcntl.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "door/fd_connection.h"
#include "door/kit_internal.h"
#include "door/od.h"
#include "support/harness.h"

namespace {

long long fake_ms = 0;
long long fake_clock() { return fake_ms; }

// Hands over its whole script at the first wait, then has nothing more:
// every later wait times out at once, moving the clock on by its length.
// Counts the waits.
class TypedAhead : public Connection {
 public:
  TypedAhead(std::string keys, std::shared_ptr<std::string> out, std::shared_ptr<int> waits)
      : keys_(std::move(keys)), out_(std::move(out)), waits_(std::move(waits)) {}
  bool send(std::string_view bytes) override {
    out_->append(bytes);
    return true;
  }
  Status receive(std::string& out, int timeout_ms) override {
    ++*waits_;
    if (!keys_.empty()) {
      out += keys_;
      keys_.clear();
      return Status::data;
    }
    fake_ms += timeout_ms < 0 ? 60000 : timeout_ms;
    return Status::timeout;
  }

 private:
  std::string keys_;
  std::shared_ptr<std::string> out_;
  std::shared_ptr<int> waits_;
};

class LastWords : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    fake_ms = 5000000;
    od_set_clock(fake_clock);
  }
  void attach(const std::string& keys) {
    od_attach(std::make_unique<TypedAhead>(keys, sent_, waits_));
  }
  std::shared_ptr<std::string> sent_ = std::make_shared<std::string>();
  std::shared_ptr<int> waits_ = std::make_shared<int>(0);
};

// Two keys came in one read; the game took one. The other, already in the
// kit, answers "[Press any key]" at once: no wait on the line at all.
TEST_F(LastWords, KeyTypedAheadAnswersTheLastScreenWithoutAWait) {
  od_control.hold_seconds = 10;
  attach("Qx");
  EXPECT_EQ(od_get_key(true), 'Q');
  od_disp_str("Thanks for playing.");
  int waits = *waits_;
  EXPECT_EQ(run_until_exit([] { od_exit(OD_EXIT_NORMAL, false); }), OD_EXIT_NORMAL);
  EXPECT_NE(sent_->find("[Press any key]", sent_->find("Thanks for playing.")), std::string::npos) << *sent_;
  EXPECT_EQ(*waits_, waits) << "the hold waited on the line for a key it had";
  EXPECT_EQ(od_get_key(false), 0) << "the key was not taken by the hold";
}

int stop_while_exiting = -1, stalled_while_exiting = -1;
void look_at_the_stops() {
  stop_while_exiting = od_kit_output_stop(0);
  stalled_while_exiting = od_kit_output_stop(od_control.write_timeout_seconds * 1000LL);
}

// What stops output that waits: the write time-out at exactly its length;
// while the visit goes on, the time limit and the inactivity time-out too;
// once the visit is ending (its last screen), the time-out only.
TEST_F(LastWords, OutputWaitsForTheTimeOutsLengthAndTheLastScreenOutlivesTheTimeLimit) {
  od_control.write_timeout_seconds = 5;
  od_control.time_limit_minutes = 10;
  od_control.inactivity_seconds = 3600;
  od_control.hold_seconds = 0;
  attach("");
  EXPECT_EQ(od_kit_output_stop(4999), 0);
  EXPECT_EQ(od_kit_output_stop(5000), OD_EXIT_CARRIER_LOST);
  EXPECT_EQ(od_kit_output_stop(0), 0);
  fake_ms += 10 * 60000;
  EXPECT_EQ(od_kit_output_stop(0), OD_EXIT_TIME_LIMIT);

  stop_while_exiting = stalled_while_exiting = -1;
  od_control.od_before_exit = look_at_the_stops;
  EXPECT_EQ(run_until_exit([] { od_exit(OD_EXIT_TIME_LIMIT, false); }), OD_EXIT_TIME_LIMIT);
  EXPECT_EQ(stop_while_exiting, 0);
  EXPECT_EQ(stalled_while_exiting, OD_EXIT_CARRIER_LOST);
  od_control.od_before_exit = nullptr;
}

// Reads `chunk` bytes after every pause, on a thread of its own that
// leaves SIGALRM (the writer's tick) to the thread that writes.
struct SlowReader {
  explicit SlowReader(int fd, size_t chunk, int pause_ms) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &alarm, &old);
    thread = std::thread([=, this] {
      std::string buf(chunk, '\0');
      for (;;) {
        ::usleep(static_cast<useconds_t>(pause_ms) * 1000);
        started = true;
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) return;
        taken += static_cast<size_t>(n);
      }
    });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~SlowReader() {
    if (thread.joinable()) thread.join();
  }
  std::thread thread;
  std::atomic<bool> started{false};
  std::atomic<size_t> taken{0};
};

// A caller who takes the output slowly but steadily is never cut off: the
// write time-out counts from the last byte taken, not from the start of
// the screen.
TEST_F(LastWords, SlowReaderWhoKeepsUpIsNeverCutOff) {
  od_set_clock(nullptr);  // the writer counts on the real clock
  od_control.write_timeout_seconds = 1;
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::fcntl(p[1], F_SETPIPE_SZ, 4096);
  int in = ::open("/dev/null", O_RDONLY);
  {
    StdioConnection conn(in, p[1], true);
    SlowReader reader(p[0], 1024, 40);
    // About 2.5 s of reading at that pace: more than twice the time-out.
    EXPECT_TRUE(conn.send(std::string(64 * 1024, 'x')));
    ::close(p[1]);
  }
  ::close(p[0]);
  ::close(in);
}

// A BBS that stops reading the moment the door exits still gets the last
// screen: on a pipe and on an inherited socket (stdio or -S), the drain
// returns only once its reader has taken every byte.
TEST_F(LastWords, DrainWaitsUntilTheReaderHasTakenEverything) {
  struct Case {
    const char* name;
    bool socket, stdio;
  } cases[] = {{"Pipe", false, true}, {"SocketOnStdio", true, true}, {"InheritedSocket", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(c.socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
    int reader_fd = c.socket ? ends[1] : ends[0], door_fd = c.socket ? ends[0] : ends[1];
    std::unique_ptr<Connection> conn;
    int in = ::open("/dev/null", O_RDONLY);
    if (c.stdio)
      conn = std::make_unique<StdioConnection>(in, door_fd, true);
    else
      conn = std::make_unique<SocketConnection>(door_fd, SocketProtocol::raw);
    const std::string last(3000, 'z');
    ASSERT_TRUE(conn->send(last));
    {
      SlowReader reader(reader_fd, 512, 30);
      conn->drain(10000);
      EXPECT_TRUE(reader.started) << "drain returned before anybody read";
      int unread = -1;
      EXPECT_EQ(::ioctl(door_fd, c.socket ? SIOCOUTQ : FIONREAD, &unread), 0);
      EXPECT_EQ(unread, 0);
      ::shutdown(door_fd, SHUT_RDWR);
      ::close(door_fd);
    }
    conn.reset();
    ::close(reader_fd);
    ::close(in);
  }
}

}  // namespace
