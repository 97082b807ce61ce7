// torval.log: one whole line per event from any number of nodes, and the
// move to torval.log.1 at log-max-kb.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door/od.h"
#include "support/harness.h"

namespace {

class LogTest : public GameTest {};

std::vector<std::string> lines_of(const std::string& name) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(name));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

long size_of(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST_F(LogTest, ALineHasDateTimeAndNodeAndNeverSpansTwoLines) {
  od_control.od_node = 3;
  od_log("new player: 'Eve\n2026-01-01 00:00:00 node 1: forged', board 'x'");
  std::vector<std::string> lines = lines_of("torval.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 3: new player: 'Eve .*)")))
      << lines[0];
}

TEST_F(LogTest, PastLogMaxKbTheLogMovesToLogDotOne) {
  od_control.log_max_kb = 1;
  const std::string pad(70, '.');
  for (int i = 0; i < 40; ++i) od_log("line " + std::to_string(i) + " " + pad);
  EXPECT_LE(size_of("torval.log"), 1024);
  EXPECT_LE(size_of("torval.log.1"), 1024);
  EXPECT_GT(size_of("torval.log.1"), 900);
  // The two files hold the newest lines, in order, none cut.
  std::vector<std::string> all = lines_of("torval.log.1");
  for (const std::string& l : lines_of("torval.log")) all.push_back(l);
  ASSERT_FALSE(all.empty());
  EXPECT_NE(all.back().find("line 39 " + pad), std::string::npos);
  int first = std::stoi(all.front().substr(all.front().find("line ") + 5));
  for (size_t k = 0; k < all.size(); ++k)
    EXPECT_NE(all[k].find("line " + std::to_string(first + static_cast<int>(k)) + " " + pad), std::string::npos)
        << all[k];
}

// The limit holds the line that reaches it exactly; a line that would pass
// it moves the log first. A single line longer than the limit goes into the
// log however long, never leaving an empty torval.log.1 behind.
TEST_F(LogTest, TheLogMovesOnlyWhenTheNextLinePassesTheLimit) {
  od_control.log_max_kb = 1;
  od_control.od_node = 1;
  const std::string text = "visit ends";
  const long entry = static_cast<long>(std::string("2026-01-01 00:00:00 node 1: ").size() + text.size() + 1);
  struct Case {
    const char* name;
    long before;  // bytes in torval.log before the line; -1: no file
    std::string line;
    bool moved;
  };
  const Case cases[] = {
      {"reaching the limit", 1024 - entry, text, false},
      {"one byte past it", 1024 - entry + 1, text, true},
      {"a long line, no log", -1, std::string(1100, 'x'), false},
      {"a long line, empty log", 0, std::string(1100, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink("torval.log");
    ::unlink("torval.log.1");
    std::string old = c.before > 0 ? std::string(static_cast<size_t>(c.before - 1), 'o') + "\n" : "";
    if (c.before >= 0) write_file("torval.log", old);
    od_log(c.line);
    std::string log = read_file("torval.log");
    EXPECT_NE(log.find("node 1: " + c.line + "\n"), std::string::npos);
    if (c.moved) {
      EXPECT_EQ(read_file("torval.log.1"), old);
      EXPECT_EQ(log.size(), static_cast<size_t>(entry));
    } else {
      EXPECT_EQ(size_of("torval.log.1"), -1);
      EXPECT_EQ(log.substr(0, old.size()), old);
    }
  }
}

// A node's line waits while another process reads the log under a shared
// lock; when the log was moved to torval.log.1 and a new one begun
// meanwhile, the line goes into the new torval.log, not after the old lines.
TEST_F(LogTest, ALineWaitsForAReaderAndFollowsAMove) {
  if (!proc_locks_readable()) GTEST_SKIP() << "no /proc/locks to see the waiting node in";
  write_file("torval.log", "old line\n");
  int reader = ::open("torval.log", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  pid_t node = ::fork();
  if (node == 0) {
    ::close(reader);  // the lock belongs to the description: only the parent's may hold it
    od_control.od_node = 2;
    od_log("waited");
    ::_exit(0);
  }
  EXPECT_TRUE(seen_waiting(node, inode_of("torval.log"))) << "the line did not wait for the reader";
  EXPECT_EQ(read_file("torval.log"), "old line\n");
  // Moved as another node moves it: renamed, and a new log started.
  ASSERT_EQ(::rename("torval.log", "torval.log.1"), 0);
  write_file("torval.log", "new line\n");
  ::close(reader);
  EXPECT_EQ(exit_code_of(node), 0);
  EXPECT_EQ(read_file("torval.log.1"), "old line\n");
  EXPECT_EQ(read_file("torval.log").find("new line\n"), 0u);
  EXPECT_NE(read_file("torval.log").find("node 2: waited"), std::string::npos);
}

TEST_F(LogTest, NodesWritingAndMovingAtOnceLeaveOnlyWholeLines) {
  od_control.log_max_kb = 2;
  const int kNodes = 4, kLines = 150;
  std::vector<pid_t> nodes;
  for (int n = 1; n <= kNodes; ++n) {
    pid_t pid = ::fork();
    if (pid == 0) {
      od_control.od_node = n;
      for (int i = 0; i < kLines; ++i) od_log("event " + std::to_string(i) + " of node " + std::to_string(n));
      ::_exit(0);
    }
    nodes.push_back(pid);
  }
  for (pid_t pid : nodes) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d): event \d+ of node \1)");
  size_t seen = 0;
  for (const char* f : {"torval.log", "torval.log.1"}) {
    EXPECT_LE(size_of(f), 2048) << f;
    for (const std::string& l : lines_of(f)) {
      EXPECT_TRUE(std::regex_match(l, whole)) << f << ": " << l;
      ++seen;
    }
  }
  EXPECT_GT(seen, 20u);
}

// A run that keeps the log open still lets other nodes in between its lines,
// follows a log another node moved, and moves a full one itself.
TEST_F(LogTest, AKeptOpenLogKeepsTheRulesOfEveryLine) {
  od_control.log_max_kb = 1;
  od_log_keep_open(true);
  od_log("first of the run");
  // Another node, between two lines: it gets the lock at once, and moves the
  // log away as a node that found it full would.
  pid_t node = ::fork();
  if (node == 0) {
    int fd = ::open("torval.log", O_WRONLY | O_APPEND);
    bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::_exit(locked && ::rename("torval.log", "torval.log.1") == 0 ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(node, &st, 0), node);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the log stayed locked between lines";
  od_log("second of the run");
  EXPECT_EQ(lines_of("torval.log.1").size(), 1u);
  ASSERT_EQ(lines_of("torval.log").size(), 1u);
  EXPECT_NE(lines_of("torval.log")[0].find("second of the run"), std::string::npos);
  const std::string pad(70, '.');
  for (int i = 0; i < 20; ++i) od_log("line " + std::to_string(i) + " " + pad);
  od_log_keep_open(false);
  EXPECT_LE(size_of("torval.log"), 1024);
  EXPECT_GT(size_of("torval.log.1"), 900);  // moved by this run when full
  EXPECT_NE(lines_of("torval.log").back().find("line 19 "), std::string::npos);
}

// log-keep old logs stay, numbered from the newest; none with 0.
TEST_F(LogTest, LogKeepHoldsThatManyOldLogsNewestFirst) {
  for (int keep : {0, 2}) {
    for (const char* f : {"torval.log", "torval.log.1", "torval.log.2", "torval.log.3"}) ::unlink(f);
    od_control.log_max_kb = 1;
    od_control.log_keep = keep;
    const std::string pad(90, '.');
    for (int i = 0; i < 60; ++i) od_log("line " + std::to_string(i) + " " + pad);  // five logs' worth
    std::vector<std::string> all;
    for (int k = keep; k >= 1; --k) {
      std::string f = "torval.log." + std::to_string(k);
      EXPECT_GT(size_of(f), 900) << f;
      for (const std::string& l : lines_of(f)) all.push_back(l);
    }
    EXPECT_EQ(size_of("torval.log." + std::to_string(keep + 1)), -1) << keep;
    for (const std::string& l : lines_of("torval.log")) all.push_back(l);
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.back().find("line 59 "), std::string::npos);
    int first = std::stoi(all.front().substr(all.front().find("line ") + 5));
    for (size_t k = 0; k < all.size(); ++k)
      EXPECT_NE(all[k].find("line " + std::to_string(first + static_cast<int>(k)) + " "), std::string::npos)
          << keep << ": " << all[k];
  }
}

}  // namespace
