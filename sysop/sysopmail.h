// The sysop's side of netmail and news: the sysop menu's list of every
// message (read, delete), the announcement to every player, and what a
// pack does with the mail and the waiting events of the players it drops.
// Nothing here fails: with the store out of order the sysop is told so
// and nothing changes; every deletion and announcement is logged.
#pragma once

#include <vector>

#include "records/record.h"

// Sysop menu, key N: the messages of all players, 15 a page.
void sysop_netmail();
// The records marked deleted in users.dat now (before a pack).
std::vector<tUserRecord> deleted_records();
// After a pack dropped `gone`: each one's mail and waiting events are
// deleted (unless a live record of the same real name took over the
// mailbox) and the news says the board closed.
void forget_players(const std::vector<tUserRecord>& gone);
