// init (start-up), the main-menu loop and its commands.
#include "game/startup.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "door/fileio.h"
#include "door/od.h"
#include "board/bank.h"
#include "sysop/bulletin.h"
#include "world/catalog.h"
#include "personal/crimes.h"
#include "board/engine.h"
#include "board/events.h"
#include "world/globals.h"
#include "world/identity.h"
#include "game/leave.h"
#include "personal/personal.h"
#include "players/players.h"
#include "players/ranking.h"
#include "world/rng.h"
#include "game/netmail.h"
#include "game/rollover.h"
#include "social/daynews.h"
#include "social/visitnews.h"
#include "social/hall.h"
#include "social/news.h"
#include "world/apd.h"
#include "world/datafile.h"
#include "players/standings.h"
#include "board/store.h"
#include "sysop/sysop.h"
#include "text/text.h"
#include "records/usersfile.h"
#include "world/gamedb.h"

bool plyr_loaded = false;
bool standings_told = false;

namespace {

constexpr const char* kMenuKeys = "ABCDEFHILMNPQRSTUVWX?";

// Another node held a lock past lock-timeout, or the caller hung up while
// the visit waited for one: the visit ends (saved where the lock allows).
void lock_gave_up(bool by_signal) {
  if (by_signal) od_exit(OD_EXIT_CARRIER_LOST, true);
  text("1401");
  // The save at the end waits for the same lock: not another full time.
  od_control.lock_timeout_seconds = 2;
  od_exit(OD_EXIT_GAME_ERROR, false);
}

void fill_control_record() {
  program_names();
  od_control.od_before_exit = save_on_exit;
  od_control.od_lock_gave_up = lock_gave_up;
}

void banner() {
  char line[121];
  std::snprintf(line, sizeof line, "\x1b[1;37m%s, The Virtual BBS Simulation Game\x1b[0;32m",
                od_control.od_prog_name);
  runmci("%s", line);
  nl();
  od_repeat(static_cast<char>(196), 78);
  nl();
  runmci("%s", od_control.od_prog_copyright);
  nl();
  runmci("Release %s", kRelease);
  nl();
}

}  // namespace


namespace {

// A setting that would give every player a day of no actions (or of some
// wrapped number) closes the game until the sysop mends it, as a bad
// torval.cfg does.
// apd.dat is read once: what it says is checked and then taken.
void check_settings(const std::optional<std::string>& apd) {
  std::string why = apd ? apd_problem(*apd) : "";
  if (why.empty()) return;
  nl();
  od_printf("The game is closed for maintenance. Please try again later.");
  nl();
  od_log("error: " + why + "; the game is closed until it is mended (torval --check lists it)");
  paws();
  od_exit(OD_EXIT_GAME_ERROR, false);
}

void load_counts() {
  std::optional<std::string> apd = load_text_file("apd.dat");
  check_settings(apd);
  // No apd.dat means the usual day, as an empty one does: not looked for twice.
  CONFIG_ACTIONS_PER_DAY = parse_apd(apd.value_or(""));
  actcount = count_actions();
  vtxtcount = count_vtext();
  msgsrcount = count_msgsr();
  MAX_CPU = count_cpu();
  vlcnt = vlcount();
}

}  // namespace

// Money waiting in any record is moved into its funds. One pass under the
// exclusive lock of all records: no node writes a record between the read
// of its waiting money and the write of its funds.
PlayerScan credit_waiting_money() {
  PlayerUpdate update = update_players([](tUserRecord& r) {
    if (r.fundsx == 0) return false;
    r.funds = r.funds + static_cast<float>(r.fundsx);
    r.fundsx = 0;
    return true;
  });
  // othr is the scratch the walk went through: it ends on the last record.
  if (update.pass.count() > 0) othr = update.pass.records.back();
  plyrcnt = static_cast<int16_t>(update.pass.count());
  return std::move(update.pass);
}

namespace {

bool has_actions() { return plyr.actions + plyr.employee_actions > 0; }

void own_report() {
  saveplyr(&plyr, plyr.plyrnum);
  readplyr(&othr, plyr.plyrnum);
  report();
}

void rename_board() {
  text("0407");
  if (noyes() == 'Y') {
    nl();
    std::string old_board = plyr.bbsname;
    change_title();
    change_handle();
    if (old_board != plyr.bbsname) news(NewsKind::renamed, old_board, plyr.bbsname, plyr.sysopname);
  }
  nl();
}

}  // namespace

bool bulletins_written = false;

namespace {
void log_bulletin_error(const std::string& error) { od_log("score bulletin not written: " + error); }
}  // namespace

void save_on_exit() {
  // The log's "end:" line names the board as it is now (T renames it).
  if (plyr_loaded)
    od_control.log_who = std::string("board '") + plyr.bbsname + "', handle '" + plyr.sysopname + "'";
  if (plyr_loaded && !saveplyr(&plyr, plyr.plyrnum)) {
    // The visit's progress is lost: neither the caller nor the BBS may take
    // the end for a success.
    int err = record_errno();
    nl();
    od_printf("Your game could not be saved: %s.", std::strerror(err));
    nl();
    od_log(std::string("record ") + std::to_string(plyr.plyrnum) + " not saved to " + USERS_FILE + ": " +
           std::strerror(err));
    od_exit_errorlevel(OD_EXIT_GAME_ERROR);
  }
  // News, events and read marks a busy store could not take during the
  // visit: written now, or named in the log.
  if (plyr_loaded) netmail_visit_end();
  gamedb_flush();
  // A visit that ended without Q (a hang-up, the time limit) is counted
  // and its moves told here; after Q they were.
  const bool tell_standings = plyr_loaded && !standings_told;
  if (bulletins_written && !tell_standings) return;
  // One pass of the file serves the bulletins and the standings' news.
  PlayerScan pass = scan_players();
  // The BBS shows the bulletins between calls: they follow every visit and
  // every session of the sysop menu.
  std::string error;
  if (!bulletins_written && !write_bulletins(pass, error)) log_bulletin_error(error);
  if (tell_standings) {
    count_visit();
    news_of_the_standings(pass);
  }
}

void write_visit_bulletins(const PlayerScan& pass) {
  std::string error;
  if (!write_bulletins(pass, error)) log_bulletin_error(error);
  // Written or not, once: a failure was logged, and the hook would fail
  // the same way.
  bulletins_written = true;
}

bool sysop_switch_given() {
  for (const std::string& arg : od_free_args())
    if (arg.find("CONFIG") != std::string::npos || arg.find("config") != std::string::npos) return true;
  return false;
}

int send_file(const char* filetosend) {
  od_send_file(filetosend);
  return 1;
}

namespace {

[[noreturn]] void unusable_players_file(const std::string& why) {
  nl();
  od_printf("Unable to access user file.  File may be locked or full.");
  od_log("players file unusable or full: " + why);
  paws();
  od_exit(OD_EXIT_GAME_ERROR, false);
}

}  // namespace

void init(int argc, char** argv) {
  fill_control_record();
  od_parse_cmd_line(argc, argv);
  // The sysop runs the sysop menu from a shell: no drop file needed there.
  od_control.od_local_when_no_dropfile = sysop_switch_given();
  od_init();
  rng_seed(od_control.seed_given ? od_control.seed : static_cast<uint32_t>(std::time(nullptr)));
  od_clr_scr();

  if (sysop_switch_given()) {
    // Run with sudo: said once, as the other tools say it.
    const std::string note = ownership_note();
    od_log(note.empty() ? std::string("sysop menu") : "sysop menu (run as root: " + note + ")");
    if (!note.empty()) {
      runmci("%s", ("Run as root: " + note + ".").c_str());
      nl();
    }
    sysopmenu();
    text("0011");
    paws();
    od_exit(OD_EXIT_NORMAL, false);
  }

  banner();
  // A players file the game cannot write, or a folder without the lock and
  // log files that keep nodes apart, would play a whole visit for nothing.
  std::string problem = game_files_problem(od_control.od_logfile_name);
  if (!problem.empty()) unusable_players_file(problem);
  load_counts();
  // The caller is looked for in the pass that credited the money. Nothing
  // waits between the two: a write that could land between them is no
  // different from one landing just after a second read.
  int found;
  {
    PlayerScan pass = credit_waiting_money();
    subscribe_arrive = static_cast<int16_t>(1 - (CONFIG_ACTIONS_PER_DAY / 3));

    // A new player's record carries today's date, so the date is known
    // before the record is made.
    finddate(&today);
    found = ReadOrAddCurrentUser(std::move(pass));
  }  // the pass's memory goes before the visit goes on
  if (found < 0) {
    // The caller is in the game on another node (the log says which): two
    // copies of one record would each play the same day's actions.
    nl();
    text("0940");
    od_exit(OD_EXIT_NORMAL, false);
  }
  if (found == 0)
    unusable_players_file(plyrcnt >= MAX_PLAYERS
                              ? std::string(USERS_FILE) + " is full (" + std::to_string(MAX_PLAYERS) + " players)"
                              : std::string(USERS_FILE) + ": " + std::strerror(record_errno()));
  plyr_loaded = true;
  welcome_report();
}

namespace {
// The main menu's actions test: the command runs only while the player and
// the staff have moves left between them; `tick` moves the clock after it.
void with_actions(void (*command)(), bool tick = false) {
  if (!has_actions()) {
    not_enough();
    return;
  }
  command();
  if (tick) advance();
}

void work_on_board() {
  actions();
  UseActions(1);
}
}  // namespace

void menu_command(char key) {
  switch (key) {
    case 'A': text("0050"); with_actions(ans_chat); break;
    case 'B': text("0051"); bank(); break;
    case 'C': text("0052"); with_actions(charge); break;
    case 'E': text("0053"); employ(); break;
    case 'F': hall_of_fame_screen(); break;
    case 'H': nl(); od_send_file("torval.doc"); break;
    case 'I': text("0054"); with_actions(inspect, true); break;
    case 'L': text("0055"); bbslist(); break;
    case 'M': text("0056"); with_actions(readmail); break;
    case 'D': show_news(); break;
    case 'N': text("0057"); netmail_menu(); break;
    case 'P': text("0058"); with_actions(personal); break;
    case 'Q': text("0059"); q2bbs(); break;
    case 'R': text("0060"); own_report(); break;
    case 'S': text("0061"); with_actions(store, true); break;
    case 'T': text("0062"); rename_board(); break;
    case 'U': text("0063"); users_online(); break;
    case 'V': text("0064"); with_actions(vscan, true); break;
    case 'W':
      text("0065");
      if (plyr.employee_actions > 0) text("0066");
      with_actions(work_on_board, true);
      break;
    case '?': nl(); send_file("mainmenu"); break;
    default: break;  // X, and any key of the string without a command
  }
}

void main_menu() {
  for (;;) {
    status();
    netmail_arrival_check();
    text(plyr.employee_actions > 0 ? "0002" : "0001");
    menu_command(od_get_answer(kMenuKeys));
  }
}
