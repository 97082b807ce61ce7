// Three BBSes on one machine (a hub and two members), joined only by
// Debian's binkd and crashmail on loopback: the members' SCORES reach the
// hub, the hub's STANDINGS come back and N shows every BBS's boards; a
// member's forgery in the other's name is refused, a key changed on one
// side is refused until the other enters it, a reset lets a member that
// lost league.dat back in, and a letter goes from a player on one member to
// a player on the other and back.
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
#include "league/league.h"
#include "world/gamedb.h"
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
  std::string name, root, address;
  std::vector<std::string> peers;  // a member: the hub; the hub: its members
};

// One BBS: its game folder, its crashmail (a *.msg netmail area, a packet
// password for each link, a member's route of everything to the hub, the
// hub's route to each member) and its binkd (outbound domain matching
// crashmail's outbound, a session password a link; the hub listens on
// loopback only, and never calls its members).
void lay_out(const Bbs& b, int hub_port, bool hub) {
  std::string nodes, routes, binkd_nodes;
  for (const std::string& peer : b.peers) {
    nodes += "NODE " + peer + " \"\" \"pktpw\" PACKNETMAIL\n";
    routes += hub ? "ROUTE \"" + peer + "\" \"" + peer + "\" " + b.address + "\n"
                  : "ROUTE \"*:*/*.*\" \"" + peer + "\" " + b.address + "\n";
    binkd_nodes += "node " + peer + "@testnet " + (hub ? "-" : "127.0.0.1:" + std::to_string(hub_port)) + " sesspw\n";
  }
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
             + nodes + routes +
             "NETMAIL \"NETMAIL\" " + b.address + " MSG \"" + b.root + "/netmail\"\n"
             "AREA \"BAD\" " + b.address + " MSG \"" + b.root + "/bad\"\n");
  write_file(b.root + "/binkd.cfg",
             "sysname \"" + b.name + "\"\nsysop \"" + b.name + " Sysop\"\nlocation \"Loopback\"\n"
             "nodeinfo 115200,TCP,BINKP\n"
             "domain testnet " + b.root + "/out 21\n"
             "address " + b.address + "@testnet\n" +
             (hub ? "listen 127.0.0.1:" + std::to_string(hub_port) + "\n" : std::string()) +
             "log " + b.root + "/binkd.log\nloglevel 4\nconlog 0\n"
             "timeout 10\nconnect-timeout 5\ntry 1\n"
             "inbound " + b.root + "/inbound\ninbound-nonsecure " + b.root + "/insecure\ntemp-inbound " + b.root + "/btemp\n"
             + binkd_nodes);
  std::string cfg = "league TORVAL01\nleague-address " + b.address + "\nleague-hub 21:1/100\nleague-netmail " + b.root +
                    "/netmail\nleague-bbs " + b.name + "\n";
  if (hub) {
    cfg += "league-members league.members\n";
    write_file(b.root + "/game/league.members", "21:1/101 Member Board BBS\n21:1/102 Third Board BBS\n");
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
    hub_ = {"The Hub BBS", dir_.path() + "/hub", "21:1/100", {"21:1/101", "21:1/102"}};
    member_ = {"Member Board BBS", dir_.path() + "/member", "21:1/101", {"21:1/100"}};
    third_ = {"Third Board BBS", dir_.path() + "/third", "21:1/102", {"21:1/100"}};
    port_ = free_port();
    ASSERT_GT(port_, 0);
    lay_out(hub_, port_, true);
    lay_out(member_, port_, false);
    lay_out(third_, port_, false);
    players(hub_.root + "/game", "Hub Player", "Hub Castle", "Hubby", 500);
    players(member_.root + "/game", "Mem Player", "Member Palace", "Memo", 300);
    players(third_.root + "/game", "Third Player", "Third Tower", "Thirza", 400);
    share_key(member_);
    share_key(third_);
    binkd_ = spawn({"binkd", "-s", hub_.root + "/binkd.cfg"}, hub_.root, hub_.root + "/binkd.out");
    ASSERT_TRUE(listening(port_)) << read_file(hub_.root + "/binkd.out") << logs(hub_);
  }

  void TearDown() override {
    if (binkd_ > 0) {
      ::kill(binkd_, SIGTERM);
      ::waitpid(binkd_, nullptr, 0);
    }
    ::chdir(dir_.path().c_str());
  }

  int tool(const Bbs& b, std::vector<std::string> argv) { return run(argv, b.root, b.root + "/tools.log"); }
  // One run of the exchange; its output alone in `league.out`.
  int league(const Bbs& b) {
    ::unlink((b.root + "/league.out").c_str());
    return run({TORVAL_BINARY, "--league"}, b.root + "/game", b.root + "/league.out");
  }
  std::string out(const Bbs& b) { return read_file(b.root + "/league.out"); }
  std::string logs(const Bbs& b) {
    return read_file(b.root + "/tools.log") + read_file(b.root + "/crashmail.log") + read_file(b.root + "/binkd.log");
  }

  // The documented way in: the hub's sysop makes the member's key, the
  // member's sysop enters it on standard input.
  void share_key(const Bbs& member) {
    std::string made = member.root + "/key.out";
    ::unlink(made.c_str());
    ASSERT_EQ(run({TORVAL_BINARY, "--league-key", member.address}, hub_.root + "/game", made), 0) << read_file(made);
    std::string shown = read_file(made);
    write_file(member.root + "/key.txt", shown.substr(shown.rfind(":\n") + 2, 64) + "\n");
    ASSERT_EQ(run({TORVAL_BINARY, "--league-key", "21:1/100"}, member.root + "/game", member.root + "/key.out",
                  member.root + "/key.txt"),
              0)
        << read_file(made);
    ::unlink((member.root + "/key.txt").c_str());
  }

  // What a member's netmail folder holds reaches the hub's, and back.
  void to_hub(const Bbs& m) {
    ASSERT_EQ(tool(m, {"crashmail", "SETTINGS", m.root + "/crashmail.prefs", "SCAN"}), 0) << logs(m);
    ASSERT_EQ(tool(m, {"binkd", "-p", "-P", "21:1/100", m.root + "/binkd.cfg"}), 0) << logs(m);
    ASSERT_EQ(tool(hub_, {"crashmail", "SETTINGS", hub_.root + "/crashmail.prefs", "TOSS"}), 0) << logs(hub_);
  }
  void from_hub(const Bbs& m) {
    ASSERT_EQ(tool(hub_, {"crashmail", "SETTINGS", hub_.root + "/crashmail.prefs", "SCAN"}), 0) << logs(hub_);
    ASSERT_EQ(tool(m, {"binkd", "-p", "-P", "21:1/100", m.root + "/binkd.cfg"}), 0) << logs(m);
    ASSERT_EQ(tool(m, {"crashmail", "SETTINGS", m.root + "/crashmail.prefs", "TOSS"}), 0) << logs(m);
  }
  // A member's SCORES of a new day: its league.dat forgets the day it sent.
  void new_day(const Bbs& m) {
    std::string dat = read_file(m.root + "/game/league.dat");
    size_t d = dat.find("\nD ");
    if (d != std::string::npos) dat.erase(d + 1, dat.find('\n', d + 1) - d);
    write_file(m.root + "/game/league.dat", dat);
  }
  bool says(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  TempDir dir_;
  Bbs hub_, member_, third_;
  std::vector<MailMessage> letters_;
  int port_ = 0;
  pid_t binkd_ = -1;
};

TEST_F(LeagueLoopback, ScoresGoToTheHubAndStandingsReachEveryMember) {
  // Both members: SCORES into their netmail, packed and carried to the hub.
  for (const Bbs* m : {&member_, &third_}) {
    ASSERT_EQ(league(*m), 0) << out(*m);
    EXPECT_TRUE(says(out(*m), "wrote 2.msg to 21:1/100: SCORES")) << out(*m);
    to_hub(*m);
  }
  // Hub: tossed into its netmail, read, answered.
  ASSERT_EQ(league(hub_), 0) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: SCORES 1, 1 boards")) << out(hub_) << logs(hub_);
  EXPECT_TRUE(says(out(hub_), "from 21:1/102: SCORES 1, 1 boards")) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "to 21:1/101: STANDINGS 1, 3 boards")) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "to 21:1/102: STANDINGS 1, 3 boards")) << out(hub_);
  EXPECT_FALSE(says(out(hub_), "refused")) << out(hub_);

  // Member: the next poll brings the STANDINGS, with the other member's board.
  from_hub(member_);
  ASSERT_EQ(league(member_), 0);
  EXPECT_TRUE(says(out(member_), "from 21:1/100: STANDINGS 1, 3 boards")) << out(member_) << logs(member_);
  EXPECT_FALSE(says(out(member_), "refused")) << out(member_);

  // The member's N: one table of the three BBSes' boards, the caller's marked.
  ASSERT_EQ(::chdir((member_.root + "/game").c_str()), 0);
  Visit v = run_torval({"-L", "-U", "Mem Player", "--no-delay"}, "NSQQY  ");
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  auto screen = render(v.output, 400, 80);
  std::string all;
  for (const auto& l : screen) all += l + "\n";
  ASSERT_EQ(v.exit_code, 0) << v.errors << all;
  EXPECT_TRUE(screen_has(screen, "League TORVAL01"));
  EXPECT_TRUE(screen_has(screen, "   1  Hub Castle                     The Hub BBS                500"));
  EXPECT_TRUE(screen_has(screen, "   2  Third Tower                    Third Board BBS            400"));
  EXPECT_TRUE(screen_has(screen, "   3  Member Palace                  Member Board BBS           300 < you"));
}

// 21:1/102 writes SCORES in 21:1/101's name, origin and all, with a huge
// sequence, and sends it over its own passworded link: the hub refuses it
// (it is not signed with 21:1/101's key), and 21:1/101's real SCORES are
// taken after it.
TEST_F(LeagueLoopback, AForgedScoresIsRefusedAndTheRealMemberIsTaken) {
  LeagueBody forged;
  forged.kind = BodyKind::scores;
  forged.league = "TORVAL01";
  forged.from = {21, 1, 101, 0};
  forged.sequence = 999999;
  forged.scores = {{999999, "Forged Fortress", "Faker"}};
  forged.date = "2026-12-22";
  std::vector<KeyLine> keys;
  std::string why;
  ASSERT_TRUE(read_keys(third_.root + "/game/league.keys", keys, why)) << why;
  NetMsg m;
  m.from = m.to = "Torval III";
  m.subject = "TORVAL TORVAL01";
  m.date = "22 Dec 26  07:00:00";
  m.orig_zone = m.dest_zone = 21;
  m.orig_net = m.dest_net = 1;
  m.orig_node = 101;
  m.dest_node = 100;
  m.attr = MSG_PRIVATE | MSG_LOCAL;
  m.body = route_kludges({21, 1, 100, 0}, {21, 1, 101, 0}, 7) + write_body(forged, keys.at(0).key);
  write_file(third_.root + "/netmail/2.msg", encode_msg(m));
  to_hub(third_);
  ASSERT_EQ(league(member_), 0) << out(member_);
  to_hub(member_);

  ASSERT_EQ(league(hub_), 0) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: bad authenticator")) << out(hub_) << logs(hub_);
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: SCORES 1, 1 boards")) << out(hub_);
  EXPECT_FALSE(says(read_file(hub_.root + "/game/league.dat"), "Forged"));
}

// The hub changes 21:1/101's key and the member has not entered it yet:
// each side refuses the other; once the member enters it, its next SCORES
// is taken.
TEST_F(LeagueLoopback, AKeyChangedOnOneSideIsRefusedUntilBothHaveIt) {
  ASSERT_EQ(run({TORVAL_BINARY, "--league-key", "21:1/101"}, hub_.root + "/game", hub_.root + "/newkey.out"), 0);
  ASSERT_EQ(league(member_), 0) << out(member_);
  to_hub(member_);
  ASSERT_EQ(league(hub_), 0);
  EXPECT_TRUE(says(out(hub_), "refused")) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: bad authenticator")) << out(hub_);

  share_key(member_);
  new_day(member_);
  ASSERT_EQ(league(member_), 0) << out(member_);
  to_hub(member_);
  ASSERT_EQ(league(hub_), 0);
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: SCORES 2, 1 boards")) << out(hub_);
}

// A member loses league.dat: its numbers start again at 1 and the hub
// refuses them as old, until the hub's sysop resets it.
TEST_F(LeagueLoopback, AResetLetsAMemberThatLostLeagueDatBackIn) {
  for (int day = 0; day < 2; ++day) {
    if (day) new_day(member_);
    ASSERT_EQ(league(member_), 0);
    to_hub(member_);
    ASSERT_EQ(league(hub_), 0);
  }
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: SCORES 2, 1 boards")) << out(hub_);
  ::unlink((member_.root + "/game/league.dat").c_str());
  ASSERT_EQ(league(member_), 0);
  to_hub(member_);
  ASSERT_EQ(league(hub_), 0);
  EXPECT_TRUE(says(out(hub_), "sequence 1 taken already")) << out(hub_);

  ASSERT_EQ(run({TORVAL_BINARY, "--league-reset", "21:1/101"}, hub_.root + "/game", hub_.root + "/reset.out"), 0);
  EXPECT_TRUE(says(read_file(hub_.root + "/reset.out"), "reset 21:1/101: its last sequence taken, 2, forgotten"));
  new_day(member_);
  ASSERT_EQ(league(member_), 0);
  to_hub(member_);
  ASSERT_EQ(league(hub_), 0);
  EXPECT_TRUE(says(out(hub_), "from 21:1/101: SCORES 2, 1 boards")) << out(hub_);
}

// A player of 21:1/101 writes to a player of 21:1/102: the letter goes to
// the hub, on to 21:1/102, into the recipient's mailbox; the reply comes
// back the same way.
TEST_F(LeagueLoopback, ALetterGoesToAPlayerOfTheOtherMemberAndTheReplyComesBack) {
  auto post = [&](const Bbs& from, LeagueMail letter) {
    ASSERT_EQ(::chdir((from.root + "/game").c_str()), 0);
    LeagueConfig c;
    std::string why;
    ASSERT_TRUE(parse_league_config(read_file("torval.cfg"), "torval.cfg", c, why)) << why;
    ASSERT_TRUE(league_post(c, letter, std::time(nullptr), nullptr, why)) << why;
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  };
  auto inbox = [&](const Bbs& b, const std::string& player) {
    ASSERT_EQ(::chdir((b.root + "/game").c_str()), 0);
    gamedb_close();
    std::vector<MailMessage> got = mailbox(player);
    gamedb_close();
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    ASSERT_EQ(got.size(), 1u) << player;
    letters_.push_back(got[0]);
  };
  auto relay = [&](const Bbs& from, const Bbs& to) {
    to_hub(from);
    ASSERT_EQ(league(hub_), 0) << out(hub_);
    EXPECT_TRUE(says(out(hub_), "MAIL")) << out(hub_) << logs(hub_);
    from_hub(to);
    ASSERT_EQ(league(to), 0) << out(to);
    EXPECT_TRUE(says(out(to), "delivered letter from")) << out(to) << logs(to);
  };
  post(member_, {{}, "Member Palace", "Memo", {21, 1, 102, 0}, "Third Tower", "Thirza", "Truce?",
                 {"Shall we share the modems?"}});
  relay(member_, third_);
  inbox(third_, "Third Player");
  EXPECT_EQ(letters_[0].subject, "Truce?");
  EXPECT_EQ(letters_[0].body, std::vector<std::string>{"Shall we share the modems?"});
  EXPECT_EQ(letters_[0].from.handle, "Memo");
  EXPECT_TRUE(says(letters_[0].from.bbs, "21:1/101")) << letters_[0].from.bbs;
  EXPECT_FALSE(says(read_file(third_.root + "/game/torval.log"), "share the modems"));

  post(third_, {{}, "Third Tower", "Thirza", {21, 1, 101, 0}, "Member Palace", "Memo", "Re: Truce?", {"Deal."}});
  relay(third_, member_);
  inbox(member_, "Mem Player");
  EXPECT_EQ(letters_[1].subject, "Re: Truce?");
  EXPECT_EQ(letters_[1].from.board, "Third Tower");
}

// The hub's 7-day league season began a week ago: its run after the
// members' SCORES ends it, the final standings travel with a signed season
// line through crashmail and binkd, and the hub and both members record the
// same final table in their halls of fame, as "league season 1".
TEST_F(LeagueLoopback, ALeagueSeasonEndsWithTheSameFinalTableOnEveryBbs) {
  const std::string start = local_date_from_today(-7);
  std::string cfg = read_file(hub_.root + "/game/torval.cfg");
  write_file(hub_.root + "/game/torval.cfg", cfg + "league-season-days 7\nleague-season-start " + start + "\n");

  for (const Bbs* m : {&member_, &third_}) {
    ASSERT_EQ(league(*m), 0) << out(*m);
    to_hub(*m);
  }
  ASSERT_EQ(league(hub_), 0) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "league season 1 ended: won by Hub Castle|Hubby of 21:1/100")) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "to 21:1/101: STANDINGS 1, 3 boards, season 1 final")) << out(hub_);
  EXPECT_TRUE(says(out(hub_), "league season 1 recorded in the hall of fame: 3 boards")) << out(hub_);
  for (const Bbs* m : {&member_, &third_}) {
    from_hub(*m);
    ASSERT_EQ(league(*m), 0) << out(*m);
    EXPECT_TRUE(says(out(*m), "league season 1 ended: its final standings kept")) << out(*m) << logs(*m);
    EXPECT_TRUE(says(out(*m), "league season 1 recorded in the hall of fame: 3 boards")) << out(*m);
    EXPECT_FALSE(says(out(*m), "ignored")) << out(*m);
  }

  auto hall_of = [&](const Bbs& b) {
    EXPECT_EQ(::chdir((b.root + "/game").c_str()), 0);
    gamedb_close();
    std::vector<std::string> rows;
    for (const HallEntry& e : hall_of_fame())
      rows.push_back(e.league + " " + std::to_string(e.season) + " " + std::to_string(e.place) + " " + e.board + "|" +
                     e.handle + " " + e.bbs + " " + std::to_string(e.score) + " " + std::to_string(e.first_day) + "-" +
                     std::to_string(e.last_day));
    gamedb_close();
    EXPECT_EQ(::chdir(dir_.path().c_str()), 0);
    return rows;
  };
  std::vector<std::string> hub_hall = hall_of(hub_);
  ASSERT_EQ(hub_hall.size(), 3u);
  EXPECT_TRUE(says(hub_hall[0], "TORVAL01 1 1 Hub Castle|Hubby The Hub BBS 500")) << hub_hall[0];
  EXPECT_TRUE(says(hub_hall[2], "TORVAL01 1 3 Member Palace|Memo Member Board BBS 300")) << hub_hall[2];
  EXPECT_EQ(hall_of(member_), hub_hall);
  EXPECT_EQ(hall_of(third_), hub_hall);

  // A member's F shows it, and N's table says the season is over.
  ASSERT_EQ(::chdir((member_.root + "/game").c_str()), 0);
  Visit v = run_torval({"-L", "-U", "Mem Player", "--no-delay"}, "FNSQQY  ");
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  auto screen = render(v.output, 400, 80);
  EXPECT_TRUE(screen_has(screen, "League TORVAL01 season 1")) << v.output;
  EXPECT_TRUE(screen_has(screen, "Hub Castle")) << v.output;
  EXPECT_TRUE(screen_has(screen, "League season 1 is over: its table is in the hall of fame (F).")) << v.output;
}

// A letter whose subject and lines hold the texts' codes, escapes,
// control bytes and CP437 (the soft carriage return 0x8D of FidoNet among
// them, and 0xFF) goes through crashmail and binkd as it was typed, its
// control bytes blanks; a line longer than a letter's is cut to it.
TEST_F(LeagueLoopback, ALetterOfCodesEscapesAndCp437ArrivesAsTyped) {
  ASSERT_EQ(::chdir((member_.root + "/game").c_str()), 0);
  LeagueConfig c;
  std::string why;
  ASSERT_TRUE(parse_league_config(read_file("torval.cfg"), "torval.cfg", c, why)) << why;
  const std::string cp437 = "\xc4\xcd\xb3\x8d\x8a\xe1\xff|";
  bool posted = league_post(c,
                            {{},
                             "Member Palace",
                             "Memo",
                             {21, 1, 102, 0},
                             "Third Tower",
                             "Thirza",
                             "~SA |BN\x1b[2J\x1b]0;owned\x07",
                             {"~CR |AU ~TS",
                              "a\x1b[6nb\x01"
                              "c\x1b"
                              "d" +
                                  cp437,
                              "END 00000000", std::string(1000, 'w')}},
                            std::time(nullptr), nullptr, why);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  ASSERT_TRUE(posted) << why;
  to_hub(member_);
  ASSERT_EQ(league(hub_), 0) << out(hub_);
  from_hub(third_);
  ASSERT_EQ(league(third_), 0) << out(third_);
  EXPECT_TRUE(says(out(third_), "delivered letter from")) << out(third_) << logs(third_);
  ASSERT_EQ(::chdir((third_.root + "/game").c_str()), 0);
  gamedb_close();
  std::vector<MailMessage> got = mailbox("Third Player");
  gamedb_close();
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].subject, "~SA |BN [2J ]0;owned");
  EXPECT_EQ(got[0].body, (std::vector<std::string>{"~CR |AU ~TS", "a [6nb c d" + cp437, "END 00000000",
                                                   std::string(78, 'w')}));
}

}  // namespace
