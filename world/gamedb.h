// The store that players share beside users.dat: netmail, the board's news
// and the events waiting for a player's next visit, in one SQLite database
// (torval.db) in the game folder. Nodes write it at once; SQLite does the
// locking (WAL, a busy time-out), every change is one transaction.
//
// Failures: a database that cannot be opened, is not a database, or comes
// from a newer schema is never written, rebuilt or "repaired". The store is
// then out of order for the process: every call below returns its failure
// value (false, an empty list, MailResult::store_out_of_order), the log
// names the file and the cause once, and the game plays on without mail and
// news. The store keeps no field of the player record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The database's file name ("torval.db" in the current folder).
extern const char* GAMEDB_FILE;

// The schema this program writes (PRAGMA user_version); older ones are
// brought up to it when opened, newer ones are refused.
constexpr int GAMEDB_SCHEMA = 5;
// PRAGMA application_id of a store this program made: a database without
// it (and without the game's tables) is another program's and never written.
constexpr int32_t GAMEDB_APPLICATION_ID = 0x54563333;

// Limits of what a player may write; longer input is cut to them.
constexpr int MAIL_SUBJECT_MAX = 40;
constexpr int MAIL_LINE_MAX = 78;
constexpr int MAIL_LINES_MAX = 40;
// Messages kept per player: the oldest read one goes for a new one.
constexpr int MAILBOX_MAX = 50;
// Unread letters one sender may leave in one mailbox unless torval.cfg's
// mail-per-sender says otherwise.
constexpr int MAIL_PER_SENDER_DEFAULT = 10;
// A remark on the wall, and how many one player may write a day.
constexpr int WALL_TEXT_MAX = 70;
constexpr int WALL_PER_DAY = 3;

// Opens the store when it is not open yet (every call below does so
// itself). True when it is usable.
bool gamedb_open();
// Closes it; the next call opens it again (tests, and after a pack that
// moved files).
void gamedb_close();
// In a child after fork(): forgets the parent's connection without closing
// it (SQLite's locks and log belong to the parent; a close here could
// check the log point and remove it under the parent). The child's next
// call opens a connection of its own.
void gamedb_forget_after_fork();
// Why the store is out of order ("torval.db: file is not a database"), or
// "" while it works or has not been tried.
const std::string& gamedb_problem();

// How long a change waits for another node's write (ms; 5000 when 0 or
// less is given) and how long a crime's news or a letter's read mark waits
// before it is kept for later (ms; 1000 when below 0). Tests shorten them.
void gamedb_set_waits(int busy_ms, int quick_ms);

// Tests set the store's clock (seconds since 1970); null for the real one.
using gamedb_clock_function = int64_t (*)();
void gamedb_set_clock(gamedb_clock_function fn);
int64_t gamedb_now();

// `t` (seconds since 1970) in local time, formatted by strftime's `fmt`:
// the dates netmail lists show.
std::string local_date(int64_t t, const char* fmt);

// Text a player typed, made safe to keep and to show as it stands: control
// bytes and escape sequences out (as clean_name does for names), CP437
// kept, cut to `max_len` bytes.
std::string clean_mail_text(std::string_view raw, size_t max_len);

// ---- netmail ---------------------------------------------------------

// Who wrote a message. A sender from another BBS names that BBS in
// `bbs`; a player of this BBS leaves it empty and gives `name` (the
// record's real name) so that a reply finds them again.
struct MailSender {
  std::string bbs;
  std::string name = {};
  std::string board;
  std::string handle;
};

struct tUserRecord;

// Whose mailbox: the recipient record's player id (records/record.h) and
// real name. A record without an id (made before ids) owns the letters
// without one that bear its name; an empty name and no id mean everyone's
// (the sysop). A name alone converts, for such records and for the sysop.
struct MailOwner {
  uint32_t uid = 0;
  std::string name;
  MailOwner(std::string_view n = {}) : name(n) {}  // NOLINT: a name is an owner
  MailOwner(const char* n) : name(n) {}            // NOLINT
  MailOwner(const std::string& n) : name(n) {}     // NOLINT
  MailOwner(uint32_t u, std::string_view n) : uid(u), name(n) {}
};
MailOwner mail_owner(const tUserRecord& r);

// Whom a message goes to: a slot of users.dat, or a player's real name
// (exact, as the record holds it: a reply), or else a board name or handle
// of this BBS (case ignored, the whole name). Deleted records are left out.
struct MailRecipient {
  int slot = -1;
  std::string board_or_handle;
  std::string name = {};
};

// The real name of the live player `to` names, or "" when there is none.
std::string mail_recipient_name(const MailRecipient& to);

struct MailMessage {
  int64_t id = 0;
  std::string to_name;  // the recipient's real name
  uint32_t to_uid = 0;  // the recipient record's player id (0: from before ids)
  MailSender from;
  int64_t sent = 0;  // seconds since 1970
  std::string subject;
  std::vector<std::string> body;
  bool unread = true;
};

// store_busy: another node held the store past the wait; the same letter
// may well go a moment later (nothing was stored).
enum class MailResult { delivered, no_such_player, mailbox_full, sender_limit, store_out_of_order, store_busy };

// Unread letters one sender may leave in one mailbox: mail-per-sender as
// the door's options give it, or as torval.cfg does where they were never
// read (`torval --league`); MAIL_PER_SENDER_DEFAULT without it.
int mail_per_sender();

// Delivers one message into a player's mailbox on this BBS: the one way
// mail enters the store, the league's included. Subject, body and sender
// names are cleaned and cut to the limits above (empty lines at the end
// dropped). When the mailbox holds MAILBOX_MAX messages the oldest read
// one is deleted in the same transaction; when all of them are unread
// nothing is stored and the result is mailbox_full. A sender the recipient
// blocks gets mailbox_full too (a block is never announced); a sender who
// has mail_per_sender() unread letters in the box already gets
// sender_limit. Both are decided in the transaction that stores the
// letter, so a block set on another node a moment ago holds.
// `to_name_out`, when given, receives the recipient's real name. Logs one
// line (sender, recipient, size; never the text).
MailResult deliver_mail(const MailSender& from, const MailRecipient& to, std::string_view subject,
                        const std::vector<std::string>& body, std::string* to_name_out = nullptr);

// What deliver_mail would answer now for a letter from `from` to `to`
// (delivered when the box would take it), nothing written: asked before
// the letter is typed, so that a refused one is not typed in vain.
// deliver_mail decides again when it stores.
MailResult mail_refusal(const MailSender& from, const MailRecipient& to);

// The messages of `owner`, newest first (all players' with an empty
// owner, for the sysop). Empty when there are none or the store is out of
// order. Every field is cleaned and cut as deliver_mail keeps it, however
// the row was written.
std::vector<MailMessage> mailbox(const MailOwner& owner);
// How many unread messages `owner` has.
int unread_mail(const MailOwner& owner);
// The highest message id of `owner`'s unread mail, or 0: what an arrival
// check compares against. Ids are never given twice.
int64_t newest_unread_id(const MailOwner& owner);
// Both from one look, as the login's notice wants them.
struct UnreadMail {
  int count = 0;
  int64_t newest = 0;
};
UnreadMail unread_mail_summary(const MailOwner& owner);
// Gives the letters and events addressed by name to a record from before
// ids (to_uid 0, `owner.name`) to `owner.uid`. Returns how many letters,
// -1 on failure.
int claim_old_mail(const MailOwner& owner);
// Deletes the mail and the waiting events of every player not in `live`
// (the players file's live records): a pack or purge whose own deletion
// found the store busy is made good here. Returns how many letters went,
// -1 on failure.
int forget_absent_players(const std::vector<MailOwner>& live);
// True when another process has changed the store since the last call
// (the WAL index's header, world/walcounter.h, which this process's own
// changes move too; SQLite's counter where the index cannot be read; no
// table is read). The first call gives true.
bool gamedb_changed_elsewhere();
// Marks message `id` read. False when it does not exist or the store fails.
// A store busy for more than a second keeps the mark for its next change
// (or gamedb_flush) and gives true: the reader is never held.
bool mark_mail_read(int64_t id);
// Deletes message `id` when it belongs to `owner` (any owner when `owner`
// is empty: the sysop). False when nothing was deleted.
bool delete_mail(int64_t id, const MailOwner& owner);
// Deletes every message to `owner` from the sender of `from` (the same
// player of this BBS by real name, or the same handle of the same other
// BBS). Returns how many, -1 on failure.
int delete_mail_from(std::string_view owner, const MailSender& from);
// Blocks (or lets through again) the sender of `from` for `owner`'s
// mailbox. False when the store fails.
bool set_mail_block(std::string_view owner, const MailSender& from, bool blocked);
// Whether `owner` blocks the sender of `from`.
bool mail_blocked(std::string_view owner, const MailSender& from);
// The senders `owner` blocks, by handle (the handle they had when blocked;
// `name` holds a player of this BBS's real name, for set_mail_block only:
// never shown to players). Empty when none or the store fails.
std::vector<MailSender> mail_blocks(std::string_view owner);
// Deletes every message to `name`, their blocks, every event waiting for
// them and the milestones told of their board (a deleted or purged player).
// Returns how many messages went, -1 on failure.
int delete_player_mail(std::string_view name);
// Deletes mail sent before `before` (seconds since 1970). Returns how many,
// -1 on failure.
int purge_mail_before(int64_t before);

// ---- news and away events --------------------------------------------

// What an item of news or an away event tells; the display picks the text
// by it and fills in the fields.
enum class NewsKind : int {
  new_board = 1,      // a: board, b: handle
  renamed = 2,        // a: old board, b: new board, c: handle
  hacked = 3,         // a: victim board, b: thief's handle or "", c: what, n: how much
  hack_failed = 4,    // a: victim board, b: thief's handle or ""
  burgled = 5,        // a: victim board, b: thief or "", c: what was taken
  burgle_failed = 6,  // a: victim board, b: thief or ""
  passed = 7,         // a: board, b: board passed, n: new place (1 = first)
  purchase = 8,       // a: board, b: what was bought
  deleted = 9,        // a: board, b: handle
  announcement = 10,  // a: the sysop's text
  league = 11,        // a: board, n: old place, n2: new place
  sysop_edit = 12,    // a: field, b: old value, c: new value
  burgle_nothing = 13,   // a: victim board (a burglar got in and took nothing)
  shoplift_caught = 14,  // a: thief's board, b: thief's handle
  robbery_caught = 15,   // a: thief's board, b: thief's handle
  top_entered = 16,      // a: board, n: place (1 = first)
  top_left = 17,         // a: board, n: the place it had
  top_moved = 18,        // a: board, n: old place, n2: new place
  best_score = 19,       // a: board, n: the score
  users_milestone = 20,  // a: board, n: users
  score_milestone = 21,  // a: board, n: score
  virus = 22,            // a: board, n: users lost
  hack_nothing = 23,     // a: victim board (a hacker got in and changed nothing)
  season_won = 24,    // a: winner's board, b: winner's handle, c: score, n: season
  season_place = 25,  // a: winner's board, b: winner's handle, c: your score, n: season, n2: your place
};

struct NewsItem {
  int64_t id = 0;
  int day = 0;       // days since 1970 (the game's date)
  int64_t when = 0;  // seconds since 1970
  NewsKind kind = NewsKind::announcement;
  std::string a, b, c;
  int n = 0, n2 = 0;
};

// Adds an item to the news of day `day`. False when the store fails.
bool post_news(const NewsItem& item);
// The news of the days from `first_day` to `last_day`, newest first; at
// most `limit` items when it is above 0.
std::vector<NewsItem> news_between(int first_day, int last_day, int limit = 0);
// How often old news was purged and the newest item's id: items never
// change once posted, a new one takes an id past the newest and only whole
// old days are removed (each purge that removes any counts itself in
// news_marks), so the two move whenever the news does (read without
// walking the items); the hall of fame's count of rows and newest id. All
// -1 when the store is out of order.
struct StoreKey {
  int64_t news_purges = -1, newest_news = -1, hall = -1, newest_hall = -1;
};
StoreKey news_key();
// Deletes the news of days before `first_day_kept`. Returns how many, -1 on
// failure.
int purge_news_before(int first_day_kept);

// A crime's news item or event, which must not hold the caller: written if
// the store frees within about a second, otherwise kept in memory and
// written with the next change or by gamedb_flush (a line in the log says
// so; one dropped at last is logged by what it told).
void post_news_soon(const NewsItem& item);
void post_away_soon(const MailOwner& to, const NewsItem& item);
// Writes what waits (marks and events kept for later), giving the store
// `wait_ms`; what still cannot go is dropped with a log line. False then.
// Called at the end of a visit and by gamedb_close.
bool gamedb_flush(int wait_ms = 1000);

// Leaves an event for player `to` (their record's id, as for mail) to be
// told at their next visit.
bool post_away(const MailOwner& to, const NewsItem& item);
// Leaves the same event for every player in `to`, in one transaction.
bool post_away_all(const std::vector<MailOwner>& to, const NewsItem& item);
// The events waiting for `owner`, oldest first; `clear` deletes them in the
// same transaction (they are told once).
std::vector<NewsItem> take_away(const MailOwner& owner, bool clear = true);
// Deletes the event `id` of `owner` once it has been told. False when
// nothing was deleted.
bool forget_away(const MailOwner& owner, int64_t id);

// ---- what the news remembers ------------------------------------------

// A board as the standings remember it: `name` (the player's real name)
// tells who it is, whatever the board is called today.
struct BoardStanding {
  std::string name;
  std::string board;
  int64_t score = 0;
  int users = 0;
};

// The highest milestones of one board already told, and the day of the
// last one.
struct Milestones {
  int users = 0;
  int64_t score = 0;
  int day = 0;
};

// What the news last saw: the top ten in order, the BBS's best score
// (`has_best` false before anything was seen), and the milestones told of
// the board asked for (none when none were told yet).
struct StandingsMemory {
  std::vector<BoardStanding> top;
  bool has_top = false;
  int64_t best = 0;
  bool has_best = false;
  std::vector<std::pair<std::string, Milestones>> milestones;
};

// What to remember now and what to tell.
struct StandingsChange {
  std::vector<BoardStanding> top;
  int64_t best = 0;
  std::vector<std::pair<std::string, Milestones>> milestones;  // rows to write
  std::vector<NewsItem> news;
};

// Reads what the news remembers (with the milestones of player `name`),
// lets `decide` say what changed, and writes that and its news in the same
// transaction, so that a move seen by two nodes at once is told once. A
// look that changes nothing writes nothing. False, with nothing written,
// when the store fails.
bool remember_standings(std::string_view name,
                        const std::function<StandingsChange(const StandingsMemory& before)>& decide);

// A visit of player `name` on day `day`: the first call of a day keeps
// `score` as the day's first score, every call the latest one.
bool record_visit(int day, std::string_view name, std::string_view board, int64_t score);
// The callers of day `day` and the one whose score rose most that day
// (`mover` empty when nobody's rose).
struct DayDigest {
  int callers = 0;
  std::string mover;
  int64_t gain = 0;
};
DayDigest day_digest(int day);

// ---- the wall: players' one-line remarks on the news -------------------

struct WallRemark {
  int64_t id = 0;
  int day = 0;       // the game's date, days since 1970
  int64_t when = 0;  // seconds since 1970
  std::string name;  // the writer's real name
  std::string handle;
  std::string text;
};

enum class WallResult { posted, empty, day_limit, store_out_of_order };

// Writes `text` (cleaned, cut to WALL_TEXT_MAX) on the wall for game day
// `day`. A player who wrote WALL_PER_DAY remarks that day already gets
// day_limit, counted in the transaction that writes, so two nodes cannot
// both pass it. Logs one line (writer, size).
WallResult post_wall(std::string_view name, std::string_view handle, std::string_view text, int day);
// The remarks of the days from `first_day` to `last_day`, newest first; at
// most `limit` when it is above 0.
std::vector<WallRemark> wall_between(int first_day, int last_day, int limit = 0);
// How many remarks `name` wrote on day `day` (those deleted since too).
int wall_count(std::string_view name, int day);
// Deletes remark `id`: its text goes, and it is shown no more; it still
// counts for its writer's day. False when nothing was deleted.
bool delete_wall(int64_t id);
// Deletes the remarks of days before `first_day_kept`. Returns how many,
// -1 on failure.
int purge_wall_before(int first_day_kept);

// ---- the sysop's tools ------------------------------------------------

// A new game: a copy of the store is written to `kept_path` (which must
// not exist yet), then every message, news item and event is deleted, in
// one transaction (the wall and the blocks too; the hall of fame and the
// days' visits, which D's digest counts, stay). True, with nothing done, when there is no store yet.
// False, with the store unchanged and `why` naming the file, on failure.
bool gamedb_keep_and_empty(const std::string& kept_path, std::string& why);

// ---- the hall of fame and the seasons ----------------------------------

// One board's place in a season that ended: this BBS's own seasons
// (`league` empty) or a league's ("league season N", the boards of every
// BBS of it). Days are days since 1970; a first day of 0 is unknown.
struct HallEntry {
  int64_t id = 0;
  std::string league;
  int season = 0;
  int first_day = 0, last_day = 0;
  int place = 0;
  std::string board, handle, realname, bbs;
  uint32_t score = 0;
  int users = 0;
};

// Adds a season's rows in one transaction (names cleaned). False when the
// store fails (nothing is added).
bool hall_record(const std::vector<HallEntry>& entries);
// Every row (with `max_place` above 0: those placed up to it), the newest
// season first, each season's rows by place.
std::vector<HallEntry> hall_of_fame(int max_place = 0);
// Whether `league` ("" for this BBS) has season `season` recorded.
bool hall_has(std::string_view league, int season);
// Deletes one row. False when there is none or the store fails.
bool hall_delete(int64_t id);

// The local seasons' bookkeeping: the day seasons were first seen, the
// last season that ended and the day the one after it began.
struct SeasonState {
  bool seen = false;
  int first_seen = 0;
  int last_ended = 0;
  int last_end_day = 0;
};
// False when the store fails; `seen` false when nothing is kept yet.
bool season_state(SeasonState& st);
bool set_season_state(const SeasonState& st);

// A new game's part: the hall of fame and the season row of the old store
// at `kept_path` are copied into the current one where it lacks them.
// True, with nothing done, when there is no such file. False, with `why`,
// on failure (the current store keeps what it had).
bool gamedb_carry_hall(const std::string& kept_path, std::string& why);

// PRAGMA quick_check of the database file at `path`, opened read-only.
// "" when it is sound or does not exist yet; otherwise the problem, naming
// the file: also a store the game could not write (read-only, a symbolic
// link, a directory, another user's file) and another program's database.
std::string gamedb_quick_check(const char* path);
