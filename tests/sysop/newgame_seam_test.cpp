// A new game against a visit that begins while the sysop is asked: the
// slot a node marks between the first look and the lock still refuses it.
#include <sstream>
#include <streambuf>

#include "records/usersfile.h"
#include "support/harness.h"
#include "sysop/admin.h"

namespace {

// Types "yes" when first read from, after a node has marked its slot: the
// visit begins while the question waits.
class AnswerAfterAVisitBegins : public std::streambuf {
 public:
  std::unique_ptr<OnlineNode> node;

 protected:
  int_type underflow() override {
    if (!node) {
      node = std::make_unique<OnlineNode>(0);
      setg(answer_, answer_, answer_ + 4);
    }
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }

 private:
  char answer_[4] = {'y', 'e', 's', '\n'};
};

class NewGameSeamTest : public GameTest {};

TEST_F(NewGameSeamTest, SlotMarkedWhileTheSysopIsAskedRefusesTheNewGame) {
  write_players({make_player("Ann"), make_player("Bob")});
  const std::string before = read_file(USERS_FILE);
  AnswerAfterAVisitBegins typed;
  std::istream in(&typed);
  std::ostringstream out, err;
  EXPECT_EQ(run_new_game(false, 1773146096, in, out, err), 1) << out.str();
  ASSERT_TRUE(typed.node) << "the question was never asked";
  EXPECT_NE(err.str().find("a player is online"), std::string::npos) << err.str();
  EXPECT_EQ(read_file(USERS_FILE), before);
  typed.node->leave();
}

}  // namespace
