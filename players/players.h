// Finding the caller's record, and the defaults of a new player.
// Gives 0 when the players file cannot be used or is full, and -1 when the
// caller is in the game on another node; start-up ends the visit on either.
#pragma once

#include "records/record.h"
#include "records/usersfile.h"

// Scans the players file for the caller (the last live record whose
// realname is the kit's user_name, exactly); creates the record when there
// is none, and asks the names again of a record whose naming never
// finished. The caller's slot is marked in use by this node (users.lck).
// 1 when plyr holds the caller's record; -1 when another node marks the
// caller's slot (the caller is in the game there); 0 when the file is
// unusable or full (255 players) for a new caller.
int ReadOrAddCurrentUser();
// The same, looking for the caller in `pass`, a pass just taken (start-up
// takes it while crediting the waiting money) instead of a new one.
int ReadOrAddCurrentUser(PlayerScan pass);
// Fills plyr's fields with a new player's defaults (slot plyrcnt, today).
void new_user();
