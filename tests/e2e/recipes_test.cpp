// Every BBS recipe that --init prints starts the door as that BBS would: the
// drop file written under the BBS's own name and case, in its own folder,
// the placeholders filled as the BBS fills them, from the folder the BBS
// starts doors in. And the guide shows each recipe as --init prints it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "sysop/recipes.h"

namespace {

namespace fs = std::filesystem;

void replace_all(std::string& s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Runs `argv` in `cwd` with no caller (stdin and stdout /dev/null); its
// exit code, or -1 when it did not end within 10 seconds.
int run_in(const std::string& cwd, const std::vector<std::string>& argv) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(5000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Recipes : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(Recipes, EachStartsTheDoorWithTheDropFileItsBbsWrites) {
  for (const BbsRecipe& r : bbs_recipes()) {
    SCOPED_TRACE(r.bbs);
    std::string root = dir_.path() + "/" + std::to_string(&r - bbs_recipes().data());
    std::string game = root + "/torval", bbs = root + "/bbs", node = bbs + "/" + r.node_folder;
    fs::create_directories(game);
    fs::create_directories(node);
    for (const char* f : {"text.dat", "msgsa.dat", "msgsv.dat", "msgsr.dat", "virus.dat", "mainmenu.ans",
                          "mainmenu.asc", "torval.doc"})
      fs::copy_file(std::string(TORVAL_SOURCE_DIR) + "/data/" + f, game + "/" + f);
    std::string drop = node + "/" + r.dropfile;
    write_file(drop, "0\r\n-1\r\n38400\r\nTest BBS 1.0\r\n1\r\nAnn Able\r\nAnn\r\n20\r\n60\r\n1\r\n1\r\n");

    // The BBS fills its placeholders; the sysop fills the guide's <...>.
    auto fill = [&](std::string s) {
      for (const auto& [token, stands] : r.placeholders) {
        switch (stands) {
          case Stands::drop_path: replace_all(s, token, drop); break;
          case Stands::node_folder: replace_all(s, token, node); break;
          case Stands::bbs_folder: replace_all(s, token, bbs); break;
          case Stands::node: replace_all(s, token, "1"); break;
        }
      }
      return s;
    };
    std::vector<std::string> argv;
    if (r.script.empty()) {
      argv.push_back(TORVAL_BINARY);
      for (const std::string& a : r.door_args) argv.push_back(fill(a));
    } else {
      std::string script = game + "/" + r.script;
      write_file(script, "#!/bin/sh\ncd " + game + " || exit 2\nexec " + fill(recipe_command(r, TORVAL_BINARY)) + "\n");
      ::chmod(script.c_str(), 0755);
      argv.push_back(script);
      for (const std::string& a : r.script_args) argv.push_back(fill(a));
    }
    // No caller on the line: the door starts, asks the new player's board
    // name and sees the line gone.
    EXPECT_EQ(run_in(r.starts_in_game_folder ? game : bbs, argv), 3);
    std::string log = read_file(game + "/torval.log");
    EXPECT_NE(log.find("start: caller 'Ann Able', drop file "), std::string::npos) << log;
  }
}

std::string trimmed(const std::string& line) {
  size_t a = line.find_first_not_of(' ');
  return a == std::string::npos ? "" : line.substr(a);
}

TEST(RecipesGuide, TheGuideShowsEachRecipeAsInitPrintsIt) {
  std::vector<std::string> guide;
  {
    std::istringstream in(read_file(std::string(TORVAL_SOURCE_DIR) + "/docs/SYSOP.md"));
    for (std::string line; std::getline(in, line);) guide.push_back(trimmed(line));
  }
  for (const BbsRecipe& r : bbs_recipes()) {
    SCOPED_TRACE(r.bbs);
    std::istringstream text(recipe_text(r, "/usr/games/torval", "/bbs/doors/torval"));
    // The recipe's lines appear in the guide in order, one after the other.
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(trimmed(line));
    auto at = std::search(guide.begin(), guide.end(), lines.begin(), lines.end());
    EXPECT_NE(at, guide.end()) << recipe_text(r, "/usr/games/torval", "/bbs/doors/torval");
  }
}

}  // namespace
