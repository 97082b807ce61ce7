// Score bulletins: scores.asc and scores.ans in the game folder, the ranking
// of every board for the BBS to show, and scores.html, the same ranking as
// a web page for the BBS's web server; all rewritten after every visit.
#pragma once

#include <string>
#include <vector>

#include "records/record.h"
#include "records/usersfile.h"

// The two bulletins' text for these records, best score first.
std::string bulletin_text(const std::vector<tUserRecord>& players, bool ansi);

// The web page for these records: the top ten and every board, best score
// first, in UTF-8, with its style inline (no other file is fetched), every
// name escaped. It holds nothing but the standings, so a page whose
// standings did not move is left alone like the other bulletins.
std::string scores_html(const std::vector<tUserRecord>& players);

// Reads users.dat and rewrites the three files, each through a temporary file
// that is flushed and renamed over the old one, so the BBS never shows half
// a bulletin; a file that holds the new text already is left alone. Returns
// false and a message naming the file and the reason when a file cannot be
// written; the old bulletin then stays.
bool write_bulletins(std::string& error);
// The same from `pass`, a pass of the players file just taken.
bool write_bulletins(const PlayerScan& pass, std::string& error);
