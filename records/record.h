// The player record: the 514 bytes of a users.dat slot, its explicit
// little-endian codec, and the rules by which a save merges one copy's
// changes into what another process wrote meanwhile. Pure functions on
// bytes: nothing here touches a file, and nothing fails but a decode of too
// few bytes (false, the record left as it was). The file operations are in
// records/usersfile.h, users.lck's node marks in records/nodemarks.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

// Merges one copy's changes into the slot as it is on disk now; each is
// RECORD_SIZE bytes: `base` what the copy read, `mine` the copy now, `disk`
// the slot now. A field the copy did not change keeps the disk's value; an
// amount it changed (money, education, score, users, modems, lines,
// actions, counters) moves by the copy's change, with the field's own
// arithmetic (16-bit sums wrap; counts and the score stop at 0); a choice
// (a catalog row, a flag, a date, a name) takes the copy's value.
std::string merge_record(std::string_view base, std::string_view mine, std::string_view disk);

// Whether a record counts as a player for the game: a deleted one is gone
// at once, also while its pack has to wait for players online.
bool counts_as_player(const tUserRecord& r);
// The boards of `players` that count, best score first, equal scores in the
// file's order: the one order of the bulletins, the hall of fame and the
// standings' news.
std::vector<const tUserRecord*> ranked_boards(const std::vector<tUserRecord>& players);

// A new caller's record is in the file before its board name and handle
// are asked (the slot is taken first); until the naming is done it carries
// this mark in reserved_int[11], which every other record holds as 0, so
// the next visit asks the names again. A record the sysop's editor added
// has no mark and is played as it stands, empty handle and all.
constexpr int16_t NAMING_MARK = 0x4E4D;
inline bool naming_unfinished(const tUserRecord& r) { return r.reserved_int[11] == NAMING_MARK; }
inline void mark_naming(tUserRecord& r, bool unfinished) { r.reserved_int[11] = unfinished ? NAMING_MARK : 0; }

// The player's id: a number given to the record when it is added
// (append_player) and never changed, kept in reserved_long[3] so that it
// moves with the record through packs. Netmail belongs to it rather than to
// a name, which a later player may take. 0 in records made before ids
// existed; such a record is given one at its player's next visit.
inline uint32_t player_id(const tUserRecord& r) { return r.reserved_long[3]; }
inline void set_player_id(tUserRecord& r, uint32_t id) { r.reserved_long[3] = id; }
// A fresh id, never 0 (from the system's random source: two nodes adding
// players at once never need to agree on a counter).
uint32_t new_player_id();

// A bounded copy of a record string (the arrays hold at most 35 characters).
void set_record_string(char (&field)[36], std::string_view value);
