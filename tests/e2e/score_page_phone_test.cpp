// The score page on a phone: laid out by a real headless Chromium at 375
// CSS pixels, the widest names and figures a board can have stay inside
// the screen, with no sideways scrolling. Skipped when no Chromium is
// installed (Debian: chromium-headless-shell, or chromium).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "records/record.h"
#include "support/harness.h"
#include "sysop/bulletin.h"

namespace {

std::string chromium() {
  for (const char* name : {"chromium-headless-shell", "chromium"}) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return name;
  }
  return "";
}

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(ScorePagePhone, WidestNamesAndFiguresFit375Pixels) {
  const std::string browser = chromium();
  if (browser.empty()) GTEST_SKIP() << "no Chromium here (apt-get install chromium-headless-shell): page not laid out";
  TempDir dir;
  std::vector<tUserRecord> players;
  for (int i = 0; i < 12; ++i) {
    tUserRecord r = make_player("Player " + std::to_string(i), std::string(30, 'B'), "AHandleOfTwentyChars" + std::string(10, 'x'));
    r.plyrnum = static_cast<int16_t>(i);
    r.skore_now = 4294967295u;
    r.users_f = r.users_p = 32767;
    players.push_back(r);
  }
  set_record_string(players[0].sysopname, "AHandleOfTwentyChars");
  const std::string page = scores_html(players, std::string(40, 'N'), 1700000000, {std::string(120, 'w')});
  // A copy of the page with a probe that writes what the layout came to
  // into the DOM the browser dumps: the page's width and the right edge of
  // its rightmost box.
  std::string probe = page;
  probe.insert(probe.rfind("</body>"),
               "<script>let r=0;for(const e of document.querySelectorAll('body *'))"
               "r=Math.max(r,e.getBoundingClientRect().right);"
               "document.body.dataset.probe=document.documentElement.scrollWidth+'x'+Math.ceil(r);</script>");
  write_file("probe.html", probe);
  const std::string dom = run("timeout 60 " + browser +
                              " --headless --no-sandbox --disable-gpu --window-size=375,800 --dump-dom file://" +
                              dir.path() + "/probe.html 2>/dev/null");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(dom, m, std::regex("data-probe=\"([0-9]+)x([0-9]+)\""))) << dom.substr(0, 500);
  EXPECT_LE(std::stoi(m[1]), 375) << "the page scrolls sideways";
  EXPECT_LE(std::stoi(m[2]), 375) << "a box ends past the screen's right edge";
}

}  // namespace
