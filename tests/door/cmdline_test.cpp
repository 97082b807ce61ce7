// The kit's command line and torval.cfg: what each option sets, which
// arguments are left for the game, and the errors a sysop sees.
#include "door/cmdline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/od.h"
#include "support/harness.h"

namespace {

// Puts a program name in front, so the parser finds the arguments from index 1 on, as main would
// pass them. args is a copy, so the insert leaves the case tables alone. No null pointer follows
// the last argument as it does in main's argv: the count alone marks the end.
CmdLineResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "torval");
  return parse_kit_options(static_cast<int>(args.size()), args.data());
}

// Each row is parsed on its own, and its check looks at the fields its options should have filled.
// `*o.field` reads a value, while a bare `o.field` asks whether the option was given at all:
// `--player-name Real` must leave alias set to false, an empty command line must leave local
// unset.
TEST(CmdLine, EachOptionInEverySpelling) {
  struct Case {
    std::vector<const char*> args;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*check)(const KitOptions&);
  };
  const Case cases[] = {
      {{"-L", "-U", "Sysop Sam"}, [](const KitOptions& o) { EXPECT_TRUE(*o.local); EXPECT_EQ(*o.user, "Sysop Sam"); }},
      {{"--local", "--user=Sam"}, [](const KitOptions& o) { EXPECT_TRUE(*o.local); EXPECT_EQ(*o.user, "Sam"); }},
      {{"-D", "/bbs/DOOR32.SYS"}, [](const KitOptions& o) { EXPECT_EQ(*o.dropfile, "/bbs/DOOR32.SYS"); }},
      {{"--dropfile=/bbs/door.sys"}, [](const KitOptions& o) { EXPECT_EQ(*o.dropfile, "/bbs/door.sys"); }},
      {{"-S5", "--raw"}, [](const KitOptions& o) { EXPECT_EQ(*o.socket_fd, 5); EXPECT_TRUE(*o.raw); }},
      {{"--socket", "7", "--stdio"}, [](const KitOptions& o) { EXPECT_EQ(*o.socket_fd, 7); EXPECT_TRUE(*o.stdio); }},
      {{"-N", "2", "-T30"}, [](const KitOptions& o) { EXPECT_EQ(*o.node, 2); EXPECT_EQ(*o.time_minutes, 30); }},
      {{"--node=12", "--time", "5"}, [](const KitOptions& o) { EXPECT_EQ(*o.node, 12); EXPECT_EQ(*o.time_minutes, 5); }},
      {{"--charset", "UTF8"}, [](const KitOptions& o) { EXPECT_EQ(*o.charset, CharsetMode::utf8); }},
      {{"--charset=cp437"}, [](const KitOptions& o) { EXPECT_EQ(*o.charset, CharsetMode::cp437); }},
      {{"--charset", "ASCII"}, [](const KitOptions& o) { EXPECT_EQ(*o.charset, CharsetMode::ascii); }},
      {{"--bbs-name", "The Dark Side"}, [](const KitOptions& o) { EXPECT_EQ(*o.bbs_name, "The Dark Side"); }},
      {{"--no-delay", "--seed", "4294967295"},
       [](const KitOptions& o) { EXPECT_TRUE(*o.no_delay); EXPECT_EQ(*o.seed, 4294967295u); }},
      {{"--connect", "4321"},
       [](const KitOptions& o) { EXPECT_EQ(*o.connect_host, "127.0.0.1"); EXPECT_EQ(*o.connect_port, 4321); }},
      {{"--connect=localhost:80"},
       [](const KitOptions& o) { EXPECT_EQ(*o.connect_host, "localhost"); EXPECT_EQ(*o.connect_port, 80); }},
      {{"--connect", "[::1]:65535"},
       [](const KitOptions& o) { EXPECT_EQ(*o.connect_host, "::1"); EXPECT_EQ(*o.connect_port, 65535); }},
      // Without brackets the port is what follows the last colon.
      {{"--connect", "::1:2323"},
       [](const KitOptions& o) { EXPECT_EQ(*o.connect_host, "::1"); EXPECT_EQ(*o.connect_port, 2323); }},
      {{"--telnet", "--alias"}, [](const KitOptions& o) { EXPECT_TRUE(*o.telnet); EXPECT_TRUE(*o.alias); }},
      {{"--player-name", "Real"}, [](const KitOptions& o) { EXPECT_FALSE(*o.alias); }},
      {{"-h"}, [](const KitOptions& o) { EXPECT_TRUE(o.help); }},
      {{"--version"}, [](const KitOptions& o) { EXPECT_TRUE(o.version); }},
      {{}, [](const KitOptions& o) { EXPECT_FALSE(o.local); EXPECT_FALSE(o.dropfile); EXPECT_FALSE(o.node); }},
  };
  for (const Case& c : cases) {
    CmdLineResult r = parse(c.args);
    // The last row has no args[0] to name it by.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    // A failed parse has to stop the test here, because the checks dereference fields that may
    // then hold nothing.
    ASSERT_EQ(r.error, "");
    c.check(r.options);
  }
}

TEST(CmdLine, FreeArgumentsExcludeOptionValues) {
  // The game looks for its sysop switch only in these: a drop file in a
  // folder called config must not open the sysop menu.
  CmdLineResult r = parse({"-D", "/bbs/config/door32.sys", "CONFIG", "--user", "config", "-N", "3", "extra",
                           "--", "--local", "-"});
  ASSERT_EQ(r.error, "");
  // -D, --user and -N each swallow the argument after them, which leaves CONFIG and extra. The
  // bare -- is dropped and ends the options, so --local behind it is kept as plain text, as is the
  // lone dash.
  EXPECT_EQ(r.free_args, (std::vector<std::string>{"CONFIG", "extra", "--local", "-"}));
  // The --local behind -- must not be applied as an option as well.
  EXPECT_FALSE(r.options.local);
}

TEST(CmdLine, ErrorsNameTheOption) {
  // The second half of a row is a piece of the message, not all of it. 4294967296 is one past the
  // largest seed, and node 0 is below the range of 1 to 65535. A control character in an argument
  // is shown as a question mark, which keeps the message on one line.
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"--x"}, "unknown option '--x'"},
      {{"-q"}, "unknown option '-q'"},
      {{"--frobnicate=3"}, "unknown option '--frobnicate'"},
      {{"-N"}, "option '-N' needs a value"},
      {{"--node", "two"}, "option '--node': node 'two' is not a number from 1 to 65535"},
      {{"-N", "0"}, "option '-N': node '0'"},
      {{"--time=-5"}, "option '--time'"},
      {{"--socket", "3x"}, "option '--socket'"},
      {{"--charset", "latin1"}, "charset 'latin1' is not cp437, utf8 or ascii"},
      {{"--local=yes"}, "option '--local' takes no value"},
      {{"--seed", "4294967296"}, "option '--seed'"},
      {{"-U", ""}, "option '-U': the caller's name is empty"},
      {{"--connect", "0"}, "option '--connect': '0' is not PORT or HOST:PORT"},
      {{"--connect", "host:"}, "option '--connect': 'host:' is not PORT"},
      {{"--connect", ":23"}, "option '--connect': ':23' is not PORT"},
      {{"--connect", "[::1]23"}, "option '--connect': '[::1]23' is not [HOST]:PORT"},
      {{"--player-name", "handle"}, "player-name 'handle' is not real or alias"},
      {{"--raw", "--telnet"}, "options --raw and telnet exclude each other"},
      // An argument with a line break in it still gives one line.
      {{"--no\nde", "2"}, "unknown option '--no?de'"},
      {{"-N", "2\r"}, "option '-N': node '2?' is not a number"},
  };
  for (const auto& [args, want] : cases) {
    CmdLineResult r = parse(args);
    // Printing args[0] needs at least one argument in each row of this table.
    EXPECT_NE(r.error.find(want), std::string::npos) << args[0] << ": " << r.error;
  }
}

TEST(KitConfig, KeywordsCommentsAndErrors) {
  // The text mixes what a hand-edited file may hold: CR LF and LF endings, a blank line, a keyword
  // with a capital, and a space, a tab or an equals sign before the value. `Time = 30   ; a
  // comment` must give 30, bbs-name keeps its inner spaces, and the last line counts without a
  // line end.
  ConfigResult ok = parse_kit_config(
      "# torval.cfg\r\n"
      "node 2\r\n"
      "\r\n"
      "Time = 30   ; a comment\n"
      "charset\tutf8\n"
      "bbs-name The Dark Side\n"
      "inactivity 120\n"
      "write-timeout 30\n"
      "no-delay yes\n"
      "raw off",
      "torval.cfg");
  ASSERT_EQ(ok.error, "");
  EXPECT_EQ(*ok.options.node, 2);
  EXPECT_EQ(*ok.options.time_minutes, 30);
  EXPECT_EQ(*ok.options.charset, CharsetMode::utf8);
  EXPECT_EQ(*ok.options.bbs_name, "The Dark Side");
  EXPECT_EQ(*ok.options.inactivity_seconds, 120);
  EXPECT_EQ(*ok.options.write_timeout_seconds, 30);
  EXPECT_TRUE(*ok.options.no_delay);
  EXPECT_FALSE(*ok.options.raw);
  EXPECT_EQ(*parse_kit_config("charset ascii\n", "torval.cfg").options.charset, CharsetMode::ascii);
  // A file of CR-only lines is one setting a line, as with LF or CR LF.
  ConfigResult cr = parse_kit_config("node 3\rtime 20\r\rraw yes\r", "torval.cfg");
  ASSERT_EQ(cr.error, "");
  EXPECT_EQ(*cr.options.node, 3);
  EXPECT_EQ(*cr.options.time_minutes, 20);
  EXPECT_TRUE(*cr.options.raw);

  const std::pair<const char*, const char*> bad[] = {
      {"node 2\ncolour red\n", "torval.cfg line 2: unknown keyword 'colour'"},
      {"\n\nlocal yes\n", "torval.cfg line 3: unknown keyword 'local'"},  // local play is not a setting
      {"time\n", "torval.cfg line 1: 'time' needs a value"},
      {"no-delay maybe\n", "torval.cfg line 1: 'maybe' is not yes or no"},
      {"node -1\n", "torval.cfg line 1: node '-1'"},
      {"raw yes\ntelnet yes\n", "torval.cfg: raw and telnet exclude each other"},
      {"connect 2000\n", "torval.cfg line 1: unknown keyword 'connect'"},  // a port is one visit's
      {"node 2\rcolour red\r", "torval.cfg line 2: unknown keyword 'colour'"},
      {"write-timeout 0\n", "torval.cfg line 1: write-timeout '0' is not a number from 1 to 3600"},
      {"node 2\r\ntime\r30\n", "torval.cfg line 2: 'time' needs a value"},
  };
  for (const auto& [bytes, want] : bad) {
    ConfigResult r = parse_kit_config(bytes, "torval.cfg");
    EXPECT_NE(r.error.find(want), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find_first_of("\r\n"), std::string::npos) << r.error;  // one clean line
  }
}

// These tests go through od_parse_cmd_line, which reads torval.cfg itself and leaves the merged
// result in od_kit_options and od_free_args. A test must therefore write its torval.cfg before it
// calls run.
class ParseCmdLine : public GameTest {
 protected:
  // Gives the exit code when the parse ends the program, or -1 when it returns normally, which is
  // what a good command line has to do.
  int run(std::vector<const char*> args) {
    args.insert(args.begin(), "torval");
    return run_until_exit([&] { od_parse_cmd_line(static_cast<int>(args.size()), const_cast<char**>(args.data())); });
  }
};

TEST_F(ParseCmdLine, CommandLineWinsOverConfigFile) {
  write_file("torval.cfg", "node 2\ntime 30\ncharset utf8\nbbs-name From Config\n");
  // node and charset stand in both places and take the command line's value; time and bbs-name
  // stand only in the file and must survive the merge.
  ASSERT_EQ(run({"-N", "5", "--charset", "cp437", "CONFIG"}), -1);
  const KitOptions& o = od_kit_options();
  EXPECT_EQ(*o.node, 5);
  EXPECT_EQ(*o.time_minutes, 30);
  EXPECT_EQ(*o.charset, CharsetMode::cp437);
  EXPECT_EQ(*o.bbs_name, "From Config");
  EXPECT_EQ(od_free_args(), std::vector<std::string>{"CONFIG"});
}

TEST_F(ParseCmdLine, SocketModeOfTheCommandLineReplacesTheConfigFiles) {
  write_file("torval.cfg", "raw yes\nplayer-name alias\n");
  // Within one source raw and telnet together are an error. Across the two, --telnet has to clear
  // the file's raw before that rule is applied, or this visit would end as a kit error.
  ASSERT_EQ(run({"--telnet"}), -1);
  EXPECT_TRUE(*od_kit_options().telnet);
  // Without the star this asks that raw be unset, not that it be false. The alias setting, which
  // has nothing to do with the socket, stays.
  EXPECT_FALSE(od_kit_options().raw);
  EXPECT_TRUE(*od_kit_options().alias);
}

TEST_F(ParseCmdLine, BadOptionOrConfigIsAKitError) {
  EXPECT_EQ(run({"--bogus"}), OD_EXIT_KIT_ERROR);
  // Written only after the first run, so that error came from the option alone. The second run has
  // no options, so its error can come only from the file.
  write_file("torval.cfg", "node two\n");
  EXPECT_EQ(run({}), OD_EXIT_KIT_ERROR);
  EXPECT_NE(read_file("torval.log").find("torval.cfg line 1"), std::string::npos);
}

// The built door, as a BBS would start it.
int run_binary(const std::string& args) {
  // The path is quoted for the shell but args is not, so the shell splits it into words. Input
  // from /dev/null means the door cannot sit waiting for a key.
  std::string cmd = std::string("'") + TORVAL_BINARY + "' " + args + " >out.txt 2>err.txt </dev/null";
  int status = std::system(cmd.c_str());
  // -1 lies outside the 0 to 255 of a real exit status, so an abnormal end cannot pass for an
  // expected code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Binary, UnknownOptionExitsTwoWithOneLineAndUsage) {
  if (access(TORVAL_BINARY, X_OK) != 0) GTEST_SKIP() << "torval is not built";
  TempDir dir;
  EXPECT_EQ(run_binary("--x"), OD_EXIT_KIT_ERROR);
  std::string err = read_file("err.txt");
  // Not a terminal: the BBS's log puts its own name in front.
  EXPECT_EQ(err.substr(0, err.find('\n')), "unknown option '--x'");
  // The usage text follows the error line on stderr, and stdout stays empty.
  EXPECT_NE(err.find("--dropfile PATH"), std::string::npos);
  EXPECT_EQ(read_file("out.txt"), "");

  // The redirection truncates out.txt, so what is read below is the help text alone.
  EXPECT_EQ(run_binary("--help"), OD_EXIT_NORMAL);
  for (const char* opt : {"--local", "--user", "--dropfile", "--stdio", "--socket", "--raw", "--telnet", "--connect",
                          "--alias", "--player-name", "--node", "--time",
                          "--charset", "--bbs-name", "--no-delay", "--seed", "--help", "--version"})
    EXPECT_NE(read_file("out.txt").find(opt), std::string::npos) << opt;
  // A sysop reads it in an 80-column terminal.
  std::string help = read_file("out.txt");
  // Walks the lines by their start and end offsets. For "abc\nde" it measures 3 from offset 0 and
  // 2 from offset 4, then at becomes 7 and the loop ends.
  for (size_t at = 0, nl; at < help.size(); at = nl + 1) {
    nl = help.find('\n', at);
    // A last line without a line end runs to the end of the text.
    if (nl == std::string::npos) nl = help.size();
    EXPECT_LE(nl - at, 79u) << help.substr(at, nl - at);
  }
}

}  // namespace
