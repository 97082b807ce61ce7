// Start-up and the main menu: the shell every visit runs in.
// A players file that cannot be used, or is full, ends the visit with
// error level 1; a caller already playing on another node is refused with
// error level 0.
#pragma once

#include <string>

#include "records/record.h"
#include "records/usersfile.h"

// Fills the kit's control record, starts the kit, shows the banner, loads
// the data-file counts, credits waiting money, finds or creates the caller's
// record and runs the welcome report. Ends the process (through the kit) for
// the sysop menu and when the players file cannot be used.
void init(int argc, char** argv);

// Shows a display file through the kit; always 1.
int send_file(const char* filetosend);

// The main-menu loop; never returns (Q and the kit end the visit).
[[noreturn]] void main_menu();

// Runs the command of one main-menu key (as returned by the prompt).
void menu_command(char key);

// True when an argument that is not one of the kit's options holds
// "CONFIG" or "config".
bool sysop_switch_given();

// Moves fundsx into funds in every record of the players file and counts
// the records into plyrcnt. Gives the records as the file holds them after.
PlayerScan credit_waiting_money();

// The before-exit hook: writes the caller's record once it is loaded, then
// the score bulletins unless the visit has written them already.
void save_on_exit();
// Writes the score bulletins from `pass` (the top ten's, as the caller
// leaves), so that the exit hook need not read the file again for them.
void write_visit_bulletins(const PlayerScan& pass);
// Whether the caller's record is loaded (the hook writes only then).
extern bool plyr_loaded;
// Whether this visit has written its bulletins (the hook then writes none).
extern bool bulletins_written;
// Whether this visit's moves in the standings were told (at Q; otherwise
// the hook tells them).
extern bool standings_told;
