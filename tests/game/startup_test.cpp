// The main menu's commands, the sysop switch and the start-up crediting.
#include <cctype>
#include <string>

#include "door/od.h"
#include "world/globals.h"
#include "game/startup.h"
#include "support/harness.h"
#include "records/usersfile.h"

namespace {

// Checks the main menu's commands, the command-line switch, the crediting of waiting money and the
// exit hook by the text keys shown, the globals and the records read back. The fixture puts one
// caller in both the global plyr and record 0, so a test can change plyr in memory and then see
// whether the file followed. The two parameterized suites build on the same fixture and run one
// body over a table of cases.
class StartupTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    use_marker_texts();
    plyr = make_player("Test Caller");
    write_players({plyr});
  }
};

struct SwitchCase {
  std::vector<const char*> args;
  bool opens;
};

class SysopSwitch : public StartupTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SysopSwitch, FreeArgs) {
  std::vector<char*> argv{const_cast<char*>("torval")};
  for (const char* a : GetParam().args) argv.push_back(const_cast<char*>(a));
  // The closing null is the C convention for argv and is not counted: for the single argument
  // CONFIG the vector holds three entries and the count passed is 2.
  argv.push_back(nullptr);
  od_parse_cmd_line(static_cast<int>(argv.size() - 1), argv.data());
  EXPECT_EQ(sysop_switch_given(), GetParam().opens);
}

// All capitals or all small letters match, even inside a longer word such as reconfig, but mixed
// case does not. A path given to -D or --dropfile= may contain config without counting, while a
// free CONFIG after it still does.
INSTANTIATE_TEST_SUITE_P(
    Args, SysopSwitch,
    ::testing::Values(SwitchCase{{"CONFIG"}, true}, SwitchCase{{"config"}, true}, SwitchCase{{"reconfig"}, true},
                      SwitchCase{{"Config"}, false}, SwitchCase{{}, false},
                      SwitchCase{{"-D", "/bbs/config/door32.sys"}, false},
                      SwitchCase{{"--dropfile=/bbs/CONFIG/DOOR.SYS"}, false},
                      SwitchCase{{"-D", "/bbs/config/door32.sys", "CONFIG"}, true}),
    // The arguments' letters and digits, and the case's place.
    [](const ::testing::TestParamInfo<SwitchCase>& i) {
      std::string name;
      for (const char* a : i.param.args)
        for (const char* c = a; *c; ++c)
          if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      // The index keeps names apart that are equal once cut: both cases with the -D path begin
      // Dbbsconfigdoor32 and end in _5 and _7.
      return (name.empty() ? "None" : name.substr(0, 16)) + "_" + std::to_string(i.index);
    });

struct MenuCase {
  const char* name;
  char key;
  int16_t actions, employee_actions;
  std::vector<std::string> shown;
};

class MenuCases : public StartupTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuCases, Heading) {
  const MenuCase& c = GetParam();
  plyr.actions = c.actions;
  plyr.employee_actions = c.employee_actions;
  menu_command(c.key);
  EXPECT_EQ(shown_keys(), c.shown);
}

// Own and staff actions are added up: -5 and 6 leave 1, so the mail goes on to 0287, while -10 and
// 5 stay below 1 and end in 0315.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuCases,
    ::testing::Values(MenuCase{"XDoesNothing", 'X', 10, 0, {}},
                      MenuCase{"ChatWithoutActions", 'A', 0, 0, {"0050", "0315"}},
                      MenuCase{"WorkShowsStaffTextEvenWhenTestFails", 'W', -10, 5, {"0065", "0066", "0315"}},
                      MenuCase{"MailNeedsActions", 'M', 0, 0, {"0056", "0315"}},
                      MenuCase{"DebtMadeUpByStaff", 'M', -5, 6, {"0056", "0287"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, BankRunsWithoutActions) {
  plyr.actions = 0;
  menu_command('B');
  auto k = shown_keys();
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(k.front(), "0051");
  EXPECT_EQ(std::count(k.begin(), k.end(), "0315"), 0);
}

// N opens the netmail menu also without actions: reading is free, and
// writing asks for actions itself.
TEST_F(StartupTest, NetmailMenuOpensWithoutActions) {
  plyr.actions = 0;
  keys("WQ");
  menu_command('N');
  // W is refused with 0315, the menu's two texts come again, and Q leaves.
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0057", "1125", "1127", "0315", "1125", "1127"}));
  EXPECT_EQ(output().find("Beta software"), std::string::npos);
  EXPECT_EQ(plyr.actions, 0);
}

TEST_F(StartupTest, RenameAnsweredNoChangesNothing) {
  keys("N");
  menu_command('T');
  EXPECT_EQ(shown_keys(), (std::vector<std::string>{"0062", "0407", "0082"}));
  EXPECT_STREQ(plyr.bbsname, "Test Callers BBS");
  EXPECT_EQ(output().substr(output().size() - 2), "\n\r");
}

TEST_F(StartupTest, OwnReportWritesTheRecordFirst) {
  // The new score exists only in memory here, so finding it in record 0 shows that the command
  // saved plyr before reporting.
  plyr.skore_now = 1234;
  menu_command('R');
  tUserRecord saved;
  ASSERT_EQ(readplyr(&saved, 0), 1);
  EXPECT_EQ(saved.skore_now, 1234u);
  EXPECT_EQ(othr.skore_now, 1234u);
  auto k = shown_keys();
  EXPECT_EQ(k.front(), "0060");
  EXPECT_EQ(std::count(k.begin(), k.end(), "0701"), 0);  // the own report has no other-board heading
}

TEST_F(StartupTest, WaitingMoneyIsCreditedInEveryRecord) {
  tUserRecord a = make_player("A"), b = make_player("B");
  a.fundsx = 250;
  a.funds = 10;
  b.funds = 5;
  write_players({a, b, make_player("C")});
  credit_waiting_money();
  EXPECT_EQ(plyrcnt, 3);
  tUserRecord r;
  ASSERT_EQ(readplyr(&r, 0), 1);
  // 10 in funds plus 250 waiting gives 260, and fundsx must drop to 0 or the next start would pay
  // it again.
  EXPECT_EQ(r.funds, 260.0f);
  EXPECT_EQ(r.fundsx, 0u);
  ASSERT_EQ(readplyr(&r, 1), 1);
  EXPECT_EQ(r.funds, 5.0f);
}

TEST_F(StartupTest, HookWritesTheCallersRecordOnceLoaded) {
  plyr.actions = 42;
  plyr_loaded = false;
  save_on_exit();
  tUserRecord r;
  ASSERT_EQ(readplyr(&r, 0), 1);
  // The file still holds the 100 actions of the fixture: with plyr_loaded false the hook must not
  // write plyr over a record.
  EXPECT_EQ(r.actions, 100);
  plyr_loaded = true;
  save_on_exit();
  ASSERT_EQ(readplyr(&r, 0), 1);
  EXPECT_EQ(r.actions, 42);
  plyr_loaded = false;
}

}  // namespace
