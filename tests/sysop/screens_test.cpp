// Every screen of the sysop menu fits an 80-column terminal: no line passes
// column 79, with the shipped texts and names as long as the record holds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/od.h"
#include "records/usersfile.h"
#include "support/harness.h"
#include "sysop/sysop.h"
#include "world/catalog.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

// The rightmost column any line reaches, as a terminal moves its cursor:
// CR goes to column 0, ESC[nC / ESC[nD / ESC[nG move it, a clear starts
// again. `where` gets the text before the widest point.
int widest(const std::string& out, std::string& where) {
  int col = 0, saved = 0, most = 0;
  size_t line_start = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7e)) ++j;
      if (j == out.size()) break;
      int n = std::atoi(out.substr(i + 2, j - i - 2).c_str());
      switch (out[j]) {
        case 'C': col += n > 0 ? n : 1; break;
        case 'D': col = std::max(0, col - (n > 0 ? n : 1)); break;
        case 'G': col = std::max(0, n - 1); break;
        case 'H': case 'J': col = 0; break;
        case 's': saved = col; break;
        case 'u': col = saved; break;
        default: break;
      }
      i = j;
      continue;
    }
    if (c == '\r' || c == '\f') {
      col = 0;
      continue;
    }
    if (c == '\n') {
      line_start = i + 1;
      continue;
    }
    if (c < 32) continue;
    if (++col > most) {
      most = col;
      where = out.substr(line_start, i + 1 - line_start);
    }
  }
  return most;
}

class SysopScreens : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    copy_data_file("text.dat");
  }
};

// A record whose every name fills its 35 characters, with the widest figures.
tUserRecord widest_player(char tag) {
  tUserRecord r = make_player(std::string(35, tag), std::string(35, 'B'), std::string(34, 'H') + tag);
  r.skore_now = 4294967295u;
  r.skore_before = 4294967295u;
  r.funds = 2147483647.0f;
  r.actions = -32768;
  r.employees = -32768;
  r.laston = dt{2026, 12, 31};
  return r;
}

TEST_F(SysopScreens, NoLinePassesColumn79) {
  struct Case {
    const char* what;
    std::string keys;  // from the sysop menu
    bool online;       // the first player is online on another node
  } cases[] = {
      {"menu and list", "AQQ", false},
      {"editor", "AM1\rQQQ", false},
      {"editor, player online", "AM1\r Q QQ", true},
      {"software list", "AM1\rE0\rQQQ", false},
      {"names", "AM1\r1\rA\r1" + std::string(30, 'B') + "\r AX\rQQQ", false},
      {"taken name", "AM2\r1" + std::string(30, 'B') + "\r QQQ", false},
      {"refusals",
       "AM1\rB10\r C12\r E11\r H40000\r J9999999999\r M40000\r P99999\r QQQ", false},
      {"delete asked", "AD1\rNQQ", false},
      {"no such player", "AD9\r M9\r QQ", false},
      {"delete online", "AD1\r QQ", true},
      {"netmail and news", "NQQ", false},
      {"hall of fame", "HQQ", false},
      {"hall of fame, delete asked", "HD1\rNQQ", false},
      {"announcement", "NP" + std::string(70, 'x') + "\r QQ", false},
  };
  // A local season and a league season, every name as long as it may be.
  std::string n35(35, 'N');
  hall_record({{0, "", 99999, 1, 2, 255, n35, n35, n35, "", 4294967295u, 65535},
               {0, "TORVAL01", 99999, 1, 2, 100, n35, n35, "", std::string(40, 'B'), 4294967295u, 0}});
  tUserRecord second = widest_player('S');
  std::memset(second.bbsname, 0, sizeof second.bbsname);
  set_record_string(second.bbsname, std::string(30, 'B'));
  for (const Case& c : cases) {
    write_players({widest_player('R'), second});
    OnlineNode* node = c.online ? new OnlineNode(0) : nullptr;
    keys(c.keys);
    sysopmenu();
    delete node;
    std::string where;
    EXPECT_LE(widest(output(), where), 79) << c.what << ": " << where;
  }
}

}  // namespace
