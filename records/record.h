// The player record and the players file users.dat: the 514-byte record,
// its explicit little-endian codec, and the record operations every part of
// the game goes through. Nodes share the file: every access takes a
// byte-range lock on its record (open-file-description locks, which belong
// to the descriptor and survive other opens of the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct dt {
  int16_t yr = 0;
  int16_t mn = 0;
  int16_t dy = 0;
};

struct modemspeed {
  int16_t low = 0;
  int16_t high = 0;
  int16_t digital = 0;
};

constexpr size_t RECORD_SIZE = 514;

struct tUserRecord {
  char realname[36] = {};
  char sysopname[36] = {};
  char bbsname[36] = {};
  char reserved_char[256] = {};
  int16_t actions = 0;
  int16_t plyrnum = 0;
  int16_t status = 0;
  int16_t expert = 0;
  int16_t users_p = 0;
  int16_t users_f = 0;
  int16_t callid = 0;
  int16_t lastbill = 0;
  int16_t cpu = 0;
  int16_t hd_size = 0;
  int16_t msgs_waiting = 0;
  int16_t skill_lev = 0;
  int16_t insurance = 0;
  int16_t rapsheet = 0;
  int16_t bbs_sw = 0;
  int16_t net_lev = 0;
  int16_t charge_lev = 0;
  int16_t hacktoday = 0;
  int16_t hackin[5] = {};
  int16_t breakincnt = 0;
  int16_t damagedby = 0;
  int16_t employee_actions = 0;
  int16_t employees = 0;
  int16_t pacbell_ordered = 0;
  int16_t pacbell_installed = 0;
  int16_t pacbell_broke = 0;
  int16_t security = 0;
  int16_t reserved_int[12] = {};
  float education[2] = {};
  float funds = 0;
  float reserved_fl[3] = {};
  uint32_t skore_before = 0;
  uint32_t fundsx = 0;
  uint32_t skore_now = 0;
  uint32_t reserved_long[4] = {};
  modemspeed mspeed;
  dt laston;

  // Not in the file: the slot's bytes as this copy last read or wrote them.
  // Another process may change the slot meanwhile (a crime, the sysop's
  // editor), so saveplyr writes only what this copy changed against them.
  // Copies carry it along; a record built afresh holds none and is written
  // whole.
  struct AsRead {
    bool held = false;
    int16_t slot = -1;
    unsigned char bytes[RECORD_SIZE] = {};
  } as_read;
};
constexpr int MAX_PLAYERS = 255;
constexpr int STATUS_LIVE = 1;
constexpr int STATUS_DELETED = 3;

// One field of the file record: where it lies in the 514 bytes.
struct RecordField {
  const char* name;
  size_t offset;  // in the file record
  size_t size;    // bytes in the file record
};

// The field table the codec works from, in file order.
const std::vector<RecordField>& record_fields();

// Encodes `rec` into exactly RECORD_SIZE bytes.
std::string encode_record(const tUserRecord& rec);
// Decodes RECORD_SIZE bytes. Returns false (and leaves `rec` unchanged) when
// fewer bytes are given. Strings are cut to 35 characters so that a missing
// terminator in the file never runs past its array.
bool decode_record(std::string_view bytes, tUserRecord& rec);

// The name of the players file ("users.dat" in the current folder).
extern const char* USERS_FILE;

// Merges one copy's changes into the slot as it is on disk now; each is
// RECORD_SIZE bytes: `base` what the copy read, `mine` the copy now, `disk`
// the slot now. A field the copy did not change keeps the disk's value; an
// amount it changed (money, education, score, users, modems, lines,
// actions, counters) moves by the copy's change, with the field's own
// arithmetic (16-bit sums wrap; counts and the score stop at 0); a choice
// (a catalog row, a flag, a date, a name) takes the copy's value.
std::string merge_record(std::string_view base, std::string_view mine, std::string_view disk);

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
// the whole records are counted again, `rec.plyrnum` becomes that count and
// the record is written there (over a trailing partial record). With a
// `mark_node` of 0 or more, the slot is marked in use by this process for
// that node before the lock goes,
// so no pack can renumber it in between. Returns the slot, or -1 when the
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
// True when any slot from 0 to MAX_PLAYERS - 1 is marked by another process.
bool any_slot_in_use_elsewhere();

// Opens users.dat for `flags` (never through a symbolic link; O_CREAT may be
// given) and takes an open-file-description lock of `type` on
// [start, start + len), len 0 meaning to the end. Packing renames a new
// file over users.dat, so a lock won on a file that is no longer the one
// the name leads to is given up and taken again on the new one. Returns the
// descriptor, or -1 with errno set.
int open_users_locked(int flags, short type, off_t start, off_t len);

// Whether a record counts as a player for the game: a deleted one is gone
// at once, also while its pack has to wait for players online.
bool counts_as_player(const tUserRecord& r);

// A bounded copy of a record string (the arrays hold at most 35 characters).
void set_record_string(char (&field)[36], std::string_view value);
