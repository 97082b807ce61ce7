// The wall: under the news (D) players answer it with one-line remarks,
// shown newest first with the writer's handle and the time. A remark costs
// no actions; WALL_PER_DAY a game day per player, kept as long as the
// news. The sysop deletes a remark from the sysop menu (sysopmail.h).
// Nothing here fails: with the store out of order the wall is left out
// of D and a remark is refused with text 1104.
#pragma once

#include <string>

#include "world/gamedb.h"

// How many remarks D shows at most.
constexpr int WALL_SHOWN = 20;

// The line a remark shows as (text 1252, the writer's words as typed:
// no code in them is expanded), colours in, not yet wrapped.
std::string wall_line(const WallRemark& r);
// The newest remarks under their heading, through the kit's pager; false
// when the caller stopped the pager. Nothing at all when the wall is empty.
bool show_wall();
// Asks for a remark and writes it on the wall for the caller.
void write_on_wall();
