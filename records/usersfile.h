// The players file users.dat: locked reads and merging saves of one
// record, whole-file passes (scan, update), appending a new player, and the
// checks start-up makes on the game folder's files. Nodes share the file:
// every access takes a byte-range lock on its record (open-file-description
// locks, which belong to the descriptor and survive other opens of the
// file). Operations give 1/0 (or -1, a count, an empty pass) and keep the
// errno of a failure for record_errno(); none of them ends the program.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "records/record.h"

// The name of the players file ("users.dat" in the current folder).
extern const char* USERS_FILE;

// Reads record `usernum` under a shared lock of its bytes. 1 on success; 0
// when the file cannot be opened, the slot is out of range or less than a
// whole record is left. `user` is unchanged on failure; on success it holds
// the bytes read as its as-read copy.
int readplyr(tUserRecord* user, int usernum);
// Writes record `usernum` under an exclusive lock of its bytes: when `user`
// was read from that slot, only its changes are merged into what the slot
// holds now (merge_record); otherwise it is written whole. The written
// record is loaded back into `user` and becomes its as-read copy. 1 on
// success; 0 when the file can neither be opened nor created, the slot is
// out of range, or the write is short. When the file does not exist yet it
// is created and the record becomes its first record.
int saveplyr(tUserRecord* user, int usernum);

// One pass over the players file: every whole record from slot 0 on, as
// they all stood at one moment. Lists, rankings and searches walk this
// instead of reading record by record.
struct PlayerScan {
  std::vector<tUserRecord> records;  // record k is slot k

  int count() const { return static_cast<int>(records.size()); }
  // The record of `slot`, or nullptr when the file held no whole record
  // there (what a failed readplyr of that slot means).
  const tUserRecord* at(int slot) const;
};

// Reads the players file in one operation: one open, one shared lock over
// the range of all MAX_PLAYERS records, one read, one close. A record that
// another node is writing is therefore never seen half written, and no
// write lands while the pass is read. At most MAX_PLAYERS records; a
// trailing partial record is left out. A missing or unreadable file gives
// no records. Locks of one process's different descriptors conflict too:
// never scan while holding a record lock on another descriptor.
PlayerScan scan_players();

// The same pass for a change to many records at once: the file is held
// under an exclusive lock of the records' range from the read until every
// record that `change` changed (it returns true) is written back to its
// slot, so no other node's write can fall between this read and this
// write. The result holds the records as changed. When the file cannot be
// opened for writing, the records are read as scan_players reads them and
// nothing is written. A record whose write fails keeps what the file held;
// the result says how many were written.
struct PlayerUpdate {
  PlayerScan pass;
  int written = 0;
  int failed = 0;
};
PlayerUpdate update_players(const std::function<bool(tUserRecord&)>& change);

// Appends `rec` as a new player: under an exclusive lock of the file's end
// the whole records are counted again, `rec.plyrnum` becomes that count
// (and a record without a player id is given one) and the record is
// written there (over a trailing partial record). With a `mark_node` of 0
// or more, the slot is marked in use by this process for that node before
// the lock goes, so no pack can renumber it in between. Returns the slot, or -1 when the
// file holds MAX_PLAYERS records or cannot be written; a failed write
// leaves the file as it was. Two nodes adding at once get different slots.
int append_player(tUserRecord& rec, int mark_node = -1);

// The errno of the last failed record operation.
int record_errno();

// Why the game cannot be played in this folder, or "" when it can:
// users.dat not openable for reading and writing without following a
// symbolic link, or not a regular file; users.lck or the log `log_name`
// not creatable; a missing users.dat in a folder where it cannot be made.
std::string game_files_problem(const char* log_name);

// Number of whole records in the players file (0 when it is missing).
int count_records();

// Opens users.dat for `flags` (never through a symbolic link; O_CREAT may be
// given) and takes an open-file-description lock of `type` on
// [start, start + len), len 0 meaning to the end. Packing renames a new
// file over users.dat, so a lock won on a file that is no longer the one
// the name leads to is given up and taken again on the new one. Returns the
// descriptor, or -1 with errno set.
int open_users_locked(int flags, short type, off_t start, off_t len);
