// What the score bulletins show, as one number: the live boards' places,
// names, scores and users, the BBS's name, the last days' news and the
// wording text.dat gives it, and the three files as they lie on disk. A
// visit whose stamp is the one noted when the files were last written or
// checked leaves them alone without making their text again; a stamp that
// differs (standings that moved, a file the sysop touched or removed)
// makes and compares the text as before. The stamp is a 64-bit hash: two
// different states that hash alike would leave a stale bulletin until the
// next move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.h"

// The stamp of what is shown; `news_day` is the last day the page's news
// covers (the day before it too), `season` the season's line. The news
// and the hall of fame count by the store's count of rows and newest id
// (news_key), which move with any row added or removed.
uint64_t bulletin_inputs(const std::vector<tUserRecord>& players, const std::string& bbs_name,
                         const std::string& season, int news_day);
// The inputs' stamp with the files' identity (inode, size, time of change)
// as they are now.
uint64_t bulletin_stamp(uint64_t inputs);
