// What the kit makes of drop files, options and torval.cfg, as a door the
// BBS started reads it, and the kit errors of a drop file or connection it
// cannot use.
#include "visit_fixture.h"

namespace {

using namespace visit_tests;

// What od_init makes of drop files and options, as the game reads it.
void report_game() {
  // Puts the whole record on one line, so a test can compare from the front and stop where its
  // interest ends. The bar after each field shows that a value ends there, and `|end` tells report
  // that the record is complete. The charset prints as 8 for UTF-8 and 437 for anything else.
  od_printf("user=%s|bbs=%s|node=%d|time=%d|ansi=%d|size=%dx%d|charset=%d|conn=%s|drop=%s|end",
            od_control.user_name, od_control.system_name, od_control.od_node, od_control.time_limit_minutes,
            od_control.user_ansi ? 1 : 0, od_control.user_screen_cols, od_control.user_screen_rows,
            od_control.charset == CharsetMode::utf8 ? 8 : 437, od_control.connection_kind.c_str(),
            od_control.dropfile_path.c_str());
  od_exit(0, false);
}

// Runs one door on a pair of pipes, types keys and returns what it printed up to `|end`. If the
// door exits with another status than 0, the result is "exit N: " and its stderr instead, which is
// how the error tests below see a message.
std::string report(const std::vector<std::string>& args, const std::string& keys = "") {
  // in carries keys to the door, out carries its screen back. The test must close its copies of
  // the door's ends, or reading out would not see end of file when the door dies early.
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return "pipe failed";
  pid_t pid = start_door(args, in[0], out[1], {in[1], out[0]}, report_game);
  ::close(in[0]);
  ::close(out[1]);
  // A door that ends at once may not read them: a failed write is fine.
  if (::write(in[1], keys.data(), keys.size()) < 0) {
  }
  ::close(in[1]);
  // Read before waiting: a door blocked on a full pipe would not exit.
  std::string got = read_until(out[0], "|end");
  ::close(out[0]);
  int code = wait_door(pid);
  return code == 0 ? got : "exit " + std::to_string(code) + ": " + read_file("err.txt");
}

TEST_F(Visit, ControlRecordFromDropFileAndOptions) {
  // The caller's first and last name are two lines here, joined as "Peter Parker" in the report.
  // The final line, 50, comes back as time=50.
  std::string dorinfo = "Dark Side BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nPeter\r\nParker\r\n"
                        "Here\r\n0\r\n30\r\n50\r\n";
  std::vector<std::string> chain(23, "0");
  // Index n is line n + 1 of CHAIN.TXT. The time is in seconds, so 600.00 is reported as 10
  // minutes; 132 and 50 become the screen size, and the 1 at index 13 gives ansi=1.
  chain[1] = "Spidey", chain[2] = "Peter Parker", chain[8] = "132", chain[9] = "50", chain[13] = "1",
  chain[15] = "600.00", chain[21] = "The Web";
  std::string chain_txt;
  for (auto& l : chain) chain_txt += l + "\n";
  write_file("door32.sys", door32(2, -1, "Ann Caller", 0, 4));
  write_file("DORINFO1.DEF", dorinfo);
  write_file("CHAIN.TXT", chain_txt);
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // All three drop files lie in the folder, and without -D door32.sys is the one used. -U and -T
  // win over the drop file, but -N and --bbs-name only fill what it leaves out: node stays 4
  // against -N 9, while DORINFO1.DEF, read with -N 3, gives node 3. A local visit without -U asks
  // for the name, trims the blanks around it and asks again after an empty answer.
  const Case cases[] = {
      {{}, "user=Ann Caller|bbs=Torval BBS|node=4|time=30|ansi=0|size=80x24|charset=437|conn=stdio|drop=door32.sys"},
      {{"-T", "5", "--bbs-name", "My BBS", "-N", "9", "-U", "Bob"},
       "user=Bob|bbs=My BBS|node=4|time=5|ansi=0|size=80x24|charset=437|conn=stdio|drop=door32.sys"},
      {{"-D", "DORINFO1.DEF", "--bbs-name", "Ignored", "--charset", "utf8"},
       "user=Peter Parker|bbs=Dark Side BBS|node=1|time=50|ansi=0|size=80x24|charset=8|conn=stdio|drop=DORINFO1.DEF"},
      {{"-D", "DORINFO1.DEF", "-N", "3"}, "user=Peter Parker|bbs=Dark Side BBS|node=3|"},
      {{"-D", "CHAIN.TXT"}, "user=Peter Parker|bbs=The Web|node=1|time=10|ansi=1|size=132x50|"},
      {{"-L", "-U", "Sysop"}, "user=Sysop|bbs=Torval BBS|node=1|time=60|ansi=1|size=80x24|charset=437|conn=local|drop=|end"},
      {{"--local", "-N", "2"}, "Your name:   Local Hero \r\nuser=Local Hero|bbs=Torval BBS|node=2|"},
      {{"-L"}, "Your name: \r\nYour name:   Local Hero \r\nuser=Local Hero|"},
  };
  for (const Case& c : cases) {
    // Only the bare -L row sends an empty line first, to see the prompt repeated.
    std::string keys = c.args == std::vector<std::string>{"-L"} ? "\r  Local Hero \r" : "  Local Hero \r";
    std::string got = report(c.args, keys);
    // Compares only as far as want goes, so a shorter row leaves the later fields unchecked.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << testing::PrintToString(c.args);
  }
  // The name typed keeps the letters CP437 has, typed as CP437 or as UTF-8.
  EXPECT_EQ(report({"-L"}, "Jos\x82 \xc3\xb1\r").substr(0, 31),
            "Your name: Jos\x82 \xa4\r\nuser=Jos\x82 \xa4|");
  // A local terminal that speaks UTF-8 gets UTF-8, unless told otherwise.
  child_lang = "en_GB.UTF-8";
  // child_lang is the locale for the doors started from here on, so it is set back to C at the
  // end.
  EXPECT_NE(report({"-L", "-U", "S"}).find("charset=8|conn=local"), std::string::npos);
  EXPECT_NE(report({"-L", "-U", "S", "--charset", "cp437"}).find("charset=437|"), std::string::npos);
  EXPECT_NE(report({}).find("charset=437|conn=stdio"), std::string::npos);  // a BBS's pty: never guessed
  child_lang = "C";
}

// Many BBSes run on handles: --alias (player-name alias in torval.cfg)
// names the player by the drop file's alias line; a format without one
// keeps the real name.
TEST_F(Visit, AliasNamesThePlayerWhereTheDropFileHasOne) {
  std::vector<std::string> door_sys(52, "0");
  door_sys[0] = "COM0:", door_sys[3] = "2", door_sys[9] = "Jane Caller", door_sys[18] = "45", door_sys[19] = "GR",
  door_sys[20] = "25", door_sys[35] = "\x1b[5mJaneC";
  std::vector<std::string> chain(23, "0");
  chain[1] = "Spidey", chain[2] = "Peter Parker", chain[15] = "600.00", chain[21] = "The Web";
  auto lines = [](const std::vector<std::string>& l) {
    std::string s;
    for (auto& x : l) s += x + "\r\n";
    return s;
  };
  write_file("DOOR32.SYS", door32(2, -1));
  write_file("DOOR.SYS", lines(door_sys));
  write_file("CHAIN.TXT", lines(chain));
  write_file("DORINFO1.DEF", "BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nPeter\r\nParker\r\n"
                             "Here\r\n1\r\n30\r\n50\r\n");
  struct Case {
    std::vector<std::string> args;
    // An empty cfg means no torval.cfg for that row; log is a piece of text to find in torval.log.
    std::string cfg, user, log;
  };
  const Case cases[] = {
      {{"-D", "DOOR32.SYS", "--alias"}, "", "Annie", "caller 'Annie' (alias)"},
      {{"-D", "DOOR.SYS", "--alias"}, "", "JaneC", "caller 'JaneC' (alias)"},
      {{"-D", "CHAIN.TXT", "--alias"}, "", "Spidey", "caller 'Spidey' (alias)"},
      {{"-D", "DORINFO1.DEF", "--alias"}, "", "Peter Parker", "caller 'Peter Parker' (real name: the drop file has no alias)"},
      {{"-D", "DOOR32.SYS"}, "player-name alias\n", "Annie", "(alias)"},
      {{"-D", "DOOR32.SYS", "--player-name", "real"}, "player-name alias\n", "Ann Caller", "caller 'Ann Caller', drop"},
      {{"-D", "DOOR.SYS"}, "", "Jane Caller", "caller 'Jane Caller', drop"},  // the default: stored files rely on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + c.cfg);
    ::unlink("torval.log");
    // The rows share one folder, so a torval.cfg from the row before would still apply.
    if (c.cfg.empty()) ::unlink("torval.cfg");
    else write_file("torval.cfg", c.cfg);
    std::string got = report(c.args);
    // 6 is the length of "user=" plus the closing bar. For Annie that compares 11 characters,
    // "user=Annie|", so a longer name starting the same way fails.
    EXPECT_EQ(got.substr(0, 6 + c.user.size()), "user=" + c.user + "|") << got;
    EXPECT_NE(read_file("torval.log").find(c.log), std::string::npos) << read_file("torval.log");
  }
}

TEST_F(Visit, ConfigFileSetsWhatTheCommandLineLeaves) {
  write_file("DOOR32.SYS", door32(2, -1));
  write_file("torval.cfg", "time 7\nbbs-name Cfg BBS\ncharset utf8\n");
  // Three sources meet here: name and node come from the drop file, time and bbs from torval.cfg,
  // and the charset from the command line, which beats the file's utf8.
  std::string want = "user=Ann Caller|bbs=Cfg BBS|node=4|time=7|ansi=1|size=80x24|charset=437|conn=stdio";
  EXPECT_EQ(report({"--charset", "cp437"}).substr(0, want.size()), want);
}

// A port on loopback that refuses connections: bound, never listening.
int refusing_port(int& fd) {
  // The caller owns fd and must keep it open while the port is in use: closing it would free the
  // port for another program.
  fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in `a` is still 0, which lets the system pick a free one; getsockname then reads back
  // which it was. A failure returns 0, which --connect does not accept as a port, so the row that
  // uses it fails.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 0;
  return ntohs(a.sin_port);
}

TEST_F(Visit, DropFileAndConnectionProblemsAreKitErrors) {
  int bound = -1;
  std::string port = std::to_string(refusing_port(bound));
  struct Case {
    std::vector<std::string> args;
    std::string file, bytes;
    std::string message;
  };
  const Case cases[] = {
      {{}, "", "", "no drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT) in "},
      {{"-D", "/nowhere/DOOR32.SYS"}, "", "", "/nowhere/DOOR32.SYS: No such file or directory"},
      {{"-D", "DOOR32.SYS"}, "DOOR32.SYS", "2\r\n-1\r\n38400\r\n", "DOOR32.SYS line 7: alias is missing"},
      {{}, "door.sys", "COM1:\r\n", "door.sys line 4: node number is missing"},
      {{"-D", "callinfo.txt"}, "callinfo.txt", "x\n", "callinfo.txt: not a drop file name"},
      {{"-S", "77"}, "DOOR32.SYS", door32(2, -1), "socket 77 is not open"},
      {{"--connect", port}, "DOOR32.SYS", door32(2, -1),
       "cannot connect to 127.0.0.1:" + port + " (--connect): Connection refused"},
      {{"-U", "\x1b[2J\x07"}, "DOOR32.SYS", door32(2, -1), "the caller's name given with -U has no printable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A drop file left by the row before would be found by a row without -D, and an old log could
    // satisfy the checks below.
    for (const char* f : {"DOOR32.SYS", "door.sys", "callinfo.txt", "torval.log", "hook.txt"}) ::unlink(f);
    if (!c.file.empty()) write_file(c.file, c.bytes);
    std::string got = report(c.args);
    // "exit 2: " is 8 characters long, put there by report; the door's own message starts right
    // after it.
    EXPECT_EQ(got.substr(0, 8), "exit 2: ");
    // stderr is a file here, as under a BBS: no "torval:" in front.
    EXPECT_EQ(got.substr(8, c.message.size()), c.message) << got;
    std::string log = read_file("torval.log");
    EXPECT_NE(log.find("error: " + c.message), std::string::npos) << log;
    EXPECT_NE(log.find("end: kit error, errorlevel 2"), std::string::npos);
    EXPECT_EQ(log.find("start:"), std::string::npos);  // no made-up caller
  }
  ::close(bound);
}

}  // namespace
