// users.lck: the marks by which a process says "a player is in the game in
// this slot" (a lock on one byte per slot, on a descriptor kept open, so a
// mark goes by itself when its process dies), the node noted beside each
// mark for the log, and the lock that writers of the score bulletins take
// in turn. A mark that cannot be taken gives false; asking about marks when
// users.lck cannot be opened answers "nobody" (false, -1).
#pragma once

#include <cstdint>

// Marks `slot` as in use by this process for the rest of the visit (a lock
// on one byte of users.lck, held on a descriptor kept open), noting `node`
// beside it. The mark goes by itself when the process ends. Returns false
// when the mark cannot be taken (another process holds it, or users.lck
// cannot be opened).
bool mark_slot_in_use(int slot, int node = 0);
// Drops this process's mark (packing renumbers slots).
void unmark_slot();
// True when another process marks `slot` as in use.
bool slot_in_use_elsewhere(int slot);
// The node noted by the process that marks `slot`, or -1 when unknown.
int slot_holder_node(int slot);
// Waits for the one lock that writers of the score bulletins take in turn
// (a byte of users.lck that no slot uses). Returns the descriptor to close
// when done, or -1.
int lock_bulletin_writers();
// The stamp of what the bulletins on file were written from (sysop/
// bulletin.cpp), kept in users.lck; read and written on the descriptor
// lock_bulletin_writers gives. False when there is none (a new users.lck).
bool read_bulletin_stamp(int fd, uint64_t& stamp);
void write_bulletin_stamp(int fd, uint64_t stamp);
// True when any slot from 0 to MAX_PLAYERS - 1 is marked by another process.
bool any_slot_in_use_elsewhere();
