// Two BBSes on one machine, joined only by Debian's binkd and crashmail on
// loopback: the member's SCORES reach the hub, the hub's STANDINGS come
// back, and the member's N shows both BBSes' boards.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e/e2e.h"
#include "records/record.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// Every step is bounded; TORVAL_LEAGUE_STEP_MS makes the bound longer on a
// slow machine. A round trip normally takes a fraction of a second.
int step_ms() {
  const char* v = std::getenv("TORVAL_LEAGUE_STEP_MS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 15000;
}

bool on_path(const char* tool) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/bin/", "/usr/local/sbin/"})
    if (::access((std::string(dir) + tool).c_str(), X_OK) == 0) return true;
  return false;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log,
            const std::string& input = "/dev/null") {
  pid_t pid = ::fork();
  if (pid == 0) {
    // A binkd server outlives nothing: it goes when this test process goes,
    // however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int null = ::open(input.c_str(), O_RDONLY);
    if (fd < 0 || null < 0 || ::chdir(cwd.c_str()) != 0) _exit(126);
    ::dup2(null, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Runs a tool to its end, at most one step long; -1 when it had to be killed.
int run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log,
        const std::string& input = "/dev/null") {
  pid_t pid = spawn(argv, cwd, log, input);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms());
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A port the kernel just gave out on 127.0.0.1 and took back: nothing else
// listens there, whatever else runs beside this test.
int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  ::close(s);
  return ntohs(a.sin_port);
}

bool listening(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(step_ms());
  while (std::chrono::steady_clock::now() < deadline) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Bbs {
  std::string name, root, address, peer;
};

// One BBS: its game folder, its crashmail (a *.msg netmail area, a route of
// everything to its one link, the link with a packet password) and its binkd
// (outbound domain matching crashmail's outbound, a session password).
void lay_out(const Bbs& b, int hub_port, bool hub) {
  for (const char* d : {"", "/game", "/netmail", "/bad", "/inbound", "/insecure", "/btemp", "/out", "/packets", "/tmp"})
    ::mkdir((b.root + d).c_str(), 0755);
  write_file(b.root + "/crashmail.prefs",
             "SYSOP \"" + b.name + " Sysop\"\n"
             "LOGFILE \"" + b.root + "/crashmail.log\"\nLOGLEVEL 3\n"
             "DUPEFILE \"" + b.root + "/dupes\" 200\nDUPEMODE BAD\n"
             "STATSFILE \"" + b.root + "/crashmail.stats\"\n"
             "DEFAULTZONE 21\n"
             "INBOUND \"" + b.root + "/inbound\"\n"
             "OUTBOUND \"" + b.root + "/out\"\n"
             "TEMPDIR \"" + b.root + "/tmp\"\nCREATEPKTDIR \"" + b.root + "/tmp\"\nPACKETDIR \"" + b.root + "/packets\"\n"
             "AKA " + b.address + "\nDOMAIN \"testnet\"\n"
             "NODE " + b.peer + " \"\" \"pktpw\" PACKNETMAIL\n"
             "ROUTE \"*:*/*.*\" \"" + b.peer + "\" " + b.address + "\n"
             "NETMAIL \"NETMAIL\" " + b.address + " MSG \"" + b.root + "/netmail\"\n"
             "AREA \"BAD\" " + b.address + " MSG \"" + b.root + "/bad\"\n");
  std::string peer_host = hub ? "-" : "127.0.0.1:" + std::to_string(hub_port);
  write_file(b.root + "/binkd.cfg",
             "sysname \"" + b.name + "\"\nsysop \"" + b.name + " Sysop\"\nlocation \"Loopback\"\n"
             "nodeinfo 115200,TCP,BINKP\n"
             "domain testnet " + b.root + "/out 21\n"
             "address " + b.address + "@testnet\n" +
             (hub ? "iport " + std::to_string(hub_port) + "\nbindaddr 127.0.0.1\n" : std::string()) +
             "log " + b.root + "/binkd.log\nloglevel 4\nconlog 0\n"
             "timeout 10\nconnect-timeout 5\ntry 1\n"
             "inbound " + b.root + "/inbound\ninbound-nonsecure " + b.root + "/insecure\ntemp-inbound " + b.root + "/btemp\n"
             "node " + b.peer + "@testnet " + peer_host + " sesspw\n");
  std::string cfg = "league TORVAL01\nleague-address " + b.address + "\nleague-hub 21:1/100\nleague-netmail " + b.root +
                    "/netmail\nleague-bbs " + b.name + "\n";
  if (hub) {
    cfg += "league-members league.members\n";
    write_file(b.root + "/game/league.members", "21:1/101 Member Board BBS\n");
  }
  write_file(b.root + "/game/torval.cfg", cfg);
  for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat", "mainmenu.ans", "mainmenu.asc", "torval.doc"})
    write_file(b.root + "/game/" + f, read_file(std::string(TORVAL_SOURCE_DIR) + "/data/" + f));
}

void players(const std::string& game, const std::string& real, const std::string& board, const std::string& handle,
             uint32_t score) {
  tUserRecord r = make_player(real, board, handle);
  r.skore_now = score;
  r.plyrnum = 0;
  write_file(game + "/" + USERS_FILE, encode_record(r));
}

class LeagueLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("binkd") || !on_path("crashmail")) GTEST_SKIP() << "binkd and crashmail are not installed";
    hub_ = {"The Hub BBS", dir_.path() + "/hub", "21:1/100", "21:1/101"};
    member_ = {"Member Board BBS", dir_.path() + "/member", "21:1/101", "21:1/100"};
    port_ = free_port();
    ASSERT_GT(port_, 0);
    lay_out(hub_, port_, true);
    lay_out(member_, port_, false);
    players(hub_.root + "/game", "Hub Player", "Hub Castle", "Hubby", 500);
    players(member_.root + "/game", "Mem Player", "Member Palace", "Memo", 300);
  }

  void TearDown() override {
    if (binkd_ > 0) {
      ::kill(binkd_, SIGTERM);
      ::waitpid(binkd_, nullptr, 0);
    }
  }

  int tool(const Bbs& b, std::vector<std::string> argv) { return run(argv, b.root, b.root + "/tools.log"); }
  int league(const Bbs& b) { return run({TORVAL_BINARY, "--league"}, b.root + "/game", b.root + "/league.out"); }

  // The documented way in: the hub's sysop makes the member's key, the
  // member's sysop enters it.
  void share_key(const Bbs& member) {
    std::string made = member.root + "/key.out";
    ::unlink(made.c_str());
    ASSERT_EQ(run({TORVAL_BINARY, "--league-key", member.address}, hub_.root + "/game", made), 0) << read_file(made);
    std::string out = read_file(made);
    std::string key = out.substr(out.rfind(":\n") + 2, 64);
    write_file(member.root + "/key.txt", key + "\n");
    ASSERT_EQ(run({TORVAL_BINARY, "--league-key", "21:1/100"}, member.root + "/game", member.root + "/key.out",
                  member.root + "/key.txt"),
              0)
        << read_file(made);
    ::unlink((member.root + "/key.txt").c_str());
  }
  std::string logs(const Bbs& b) {
    return read_file(b.root + "/tools.log") + read_file(b.root + "/crashmail.log") + read_file(b.root + "/binkd.log");
  }

  TempDir dir_;
  Bbs hub_, member_;
  int port_ = 0;
  pid_t binkd_ = -1;
};

TEST_F(LeagueLoopback, ScoresGoToTheHubAndStandingsComeBack) {
  share_key(member_);
  binkd_ = spawn({"binkd", "-s", hub_.root + "/binkd.cfg"}, hub_.root, hub_.root + "/binkd.out");
  ASSERT_TRUE(listening(port_)) << read_file(hub_.root + "/binkd.out") << logs(hub_);

  // Member: SCORES into its netmail, packed and carried to the hub.
  ASSERT_EQ(league(member_), 0) << read_file(member_.root + "/league.out");
  EXPECT_NE(read_file(member_.root + "/league.out").find("wrote 2.msg to 21:1/100: SCORES"), std::string::npos);
  ASSERT_EQ(tool(member_, {"crashmail", "SETTINGS", member_.root + "/crashmail.prefs", "SCAN"}), 0) << logs(member_);
  ASSERT_EQ(tool(member_, {"binkd", "-p", "-P", "21:1/100", member_.root + "/binkd.cfg"}), 0) << logs(member_);

  // Hub: tossed into its netmail, read, answered.
  ASSERT_EQ(tool(hub_, {"crashmail", "SETTINGS", hub_.root + "/crashmail.prefs", "TOSS"}), 0) << logs(hub_);
  ASSERT_EQ(league(hub_), 0) << read_file(hub_.root + "/league.out");
  std::string hub_out = read_file(hub_.root + "/league.out");
  EXPECT_NE(hub_out.find("read 2.msg from 21:1/101: SCORES 1, 1 boards"), std::string::npos) << hub_out << logs(hub_);
  EXPECT_NE(hub_out.find("to 21:1/101: STANDINGS 1, 2 boards"), std::string::npos) << hub_out;
  ASSERT_EQ(tool(hub_, {"crashmail", "SETTINGS", hub_.root + "/crashmail.prefs", "SCAN"}), 0) << logs(hub_);

  // Member: the next poll brings the STANDINGS.
  ASSERT_EQ(tool(member_, {"binkd", "-p", "-P", "21:1/100", member_.root + "/binkd.cfg"}), 0) << logs(member_);
  ASSERT_EQ(tool(member_, {"crashmail", "SETTINGS", member_.root + "/crashmail.prefs", "TOSS"}), 0) << logs(member_);
  ASSERT_EQ(league(member_), 0);
  std::string member_out = read_file(member_.root + "/league.out");
  EXPECT_NE(member_out.find("from 21:1/100: STANDINGS 1, 2 boards"), std::string::npos) << member_out << logs(member_);
  EXPECT_EQ(member_out.find("refused"), std::string::npos) << member_out;

  // The member's N, then S: one table of both BBSes' boards, the caller's marked.
  ASSERT_EQ(::chdir((member_.root + "/game").c_str()), 0);
  Visit v = run_torval({"-L", "-U", "Mem Player", "--no-delay"}, "NSQQY  ");
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  ASSERT_EQ(v.exit_code, 0) << v.errors;
  auto screen = render(v.output, 400, 80);
  EXPECT_TRUE(screen_has(screen, "League TORVAL01"));
  EXPECT_TRUE(screen_has(screen, "   1  Hub Castle                     The Hub BBS                500"));
  EXPECT_TRUE(screen_has(screen, "   2  Member Palace                  Member Board BBS           300 < you"));
}

}  // namespace
