// The sysop's netmail tests' folder: Ann, a player about to be dropped
// (Gone, whose handle is Goner) and Cy, with Ann as the usual sender.
#pragma once

#include <sstream>

#include "support/harness.h"
#include "world/gamedb.h"

class SysopMailTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    write_players({make_player("Ann"), make_player("Gone", "Gone Board", "Goner"), make_player("Cy")});
  }
  MailSender ann{"", "Ann", "Anns BBS", "Ann"};
  std::ostringstream out, err;
};
