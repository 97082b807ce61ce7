// Score bulletins: scores.asc and scores.ans in the game folder, the ranking
// of every board for the BBS to show, and scores.html, the same ranking as
// a web page for the BBS's web server; all rewritten after every visit.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "records/record.h"
#include "records/usersfile.h"
#include "world/gamedb.h"

// The two bulletins' text for these records, best score first, naming
// `bbs_name` (or "this BBS") and, unless `written` is 0, the day of the
// standings.
std::string bulletin_text(const std::vector<tUserRecord>& players, bool ansi, const std::string& bbs_name = "",
                          std::time_t written = 0);

// The BBS the bulletins name, the same whoever writes them: torval.cfg's
// (or the command line's) bbs-name, else the drop file's name in a visit,
// else the kit's "Torval BBS".
std::string bulletin_bbs_name();

// The web page for these records: every board, best score first, with the
// top ten apart when there are more than ten, in UTF-8, with its style
// inline (no other file is fetched), every name escaped; it names
// `bbs_name` (or "this BBS") and, unless `written` is 0, the time of the
// standings, and the board's news of the last day (`news`, plain lines,
// newest first) below the tables. A page whose standings and news did not
// move is left alone like the other bulletins, its time included.
// With seasons on, `season` names the season and its days left (under the
// time), and `hall` (hall_seasons) gives the last 10 seasons' top three.
std::string scores_html(const std::vector<tUserRecord>& players, const std::string& bbs_name = "",
                        std::time_t written = 0, const std::vector<std::string>& news = {},
                        const std::string& season = "", const std::vector<std::vector<HallEntry>>& hall = {});
// "Season 3: 12 days left (it ends on 2027-02-01)", or "" without seasons.
std::string season_title();

// Reads users.dat and rewrites the three files, each through a temporary file
// that is flushed and renamed over the old one, so the BBS never shows half
// a bulletin; a file that holds the new text already is left alone. Returns
// false and a message naming the file and the reason when a file cannot be
// written; the old bulletin then stays.
// `rewritten`, when given, tells whether any file was written.
bool write_bulletins(std::string& error, bool* rewritten = nullptr);
// The same from `pass`, a pass of the players file just taken.
bool write_bulletins(const PlayerScan& pass, std::string& error, bool* rewritten = nullptr);

// torval --bulletin: in the game folder (one with users.dat; anywhere else
// nothing is made and 1 is returned), with torval.cfg read as a visit
// reads it (a bad line stops it with the kit's exit code 2), writes the
// three bulletins and says which files it wrote. 0 on success, 1 when a
// bulletin could not be written.
int run_bulletin(int argc, char** argv);
