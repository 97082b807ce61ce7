// torval.db: opening, the schema and its migrations, and every statement
// the game runs on it. All statements are prepared with bound values.
#include "world/gamedb.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>

#include "door/cmdline.h"
#include "door/dropfile.h"
#include "door/fileio.h"
#include "door/lockwait.h"
#include "door/od.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "world/walcounter.h"

// Keeps netmail, daily news and the events left for absent players in one SQLite file, through one
// connection shared by the whole process. The public calls open it on first use with gamedb_open,
// which checks whose file it is and brings its schema up to date. Changes to the rows run inside
// transaction(), while plain reads prepare a Stmt directly. A failed open is remembered with its
// reason, and later calls give their empty or failing result at once until gamedb_close or
// gamedb_forget_after_fork clears that memory. gamedb_quick_check stands apart with a handle of
// its own.
const char* GAMEDB_FILE = "torval.db";

namespace {

sqlite3* db = nullptr;
// Set before the first attempt, so a store that cannot be opened is tried and logged once, not at
// every call.
bool tried = false;
std::string problem;
gamedb_clock_function clock_fn = nullptr;
// -1 means no reading yet, so the first gamedb_changed_elsewhere after an open reports a change.
long long last_data_version = -1;

// Nodes wait for each other this long before a change gives up.
constexpr int kBusyMs = 5000;
// What a caller's own small writes (a crime's news, a letter marked read)
// may wait before they are kept for later instead.
constexpr int kQuickMs = 1000;
// The waits in use (gamedb_set_waits).
int busy_default = kBusyMs;
int quick_ms = kQuickMs;
// When a quick write last found the store busy: the next ones for a few
// seconds do not wait again (a hack writes news and an event, a reader
// marks letter after letter), so the caller waits about a second in all.
int64_t busy_since_ms = -1;
constexpr int64_t kBusySpellMs = 5000;

int64_t steady_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// The wait for a quick write now.
int quick_wait() {
  return busy_since_ms >= 0 && steady_ms() - busy_since_ms < kBusySpellMs ? 0 : quick_ms;
}

void note_quick(bool written) { busy_since_ms = written ? -1 : steady_ms(); }

#define GAMEDB_APPLICATION_ID_TEXT "1414935347"  // "TV33"
static_assert(GAMEDB_APPLICATION_ID == 1414935347);

// Every schema step, in order: step k brings user_version k-1 to k.
const char* const kMigrations[] = {
    "CREATE TABLE mail("
    " id INTEGER PRIMARY KEY,"
    " to_name BLOB NOT NULL,"
    " from_bbs BLOB NOT NULL, from_name BLOB NOT NULL, from_board BLOB NOT NULL, from_handle BLOB NOT NULL,"
    " sent INTEGER NOT NULL, subject BLOB NOT NULL, body BLOB NOT NULL, unread INTEGER NOT NULL);"
    "CREATE INDEX mail_to ON mail(to_name, unread, id);"
    "CREATE INDEX mail_sent ON mail(sent);"
    "CREATE TABLE news("
    " id INTEGER PRIMARY KEY, day INTEGER NOT NULL, at INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " a BLOB NOT NULL, b BLOB NOT NULL, c BLOB NOT NULL, n INTEGER NOT NULL, n2 INTEGER NOT NULL);"
    "CREATE INDEX news_day ON news(day);"
    "CREATE TABLE away("
    " id INTEGER PRIMARY KEY, to_name BLOB NOT NULL, day INTEGER NOT NULL, at INTEGER NOT NULL,"
    " kind INTEGER NOT NULL, a BLOB NOT NULL, b BLOB NOT NULL, c BLOB NOT NULL, n INTEGER NOT NULL,"
    " n2 INTEGER NOT NULL);"
    "CREATE INDEX away_to ON away(to_name);",
    // The wall, the mailboxes' blocks, and the look-up of one sender's
    // letters in one box (the per-sender limit, "delete all from").
    "CREATE TABLE wall("
    " id INTEGER PRIMARY KEY, day INTEGER NOT NULL, at INTEGER NOT NULL,"
    " name BLOB NOT NULL, handle BLOB NOT NULL, text BLOB NOT NULL);"
    "CREATE INDEX wall_day ON wall(day, name);"
    "CREATE TABLE mail_block("
    " owner BLOB NOT NULL, from_bbs BLOB NOT NULL, from_who BLOB NOT NULL, handle BLOB NOT NULL,"
    " PRIMARY KEY(owner, from_bbs, from_who)) WITHOUT ROWID;"
    "CREATE INDEX mail_from ON mail(to_name, from_bbs, from_name, from_handle);",
    // The hall of fame (never trimmed; a new game keeps it) and the local
    // seasons' bookkeeping, a single row.
    "CREATE TABLE hall("
    " id INTEGER PRIMARY KEY, league BLOB NOT NULL, season INTEGER NOT NULL, first_day INTEGER NOT NULL,"
    " last_day INTEGER NOT NULL, place INTEGER NOT NULL, board BLOB NOT NULL, handle BLOB NOT NULL,"
    " realname BLOB NOT NULL, bbs BLOB NOT NULL, score INTEGER NOT NULL, users INTEGER NOT NULL);"
    "CREATE INDEX hall_season ON hall(league, season);"
    "CREATE TABLE season(id INTEGER PRIMARY KEY CHECK(id=1), first_seen INTEGER NOT NULL,"
    " last_ended INTEGER NOT NULL, last_end_day INTEGER NOT NULL);",
    // What the news remembers from one look at the standings to the next,
    // and each day's callers.
    "CREATE TABLE standings(place INTEGER PRIMARY KEY, name BLOB NOT NULL, board BLOB NOT NULL,"
    " score INTEGER NOT NULL, users INTEGER NOT NULL);"
    "CREATE TABLE news_marks(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE milestones(name BLOB PRIMARY KEY, users INTEGER NOT NULL, score INTEGER NOT NULL,"
    " day INTEGER NOT NULL);"
    "CREATE TABLE visits(day INTEGER NOT NULL, name BLOB NOT NULL, board BLOB NOT NULL,"
    " first_score INTEGER NOT NULL, last_score INTEGER NOT NULL, PRIMARY KEY(day, name));",
    // Letters belong to the recipient's record (its player id), and an id
    // is never given twice: the arrival check tells ids above the newest
    // one it told, and a deleted letter's id came back with plain rowids.
    "CREATE TABLE mail_new("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " to_name BLOB NOT NULL, to_uid INTEGER NOT NULL DEFAULT 0,"
    " from_bbs BLOB NOT NULL, from_name BLOB NOT NULL, from_board BLOB NOT NULL, from_handle BLOB NOT NULL,"
    " sent INTEGER NOT NULL, subject BLOB NOT NULL, body BLOB NOT NULL, unread INTEGER NOT NULL);"
    "INSERT INTO mail_new(id, to_name, to_uid, from_bbs, from_name, from_board, from_handle, sent, subject,"
    " body, unread) SELECT id, to_name, 0, from_bbs, from_name, from_board, from_handle, sent, subject, body,"
    " unread FROM mail;"
    "DROP TABLE mail;"
    "ALTER TABLE mail_new RENAME TO mail;"
    "CREATE INDEX mail_to ON mail(to_name, unread, id);"
    "CREATE INDEX mail_uid ON mail(to_uid, unread, id);"
    "CREATE INDEX mail_sent ON mail(sent);"
    "CREATE INDEX mail_from ON mail(to_name, from_bbs, from_name, from_handle);"
    // The events waiting for a player, likewise.
    "ALTER TABLE away ADD COLUMN to_uid INTEGER NOT NULL DEFAULT 0;"
    "CREATE INDEX away_uid ON away(to_uid);"
    "PRAGMA application_id=" GAMEDB_APPLICATION_ID_TEXT ";",
};
// migrate() indexes the table up to GAMEDB_SCHEMA - 1, so a new step and a raised GAMEDB_SCHEMA
// must come together.
static_assert(std::size(kMigrations) == GAMEDB_SCHEMA);

void fail(const std::string& why) {
  problem = std::string(GAMEDB_FILE) + ": " + why;
  od_log("netmail and news out of order: " + problem);
  wal_counter_detach();
  if (db) sqlite3_close_v2(db);
  db = nullptr;
}

// One prepared statement, finalized when it goes.
class Stmt {
 public:
  explicit Stmt(const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  Stmt& bind(int i, std::string_view v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind_text(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  // Ready to run again with new values (a statement prepared once for many
  // rows).
  void again() {
    if (s_) sqlite3_reset(s_);
  }
  int64_t integer(int col) { return sqlite3_column_int64(s_, col); }
  std::string blob(int col) {
    const void* p = sqlite3_column_blob(s_, col);
    int n = sqlite3_column_bytes(s_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

bool exec(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Why the file at `path` cannot be the store, told in the system's words
// before SQLite's ("unable to open database file") hide the cause; "" when
// it may be opened (or does not exist yet). `writing`: it must be writable.
std::string store_file_problem(const char* path, bool writing) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return errno == ENOENT ? "" : std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link (the store is never opened through one)";
  if (S_ISDIR(st.st_mode)) return "is a directory, not a database";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (!writing) return "";
  // root may write anything: a file nobody may write is still read-only
  // for the game.
  bool can_write = ::geteuid() == 0 ? (st.st_mode & 0222) != 0 : ::access(path, R_OK | W_OK) == 0;
  if (!can_write)
    return "read-only for this program (owner uid " + std::to_string(st.st_uid) + ", mode " +
           std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
           std::to_string(st.st_mode & 7) + ", this program runs as uid " + std::to_string(::geteuid()) + ")";
  return "";
}

// A change that failed on an open store: logged, the store stays open (the
// next change may well work: a busy node, a full disk freed).
void change_failed(const char* what) {
  od_log(std::string("netmail and news: ") + what + " failed: " + (db ? sqlite3_errmsg(db) : "not open"));
}

// Whether the last change failed because another node held the store past
// the wait (not a fault of the store: the same change may work a moment
// later).
bool last_busy = false;
// The busy time-out set on the connection now.
int busy_ms = kBusyMs;

// When the first wait after the caller left began (-1: none yet).
int64_t gone_wait_since_ms = -1;

// SQLite's own busy time-out, but a hang-up ends the wait at once: the
// visit then ends and saves instead of sitting out another node's write.
// The writes of a visit whose caller is gone (the visit counted, the
// standings' news) share one quick wait: each sitting out the full wait
// held the node for ten seconds and more after the hang-up.
int on_busy(void*, int tries) {
  constexpr int kStepMs = 10;
  if (wait_should_end() || tries * kStepMs >= busy_ms) return 0;
  if (caller_gone()) {
    if (gone_wait_since_ms < 0) gone_wait_since_ms = steady_ms();
    if (steady_ms() - gone_wait_since_ms >= quick_ms) return 0;
  }
  ::usleep(kStepMs * 1000);
  return 1;
}

void set_busy(int ms) {
  busy_ms = ms;
  if (db) sqlite3_busy_handler(db, on_busy, nullptr);
}

bool flush_pending(int wait_ms);

// One transaction around `body`, taken for writing at once so that two
// nodes never both read and then both want to write. The body returns
// false to roll back. What waits from earlier (flush_pending) goes first.
template <typename Body>
bool transaction(const char* what, Body body) {
  last_busy = false;
  if (!gamedb_open()) {
    od_log(std::string("netmail and news: ") + what + " refused: " + problem);
    return false;
  }
  flush_pending(0);
  if (!exec("BEGIN IMMEDIATE")) {
    last_busy = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY;
    change_failed(what);
    return false;
  }
  if (!body()) {
    // A refusal of the body's own (a full mailbox) leaves no error behind;
    // a statement that failed does (a node that held the lock too long, a
    // full disk).
    int rc = sqlite3_errcode(db);
    last_busy = (rc & 0xff) == SQLITE_BUSY;
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) change_failed(what);
    exec("ROLLBACK");
    return false;
  }
  if (!exec("COMMIT")) {
    last_busy = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY;
    change_failed(what);
    exec("ROLLBACK");
    return false;
  }
  return true;
}

// Brings the schema up to date, one step a transaction. The version is
// read again inside each write transaction: nodes that opened a new file
// together all saw version 0, and only the first to get the lock creates
// the tables; the others find the steps done. "" or SQLite's words.
std::string migrate() {
  auto failed = [] {
    std::string why = sqlite3_errmsg(db);
    last_busy = (sqlite3_errcode(db) & 0xff) == SQLITE_BUSY;
    exec("ROLLBACK");
    return why;
  };
  for (;;) {
    if (!exec("BEGIN IMMEDIATE")) return failed();
    int v = -1;
    {
      Stmt s("PRAGMA user_version");
      if (s.step() == SQLITE_ROW) v = static_cast<int>(s.integer(0));
    }
    if (v < 0) return failed();
    if (v > GAMEDB_SCHEMA) {
      exec("ROLLBACK");
      return "made by a newer version of the game meanwhile";
    }
    if (v == GAMEDB_SCHEMA) return exec("COMMIT") ? "" : failed();
    std::string sql = std::string(kMigrations[v]) + "PRAGMA user_version=" + std::to_string(v + 1) + ";";
    if (!exec(sql.c_str()) || !exec("COMMIT")) return failed();
  }
}

// WAL needs the file for a moment to itself; nodes that start together
// take turns (SQLite's busy handler is not asked for this one).
bool set_wal() {
  for (int waited = 0;; waited += 10) {
    Stmt s("PRAGMA journal_mode=WAL");
    int rc = s.step();
    if (rc == SQLITE_ROW) return true;
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return false;
    if (waited >= busy_default) return false;
    ::usleep(10000);
  }
}

// The lines "a", "", "b" become "a\n\nb", and split_lines turns that back into three lines. One
// empty line and no lines both give an empty string, which comes back as no lines.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t nl = s.find('\n', start);
    // On the last line nl is npos; npos - start is then a huge count, which substr cuts to what is
    // left.
    out.push_back(s.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string u(s);
  // toupper is undefined for negative values, which a plain char above 127 can be.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// A sender as a block and the per-sender limit know them: a player of this
// BBS by real name, a player of another BBS by that BBS and the handle.
struct SenderKey {
  std::string bbs, who;
};

SenderKey key_of(const MailSender& f) {
  return {f.bbs, f.bbs.empty() && !f.name.empty() ? f.name : f.handle};
}

// The same rule over a mail row's columns (blobs: length() tells empty).
// Its values are ?3 (the BBS) and ?4 (the name or handle), after
// owner_where's.
constexpr const char* kFromSender =
    " from_bbs=?3 AND (CASE WHEN length(from_bbs)=0 AND length(from_name)>0 THEN from_name ELSE from_handle END)=?4";

}  // namespace

int mail_per_sender() {
  if (std::optional<int> v = od_kit_options().mail_per_sender) return *v;
  // `torval --league` delivers without the door's options read: the
  // sysop's torval.cfg holds for its letters too.
  std::string bytes;
  if (!read_whole_file("torval.cfg", bytes)) return MAIL_PER_SENDER_DEFAULT;
  return parse_kit_config(bytes, "torval.cfg").options.mail_per_sender.value_or(MAIL_PER_SENDER_DEFAULT);
}

namespace {

// The live record `to` names, or none.
std::optional<tUserRecord> find_recipient(const MailRecipient& to) {
  PlayerScan pass = scan_players();
  if (!to.name.empty()) {
    for (const tUserRecord& r : pass.records)
      if (counts_as_player(r) && to.name == r.realname) return r;
    return std::nullopt;
  }
  if (to.slot >= 0) {
    const tUserRecord* r = pass.at(to.slot);
    if (r && counts_as_player(*r)) return *r;
    return std::nullopt;
  }
  std::string want = upper(clean_name(to.board_or_handle));
  if (want.empty()) return std::nullopt;
  for (const tUserRecord& r : pass.records)
    // An old record may hold a blank at the end of a name: matched trimmed.
    if (counts_as_player(r) && (upper(clean_name(r.sysopname)) == want || upper(clean_name(r.bbsname)) == want))
      return r;
  return std::nullopt;
}

}  // namespace

std::string mail_recipient_name(const MailRecipient& to) {
  std::optional<tUserRecord> r = find_recipient(to);
  return r ? std::string(r->realname) : std::string();
}

MailOwner mail_owner(const tUserRecord& r) { return MailOwner(player_id(r), r.realname); }

namespace {

// The longest field of a news item or event kept or shown.
constexpr size_t kFieldMax = 78;

NewsItem item_from(Stmt& s) {
  NewsItem it;
  it.id = s.integer(0);
  it.day = static_cast<int>(s.integer(1));
  it.when = s.integer(2);
  it.kind = static_cast<NewsKind>(s.integer(3));
  // Rows are cleaned and cut as they are read, however they were written
  // (another program, an older version, a hand edit): what is shown never
  // drives the caller's terminal.
  it.a = clean_mail_text(s.blob(4), kFieldMax);
  it.b = clean_mail_text(s.blob(5), kFieldMax);
  it.c = clean_mail_text(s.blob(6), kFieldMax);
  it.n = static_cast<int>(s.integer(7));
  it.n2 = static_cast<int>(s.integer(8));
  return it;
}

constexpr const char* kInsertNews = "INSERT INTO news(day, at, kind, a, b, c, n, n2) VALUES(?,?,?,?,?,?,?,?)";

// Writes `it` with `s`, a statement of kInsertNews (one statement may
// write many items).
bool insert_news(Stmt& s, const NewsItem& it) {
  s.again();
  s.bind(1, int64_t{it.day}).bind(2, it.when ? it.when : gamedb_now()).bind(3, int64_t{static_cast<int>(it.kind)});
  s.bind(4, it.a).bind(5, it.b).bind(6, it.c).bind(7, int64_t{it.n}).bind(8, int64_t{it.n2});
  return s.step() == SQLITE_DONE;
}

bool insert_news(const NewsItem& it) {
  Stmt s(kInsertNews);
  return insert_news(s, it);
}

// The condition that picks an owner's letters or events: by player id,
// or, for a record from before ids, by name among those that have none. ?1
// is the name, ?2 the id.
const char* owner_where(const MailOwner& o) {
  // "+to_uid" keeps SQLite off the to_uid index for the name's rows: every
  // letter from before ids, or to a player who has not called since, has
  // to_uid 0, so that index would walk nearly the whole table where the
  // name's index finds a mailbox's few rows.
  return o.uid ? " to_uid=?2" : " +to_uid=0 AND to_name=?1";
}

bool insert_away(const MailOwner& to, const NewsItem& it) {
  Stmt s("INSERT INTO away(to_name, day, at, kind, a, b, c, n, n2, to_uid) VALUES(?,?,?,?,?,?,?,?,?,?)");
  s.bind(10, int64_t{to.uid});
  s.bind(1, to.name).bind(2, int64_t{it.day}).bind(3, it.when ? it.when : gamedb_now());
  s.bind(4, int64_t{static_cast<int>(it.kind)}).bind(5, it.a).bind(6, it.b).bind(7, it.c);
  s.bind(8, int64_t{it.n}).bind(9, int64_t{it.n2});
  return s.step() == SQLITE_DONE;
}

// SQLite keeps the count of the latest change alone, so this must be called before the next one
// runs. -1 marks a failure, as against 0 for no matching rows.
int changed_rows(bool ok) { return ok ? sqlite3_changes(db) : -1; }


// One integer a statement on `h` gives, or kNoAnswer (an application id
// may be any 32-bit number, negative ones too).
constexpr int64_t kNoAnswer = INT64_MIN;
int64_t ask(sqlite3* h, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = kNoAnswer;
  if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// Why the database open on `h` is not a store of this game, or "": read
// in one snapshot, with nothing written. A store from before the schema
// step that sets the application id is told by its three tables.
std::string not_ours(sqlite3* h, int64_t* version_out = nullptr) {
  if (sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return sqlite3_errmsg(h);
  int64_t version = ask(h, "PRAGMA user_version");
  int64_t app = ask(h, "PRAGMA application_id");
  // The game's own id answers it (every visit's case): the tables are
  // counted only for a store without it.
  const bool marked = app == GAMEDB_APPLICATION_ID && version != kNoAnswer;
  int64_t tables =
      marked ? 0
             : ask(h, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'");
  int64_t ours =
      marked ? 0
             : ask(h,
                   "SELECT (SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN "
                   "('mail','news','away')) + (SELECT count(*) FROM pragma_table_info('mail') WHERE name IN "
                   "('to_name','unread','body'))");
  std::string err =
      version == kNoAnswer || app == kNoAnswer || tables == kNoAnswer || ours == kNoAnswer ? sqlite3_errmsg(h) : "";
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  if (!err.empty()) return err;
  if (version_out) *version_out = version;
  if (version > GAMEDB_SCHEMA)
    return "made by a newer version of the game (schema " + std::to_string(version) + ", this one knows " +
           std::to_string(GAMEDB_SCHEMA) + ")";
  if (version == 0 && tables == 0 && app == 0) return "";
  if (app == GAMEDB_APPLICATION_ID) return "";
  // Stores made before the step that sets the id: told by the tables.
  if (app == 0 && version >= 1 && ours == 6) return "";
  return "not the game's database (another program's: application id " + std::to_string(app) + ", schema " +
         std::to_string(version) + ", " + std::to_string(tables) + " table(s))";
}

// The visit this connection last found or wrote: counted again unchanged
// (Q after a visit that scored nothing), it is not looked up again. Only
// this caller's node writes its visit, and only the nightly trim of old
// days deletes visits.
struct CountedVisit {
  int day = -1;
  std::string name, board;
  int64_t score = -1;
  bool same(int d, std::string_view n, std::string_view b, int64_t sc) const {
    return day == d && name == n && board == b && score == sc;
  }
};
CountedVisit counted_visit;

// Letters marked read and crimes' news and events that could not wait for
// a busy store: kept here and written with the next change, or at the end
// of the visit (gamedb_flush).
struct PendingEvent {
  bool news = true;
  MailOwner to;
  NewsItem item;
};
std::vector<int64_t> pending_reads;
std::vector<PendingEvent> pending_events;
// At most this many wait; an older one is dropped, with a log line.
constexpr size_t kPendingMax = 200;

std::string event_words(const PendingEvent& e) {
  return std::string(e.news ? "news item" : "event for '" + e.to.name + "'") + " of kind " +
         std::to_string(static_cast<int>(e.item.kind)) + " (" + e.item.a + ")";
}

bool write_pending() {
  for (int64_t id : pending_reads) {
    Stmt s("UPDATE mail SET unread=0 WHERE id=?");
    s.bind(1, id);
    if (s.step() != SQLITE_DONE) return false;
  }
  for (const PendingEvent& e : pending_events) {
    bool ok = e.news ? insert_news(e.item) : insert_away(e.to, e.item);
    if (!ok) return false;
  }
  return true;
}

// Writes what waits, giving the store `wait_ms` to free. True when nothing
// waits any more.
bool flush_pending(int wait_ms) {
  if (!db || (pending_reads.empty() && pending_events.empty())) return true;
  const int before = busy_ms;
  set_busy(wait_ms);
  bool ok = exec("BEGIN IMMEDIATE");
  if (ok && write_pending() && exec("COMMIT")) {
    pending_reads.clear();
    pending_events.clear();
  } else if (ok) {
    exec("ROLLBACK");
    ok = false;
  }
  set_busy(before);
  return ok;
}

void keep_for_later(PendingEvent e) {
  if (pending_events.size() >= kPendingMax) {
    od_log("netmail and news: busy; dropped " + event_words(pending_events.front()));
    pending_events.erase(pending_events.begin());
  }
  pending_events.push_back(std::move(e));
}

}  // namespace

bool gamedb_open() {
  if (db) return true;
  if (tried) return false;
  tried = true;
  problem.clear();
  if (std::string why = store_file_problem(GAMEDB_FILE, true); !why.empty()) {
    fail(why);
    return false;
  }
  // A symbolic link in the game folder is never followed: the store is
  // ours, not whatever the link leads to.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  if (int rc = sqlite3_open_v2(GAMEDB_FILE, &db, flags, nullptr); rc != SQLITE_OK) {
    fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return false;
  }
  // SQLite gives its -wal and -shm the owner of torval.db when run as
  // root; torval.db itself is ours to give.
  keep_owner(GAMEDB_FILE);
  sqlite3_extended_result_codes(db, 1);
  set_busy(busy_default);
  if (sqlite3_db_readonly(db, "main") == 1) {
    fail("read-only for this program: no letter or news could be kept");
    return false;
  }
  // Whose file this is, from one snapshot read before anything is written:
  // not even the journal mode of another program's database is changed.
  int64_t version = 0;
  if (std::string why = not_ours(db, &version); !why.empty()) {
    fail(why);
    return false;
  }
  if (!set_wal()) {
    fail(sqlite3_errmsg(db));
    return false;
  }
  exec("PRAGMA synchronous=NORMAL");
  // A store that is up to date is not written to open it: a node holding
  // the write lock does not put it out of order for the others.
  if (version < GAMEDB_SCHEMA) {
    last_busy = false;
    if (std::string why = migrate(); !why.empty()) {
      bool busy = last_busy;
      fail("schema update failed: " + why);
      tried = !busy;  // busy: the next call tries again
      return false;
    }
  }
  flush_pending(0);
  return true;
}

void gamedb_close() {
  gamedb_flush(quick_ms);
  busy_since_ms = -1;
  gone_wait_since_ms = -1;
  counted_visit = {};
  wal_counter_detach();
  if (db) sqlite3_close_v2(db);
  db = nullptr;
  tried = false;
  problem.clear();
  last_data_version = -1;
}

void gamedb_forget_after_fork() {
  wal_counter_detach();
  gone_wait_since_ms = -1;
  counted_visit = {};
  db = nullptr;
  pending_reads.clear();
  pending_events.clear();
  tried = false;
  problem.clear();
  last_data_version = -1;
}

const std::string& gamedb_problem() { return problem; }

void gamedb_set_clock(gamedb_clock_function fn) { clock_fn = fn; }

int64_t gamedb_now() { return clock_fn ? clock_fn() : static_cast<int64_t>(std::time(nullptr)); }

std::string local_date(int64_t t, const char* fmt) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  // strftime gives 0 when the result does not fit the 64 bytes, and the buffer's contents are then
  // undefined.
  return std::strftime(buf, sizeof buf, fmt, &tm) ? buf : "";
}

std::string clean_mail_text(std::string_view raw, size_t max_len) {
  std::string out = clean_name(raw);
  if (out.size() > max_len) out.resize(max_len);
  return out;
}

namespace {

enum class Refusal { none, full, limit, failed };

// Looks up whether `owner` blocks `key`: SQLITE_ROW when so, SQLITE_DONE
// when not, an error when the store fails.
int find_block(std::string_view owner, const SenderKey& key) {
  Stmt s("SELECT 1 FROM mail_block WHERE owner=? AND from_bbs=? AND from_who=?");
  s.bind(1, owner).bind(2, key.bbs).bind(3, key.who);
  return s.step();
}

// Whether `owner`'s mailbox takes one more letter from `key`: a block and
// a box of unread letters read alike (full), one sender's unread letters
// are counted against `per_sender`; `held` receives the letters the box
// holds.
Refusal mailbox_refusal(const MailOwner& owner, const SenderKey& key, int per_sender, int64_t& held) {
  int rc = find_block(owner.name, key);
  if (rc == SQLITE_ROW) return Refusal::full;
  if (rc != SQLITE_DONE) return Refusal::failed;
  const std::string where = owner_where(owner);
  Stmt mine(("SELECT count(*) FROM mail WHERE" + where + " AND unread=1 AND" + kFromSender).c_str());
  mine.bind(1, owner.name).bind(2, int64_t{owner.uid}).bind(3, key.bbs).bind(4, key.who);
  if (mine.step() != SQLITE_ROW) return Refusal::failed;
  if (mine.integer(0) >= per_sender) return Refusal::limit;
  Stmt count(("SELECT count(*), sum(unread) FROM mail WHERE" + where).c_str());
  count.bind(1, owner.name).bind(2, int64_t{owner.uid});
  if (count.step() != SQLITE_ROW) return Refusal::failed;
  held = count.integer(0);
  int64_t unread = count.integer(1);
  return held >= MAILBOX_MAX && unread >= held ? Refusal::full : Refusal::none;
}

MailSender cleaned_sender(const MailSender& from) {
  return {clean_mail_text(from.bbs, 40), clean_mail_text(from.name, 35), clean_mail_text(from.board, 35),
          clean_mail_text(from.handle, 35)};
}

}  // namespace

MailResult mail_refusal(const MailSender& from, const MailRecipient& to) {
  if (!gamedb_open()) return MailResult::store_out_of_order;
  std::optional<tUserRecord> rec = find_recipient(to);
  if (!rec) return MailResult::no_such_player;
  int64_t held = 0;
  switch (mailbox_refusal(mail_owner(*rec), key_of(cleaned_sender(from)), mail_per_sender(), held)) {
    case Refusal::none: return MailResult::delivered;
    case Refusal::full: return MailResult::mailbox_full;
    case Refusal::limit: return MailResult::sender_limit;
    case Refusal::failed: break;
  }
  return last_busy ? MailResult::store_busy : MailResult::store_out_of_order;
}

MailResult deliver_mail(const MailSender& from, const MailRecipient& to, std::string_view subject,
                        const std::vector<std::string>& body, std::string* to_name_out) {
  if (!gamedb_open()) {
    od_log("netmail: a letter refused, the store being out of order: " + problem);
    return MailResult::store_out_of_order;
  }
  std::optional<tUserRecord> rec = find_recipient(to);
  if (!rec) return MailResult::no_such_player;
  std::string to_name = rec->realname;
  const MailOwner owner = mail_owner(*rec);
  if (to_name_out) *to_name_out = to_name;
  std::vector<std::string> lines;
  for (size_t i = 0; i < body.size() && lines.size() < MAIL_LINES_MAX; ++i)
    lines.push_back(clean_mail_text(body[i], MAIL_LINE_MAX));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text = join_lines(lines);
  std::string subj = clean_mail_text(subject, MAIL_SUBJECT_MAX);
  MailSender f = cleaned_sender(from);
  bool full = false, limited = false;
  SenderKey key = key_of(f);
  const int per_sender = mail_per_sender();
  bool ok = transaction("delivering mail", [&] {
    int64_t held = 0;
    switch (mailbox_refusal(owner, key, per_sender, held)) {
      case Refusal::none: break;
      case Refusal::full: full = true; return false;
      case Refusal::limit: limited = true; return false;
      case Refusal::failed: return false;
    }
    if (held >= MAILBOX_MAX) {
      Stmt drop((std::string("DELETE FROM mail WHERE id IN (SELECT id FROM mail WHERE") + owner_where(owner) +
                 " AND unread=0 ORDER BY id LIMIT ?3)")
                    .c_str());
      drop.bind(1, to_name).bind(2, int64_t{owner.uid}).bind(3, held - MAILBOX_MAX + 1);
      if (drop.step() != SQLITE_DONE) return false;
    }
    Stmt ins(
        "INSERT INTO mail(to_name, from_bbs, from_name, from_board, from_handle, sent, subject, body, unread,"
        " to_uid) VALUES(?,?,?,?,?,?,?,?,1,?)");
    ins.bind(1, to_name).bind(2, f.bbs).bind(3, f.name).bind(4, f.board).bind(5, f.handle);
    ins.bind(6, gamedb_now()).bind(7, subj).bind(8, text).bind(9, int64_t{owner.uid});
    return ins.step() == SQLITE_DONE;
  });
  if (full || limited) {
    od_log("netmail: from '" + f.handle + "'" + (f.bbs.empty() ? "" : " of " + f.bbs) + " to '" + to_name +
           "' refused (" + (limited ? "the sender's limit" : "mailbox full or sender blocked") + ")");
    return limited ? MailResult::sender_limit : MailResult::mailbox_full;
  }
  if (!ok) return last_busy ? MailResult::store_busy : MailResult::store_out_of_order;
  od_log("netmail: from '" + f.handle + "'" + (f.bbs.empty() ? "" : " of " + f.bbs) + " to '" + to_name +
         "', " + std::to_string(lines.size()) + " lines, " + std::to_string(text.size()) + " bytes");
  return MailResult::delivered;
}

std::vector<MailMessage> mailbox(const MailOwner& owner) {
  std::vector<MailMessage> out;
  if (!gamedb_open()) return out;
  std::string sql =
      "SELECT id, to_name, from_bbs, from_name, from_board, from_handle, sent, subject, body, unread, to_uid"
      " FROM mail";
  if (!owner.name.empty() || owner.uid) sql += std::string(" WHERE") + owner_where(owner);
  sql += " ORDER BY id DESC";
  Stmt s(sql.c_str());
  s.bind(1, owner.name).bind(2, int64_t{owner.uid});
  while (s.step() == SQLITE_ROW) {
    // Cleaned and cut as they are read, as deliver_mail keeps them: a row
    // written by other means never drives the caller's terminal.
    MailMessage m;
    m.id = s.integer(0);
    m.to_name = clean_mail_text(s.blob(1), 35);
    m.from = {clean_mail_text(s.blob(2), 40), clean_mail_text(s.blob(3), 35), clean_mail_text(s.blob(4), 35),
              clean_mail_text(s.blob(5), 35)};
    m.sent = s.integer(6);
    m.subject = clean_mail_text(s.blob(7), MAIL_SUBJECT_MAX);
    for (const std::string& line : split_lines(s.blob(8))) {
      if (m.body.size() >= MAIL_LINES_MAX) break;
      m.body.push_back(clean_mail_text(line, MAIL_LINE_MAX));
    }
    m.unread = s.integer(9) != 0 &&
               std::find(pending_reads.begin(), pending_reads.end(), m.id) == pending_reads.end();
    m.to_uid = static_cast<uint32_t>(s.integer(10));
    out.push_back(std::move(m));
  }
  return out;
}

UnreadMail unread_mail_summary(const MailOwner& owner) {
  UnreadMail u;
  if (!gamedb_open()) return u;
  Stmt s((std::string("SELECT count(*), max(id) FROM mail WHERE unread=1 AND") + owner_where(owner)).c_str());
  s.bind(1, owner.name).bind(2, int64_t{owner.uid});
  if (s.step() != SQLITE_ROW) return u;
  u.count = std::max(0, static_cast<int>(s.integer(0)) - static_cast<int>(pending_reads.size()));
  u.newest = s.integer(1);
  return u;
}

int unread_mail(const MailOwner& owner) { return unread_mail_summary(owner).count; }

int64_t newest_unread_id(const MailOwner& owner) { return unread_mail_summary(owner).newest; }

int claim_old_mail(const MailOwner& owner) {
  if (!owner.uid || owner.name.empty()) return 0;
  if (!gamedb_open()) return -1;
  {
    // Most visits find nothing to take: then no write is begun. Looked up
    // by name ("+to_uid", as in owner_where), never by the id's index.
    Stmt q("SELECT EXISTS(SELECT 1 FROM mail WHERE to_name=?1 AND +to_uid=0)"
           " OR EXISTS(SELECT 1 FROM away WHERE to_name=?1 AND +to_uid=0)");
    q.bind(1, owner.name);
    if (q.step() != SQLITE_ROW) return -1;
    if (q.integer(0) == 0) return 0;
  }
  int changed = -1;
  bool ok = transaction("giving old mail its owner", [&] {
    Stmt s("UPDATE mail SET to_uid=?2 WHERE +to_uid=0 AND to_name=?1");
    s.bind(1, owner.name).bind(2, int64_t{owner.uid});
    changed = changed_rows(s.step() == SQLITE_DONE);
    Stmt a("UPDATE away SET to_uid=?2 WHERE +to_uid=0 AND to_name=?1");
    a.bind(1, owner.name).bind(2, int64_t{owner.uid});
    return changed >= 0 && a.step() == SQLITE_DONE;
  });
  return ok ? changed : -1;
}

int forget_absent_players(const std::vector<MailOwner>& live) {
  int changed = -1;
  bool ok = transaction("deleting the mail of players who are gone", [&] {
    if (!exec("CREATE TEMP TABLE IF NOT EXISTS live(uid INTEGER, name BLOB)") || !exec("DELETE FROM temp.live"))
      return false;
    for (const MailOwner& o : live) {
      Stmt s("INSERT INTO temp.live(uid, name) VALUES(?,?)");
      s.bind(1, int64_t{o.uid}).bind(2, o.name);
      if (s.step() != SQLITE_DONE) return false;
    }
    // A letter with an id goes when no record has that id; one without goes
    // when no record has its name (the record of that name takes it at its
    // next visit: a season's end told to the players of the game that has
    // just begun waits for them so).
    const char* gone =
        " WHERE (to_uid<>0 AND to_uid NOT IN (SELECT uid FROM temp.live WHERE uid<>0))"
        " OR (to_uid=0 AND to_name NOT IN (SELECT name FROM temp.live))";
    Stmt m((std::string("DELETE FROM mail") + gone).c_str());
    changed = changed_rows(m.step() == SQLITE_DONE);
    Stmt a((std::string("DELETE FROM away") + gone).c_str());
    return changed >= 0 && a.step() == SQLITE_DONE && exec("DELETE FROM temp.live");
  });
  return ok ? changed : -1;
}

bool gamedb_changed_elsewhere() {
  if (!gamedb_open()) return false;
  // Before each prompt: the WAL index's header where it can be read (no
  // statement, one fstat), SQLite's counter where it cannot.
  if (wal_counter_attached() || wal_counter_attach(std::string(GAMEDB_FILE) + "-shm"))
    return wal_counter_changed();
  Stmt s("PRAGMA data_version");
  if (s.step() != SQLITE_ROW) return false;
  long long v = s.integer(0);
  bool changed = v != last_data_version;
  last_data_version = v;
  return changed;
}

bool mark_mail_read(int64_t id) {
  if (!gamedb_open()) return false;
  int changed = 0;
  set_busy(quick_wait());
  bool ok = transaction("marking mail read", [&] {
    Stmt s("UPDATE mail SET unread=0 WHERE id=?");
    s.bind(1, id);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  set_busy(busy_default);
  note_quick(ok || !last_busy);
  if (!ok && last_busy) {
    // The caller goes on reading; the mark is written with the next change.
    if (std::find(pending_reads.begin(), pending_reads.end(), id) == pending_reads.end())
      pending_reads.push_back(id);
    return true;
  }
  return changed > 0;
}

bool delete_mail(int64_t id, const MailOwner& owner) {
  int changed = 0;
  transaction("deleting mail", [&] {
    std::string sql = "DELETE FROM mail WHERE id=?3";
    if (!owner.name.empty() || owner.uid) sql += std::string(" AND") + owner_where(owner);
    Stmt s(sql.c_str());
    s.bind(1, owner.name).bind(2, int64_t{owner.uid}).bind(3, id);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return changed > 0;
}

int delete_mail_from(std::string_view owner, const MailSender& from) {
  SenderKey key = key_of(from);
  int changed = -1;
  bool ok = transaction("deleting a sender's mail", [&] {
    Stmt s((std::string("DELETE FROM mail WHERE to_name=?1 AND") + kFromSender).c_str());
    s.bind(1, owner).bind(3, key.bbs).bind(4, key.who);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return ok ? changed : -1;
}

bool set_mail_block(std::string_view owner, const MailSender& from, bool blocked) {
  SenderKey key = key_of(from);
  bool ok = transaction(blocked ? "blocking a sender" : "lifting a block", [&] {
    Stmt s(blocked ? "INSERT OR IGNORE INTO mail_block(owner, from_bbs, from_who, handle) VALUES(?,?,?,?)"
                   : "DELETE FROM mail_block WHERE owner=? AND from_bbs=? AND from_who=?");
    s.bind(1, owner).bind(2, key.bbs).bind(3, key.who);
    if (blocked) s.bind(4, clean_mail_text(from.handle, 35));
    return s.step() == SQLITE_DONE;
  });
  if (ok)
    od_log(std::string("netmail: '") + std::string(owner) + (blocked ? "' blocks '" : "' lets through '") +
           key.who + "'" + (key.bbs.empty() ? "" : " of " + key.bbs));
  return ok;
}

bool mail_blocked(std::string_view owner, const MailSender& from) {
  if (!gamedb_open()) return false;
  return find_block(owner, key_of(from)) == SQLITE_ROW;
}

std::vector<MailSender> mail_blocks(std::string_view owner) {
  std::vector<MailSender> out;
  if (!gamedb_open()) return out;
  Stmt s("SELECT from_bbs, from_who, handle FROM mail_block WHERE owner=? ORDER BY handle, from_bbs");
  s.bind(1, owner);
  while (s.step() == SQLITE_ROW) {
    MailSender m;
    m.bbs = s.blob(0);
    m.handle = s.blob(2);
    // The key's name: the real name of a player of this BBS, the handle of
    // another BBS's.
    (m.bbs.empty() ? m.name : m.handle) = s.blob(1);
    out.push_back(std::move(m));
  }
  return out;
}

int delete_player_mail(std::string_view name) {
  int changed = -1;
  bool ok = transaction("deleting a player's mail", [&] {
    Stmt m("DELETE FROM mail WHERE to_name=?");
    m.bind(1, name);
    changed = changed_rows(m.step() == SQLITE_DONE);
    Stmt a("DELETE FROM away WHERE to_name=?");
    a.bind(1, name);
    Stmt b("DELETE FROM mail_block WHERE owner=?");
    b.bind(1, name);
    Stmt told("DELETE FROM milestones WHERE name=?");
    told.bind(1, name);
    return changed >= 0 && a.step() == SQLITE_DONE && b.step() == SQLITE_DONE && told.step() == SQLITE_DONE;
  });
  return ok ? changed : -1;
}

int purge_mail_before(int64_t before) {
  int changed = -1;
  bool ok = transaction("purging old mail", [&] {
    // A message sent exactly at `before` is kept.
    Stmt s("DELETE FROM mail WHERE sent<?");
    s.bind(1, before);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return ok ? changed : -1;
}

bool post_news(const NewsItem& it) {
  return transaction("posting news", [&] { return insert_news(it); });
}

std::vector<NewsItem> news_between(int first_day, int last_day, int limit) {
  std::vector<NewsItem> out;
  if (!gamedb_open()) return out;
  Stmt s("SELECT id, day, at, kind, a, b, c, n, n2 FROM news WHERE day BETWEEN ? AND ? ORDER BY day DESC, id DESC LIMIT ?");
  // Both days are included. A limit of 0 or less becomes -1, which SQLite takes as no limit; a
  // positive one keeps the latest items, as the order is newest first.
  s.bind(1, int64_t{first_day}).bind(2, int64_t{last_day}).bind(3, int64_t{limit > 0 ? limit : -1});
  while (s.step() == SQLITE_ROW) out.push_back(item_from(s));
  return out;
}

StoreKey news_key() {
  if (!gamedb_open()) return {};
  // Each on its own, so that SQLite takes the last row instead of visiting
  // every item. The news is not counted (that reads every page of its
  // index, some 40 kB at 2,000 items): its purges count themselves.
  Stmt s("SELECT coalesce((SELECT value FROM news_marks WHERE key='purges'), 0),"
         " (SELECT coalesce(max(id), 0) FROM news), count(*), coalesce(max(id), 0) FROM hall");
  if (s.step() != SQLITE_ROW) return {};
  return {s.integer(0), s.integer(1), s.integer(2), s.integer(3)};
}

int purge_news_before(int first_day_kept) {
  int changed = -1;
  bool ok = transaction("purging old news", [&] {
    Stmt s("DELETE FROM news WHERE day<?");
    s.bind(1, int64_t{first_day_kept});
    changed = changed_rows(s.step() == SQLITE_DONE);
    if (changed > 0 &&
        !exec("INSERT INTO news_marks(key, value) VALUES('purges', 1)"
              " ON CONFLICT(key) DO UPDATE SET value=value+1"))
      return false;
    Stmt v("DELETE FROM visits WHERE day<?");
    v.bind(1, int64_t{first_day_kept});
    return changed >= 0 && v.step() == SQLITE_DONE;
  });
  return ok ? changed : -1;
}

namespace {

// A crime's news or event: written when the store frees within a second,
// otherwise kept for the next change (the caller is not held).
void post_soon(PendingEvent e) {
  if (!gamedb_open()) {
    od_log("netmail and news out of order; dropped " + event_words(e));
    return;
  }
  keep_for_later(std::move(e));
  bool written = flush_pending(quick_wait());
  note_quick(written);
  if (!written)
    od_log("netmail and news: busy; kept for the next change: " + event_words(pending_events.back()));
}

}  // namespace

void post_news_soon(const NewsItem& item) {
  NewsItem it = item;
  if (!it.when) it.when = gamedb_now();
  post_soon(PendingEvent{true, MailOwner{}, it});
}

void post_away_soon(const MailOwner& to, const NewsItem& item) {
  NewsItem it = item;
  if (!it.when) it.when = gamedb_now();
  post_soon(PendingEvent{false, to, it});
}

bool gamedb_flush(int wait_ms) {
  if (!db) return pending_reads.empty() && pending_events.empty();
  if (flush_pending(wait_ms)) return true;
  for (const PendingEvent& e : pending_events) od_log("netmail and news: busy; dropped " + event_words(e));
  if (!pending_reads.empty())
    od_log("netmail and news: busy; " + std::to_string(pending_reads.size()) + " letter(s) left unread");
  pending_events.clear();
  pending_reads.clear();
  return false;
}

bool post_away(const MailOwner& to, const NewsItem& item) {
  return transaction("leaving an event", [&] { return insert_away(to, item); });
}

bool post_away_all(const std::vector<MailOwner>& names, const NewsItem& item) {
  return transaction("leaving events", [&] {
    return std::all_of(names.begin(), names.end(),
                       [&](const MailOwner& n) { return insert_away(n, item); });
  });
}

std::vector<NewsItem> take_away(const MailOwner& owner, bool clear) {
  std::vector<NewsItem> out;
  const std::string where = owner_where(owner);
  auto read = [&] {
    Stmt s(("SELECT id, day, at, kind, a, b, c, n, n2 FROM away WHERE" + where + " ORDER BY id").c_str());
    s.bind(1, owner.name).bind(2, int64_t{owner.uid});
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) out.push_back(item_from(s));
    return rc == SQLITE_DONE;
  };
  if (!gamedb_open()) return out;
  // Most visits find nothing: then no write is begun at all.
  if (!read() || !clear || out.empty()) return out;
  out.clear();
  bool ok = transaction("taking the away events", [&] {
    if (!read()) return false;
    Stmt d(("DELETE FROM away WHERE" + where).c_str());
    d.bind(1, owner.name).bind(2, int64_t{owner.uid});
    return d.step() == SQLITE_DONE;
  });
  if (!ok) out.clear();
  return out;
}

WallResult post_wall(std::string_view name, std::string_view handle, std::string_view text, int day) {
  if (!gamedb_open()) return WallResult::store_out_of_order;
  std::string said = clean_mail_text(text, WALL_TEXT_MAX);
  if (said.empty()) return WallResult::empty;
  std::string h = clean_mail_text(handle, 35);
  bool limit = false;
  bool ok = transaction("writing on the wall", [&] {
    Stmt count("SELECT count(*) FROM wall WHERE day=? AND name=?");
    count.bind(1, int64_t{day}).bind(2, name);
    if (count.step() != SQLITE_ROW) return false;
    if (count.integer(0) >= WALL_PER_DAY) {
      limit = true;
      return false;
    }
    Stmt ins("INSERT INTO wall(day, at, name, handle, text) VALUES(?,?,?,?,?)");
    ins.bind(1, int64_t{day}).bind(2, gamedb_now()).bind(3, name).bind(4, h).bind(5, said);
    return ins.step() == SQLITE_DONE;
  });
  if (limit) return WallResult::day_limit;
  if (!ok) return WallResult::store_out_of_order;
  od_log("wall: a remark by '" + h + "', " + std::to_string(said.size()) + " bytes");
  return WallResult::posted;
}

std::vector<WallRemark> wall_between(int first_day, int last_day, int limit) {
  std::vector<WallRemark> out;
  if (!gamedb_open()) return out;
  // A remark the sysop took down has no text (its row counts for the day).
  Stmt s(
      "SELECT id, day, at, name, handle, text FROM wall WHERE day BETWEEN ? AND ? AND length(text)>0"
      " ORDER BY id DESC LIMIT ?");
  s.bind(1, int64_t{first_day}).bind(2, int64_t{last_day}).bind(3, int64_t{limit > 0 ? limit : -1});
  while (s.step() == SQLITE_ROW) {
    WallRemark r;
    r.id = s.integer(0);
    r.day = static_cast<int>(s.integer(1));
    r.when = s.integer(2);
    r.name = s.blob(3);
    r.handle = s.blob(4);
    r.text = s.blob(5);
    out.push_back(std::move(r));
  }
  return out;
}

int wall_count(std::string_view name, int day) {
  if (!gamedb_open()) return 0;
  Stmt s("SELECT count(*) FROM wall WHERE day=? AND name=?");
  s.bind(1, int64_t{day}).bind(2, name);
  return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : 0;
}

bool delete_wall(int64_t id) {
  int changed = 0;
  transaction("deleting a remark", [&] {
    // The text goes, the row stays until the news is trimmed: it still
    // counts among its writer's remarks of the day.
    Stmt s("UPDATE wall SET text=x'' WHERE id=? AND length(text)>0");
    s.bind(1, id);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return changed > 0;
}

int purge_wall_before(int first_day_kept) {
  int changed = -1;
  bool ok = transaction("purging old remarks", [&] {
    // Told as the remarks that were on the wall: those taken down are not.
    Stmt shown("SELECT count(*) FROM wall WHERE day<? AND length(text)>0");
    shown.bind(1, int64_t{first_day_kept});
    if (shown.step() != SQLITE_ROW) return false;
    Stmt s("DELETE FROM wall WHERE day<?");
    s.bind(1, int64_t{first_day_kept});
    if (changed_rows(s.step() == SQLITE_DONE) < 0) return false;
    changed = static_cast<int>(shown.integer(0));
    return true;
  });
  return ok ? changed : -1;
}

bool forget_away(const MailOwner& owner, int64_t id) {
  int changed = 0;
  transaction("forgetting a told event", [&] {
    Stmt d((std::string("DELETE FROM away WHERE") + owner_where(owner) + " AND id=?3").c_str());
    d.bind(1, owner.name).bind(2, int64_t{owner.uid}).bind(3, id);
    changed = changed_rows(d.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return changed > 0;
}

namespace {

bool read_memory(std::string_view name, StandingsMemory& m) {
  Stmt t("SELECT name, board, score, users FROM standings ORDER BY place");
  int rc;
  while ((rc = t.step()) == SQLITE_ROW)
    m.top.push_back({t.blob(0), t.blob(1), t.integer(2), static_cast<int>(t.integer(3))});
  if (rc != SQLITE_DONE) return false;
  Stmt k("SELECT key, value FROM news_marks");
  while ((rc = k.step()) == SQLITE_ROW) {
    std::string key = k.blob(0);
    if (key == "best") {
      m.best = k.integer(1);
      m.has_best = true;
    } else if (key == "top") {
      m.has_top = true;
    }
  }
  if (rc != SQLITE_DONE) return false;
  Stmt ms("SELECT name, users, score, day FROM milestones WHERE name=?");
  ms.bind(1, name);
  while ((rc = ms.step()) == SQLITE_ROW)
    m.milestones.push_back(
        {ms.blob(0), {static_cast<int>(ms.integer(1)), ms.integer(2), static_cast<int>(ms.integer(3))}});
  return rc == SQLITE_DONE;
}

bool same_top(const std::vector<BoardStanding>& a, const std::vector<BoardStanding>& b) {
  return std::equal(
      a.begin(), a.end(), b.begin(), b.end(), [](const BoardStanding& x, const BoardStanding& y) {
        return x.name == y.name && x.board == y.board && x.score == y.score && x.users == y.users;
      });
}

// Nothing to write: most looks at the standings see no change.
bool nothing_changed(const StandingsMemory& before, const StandingsChange& c) {
  return before.has_top && before.has_best && c.best == before.best && c.news.empty() &&
         c.milestones.empty() && same_top(before.top, c.top);
}

bool write_change(const StandingsChange& c) {
  if (!exec("DELETE FROM standings")) return false;
  // Each statement prepared once for all its rows.
  Stmt top("INSERT INTO standings(place, name, board, score, users) VALUES(?,?,?,?,?)");
  for (size_t i = 0; i < c.top.size(); ++i) {
    top.again();
    top.bind(1, static_cast<int64_t>(i)).bind(2, c.top[i].name).bind(3, c.top[i].board);
    top.bind(4, c.top[i].score).bind(5, int64_t{c.top[i].users});
    if (top.step() != SQLITE_DONE) return false;
  }
  Stmt b("INSERT OR REPLACE INTO news_marks(key, value) VALUES('best', ?), ('top', 1)");
  b.bind(1, c.best);
  if (b.step() != SQLITE_DONE) return false;
  Stmt ms("INSERT OR REPLACE INTO milestones(name, users, score, day) VALUES(?,?,?,?)");
  for (const auto& [name, m] : c.milestones) {
    ms.again();
    ms.bind(1, name).bind(2, int64_t{m.users}).bind(3, m.score).bind(4, int64_t{m.day});
    if (ms.step() != SQLITE_DONE) return false;
  }
  Stmt n(kInsertNews);
  return std::all_of(c.news.begin(), c.news.end(), [&](const NewsItem& it) { return insert_news(n, it); });
}

}  // namespace

bool remember_standings(std::string_view name,
                        const std::function<StandingsChange(const StandingsMemory& before)>& decide) {
  if (!gamedb_open()) return false;
  {
    // A look without a write first: when it finds nothing changed, no
    // node waits for this one.
    StandingsMemory before;
    if (read_memory(name, before) && nothing_changed(before, decide(before))) return true;
  }
  return transaction("remembering the standings", [&] {
    StandingsMemory before;
    if (!read_memory(name, before)) return false;
    return write_change(decide(before));
  });
}

namespace {
bool record_visit_in_store(int day, std::string_view name, std::string_view board, int64_t score) {
  if (gamedb_open()) {
    // A visit counted already with this board and score (another visit the
    // same day that scored nothing) would write what is there: a look
    // first, and no node waits for this one.
    Stmt same("SELECT 1 FROM visits WHERE day=? AND name=? AND board=? AND last_score=?");
    same.bind(1, int64_t{day}).bind(2, name).bind(3, board).bind(4, score);
    if (same.step() == SQLITE_ROW) return true;
  }
  return transaction("counting a visit", [&] {
    Stmt s(
        "INSERT INTO visits(day, name, board, first_score, last_score) VALUES(?,?,?,?,?)"
        " ON CONFLICT(day, name) DO UPDATE SET board=excluded.board, last_score=excluded.last_score");
    s.bind(1, int64_t{day}).bind(2, name).bind(3, board).bind(4, score).bind(5, score);
    return s.step() == SQLITE_DONE;
  });
}
}  // namespace

bool record_visit(int day, std::string_view name, std::string_view board, int64_t score) {
  if (db && counted_visit.same(day, name, board, score)) return true;
  bool ok = record_visit_in_store(day, name, board, score);
  if (ok) counted_visit = {day, std::string(name), std::string(board), score};
  return ok;
}

DayDigest day_digest(int day) {
  DayDigest d;
  if (!gamedb_open()) return d;
  Stmt c("SELECT count(*) FROM visits WHERE day=?");
  c.bind(1, int64_t{day});
  if (c.step() == SQLITE_ROW) d.callers = static_cast<int>(c.integer(0));
  Stmt m(
      "SELECT board, last_score-first_score AS gain FROM visits WHERE day=? AND last_score>first_score"
      " ORDER BY gain DESC, rowid LIMIT 1");
  m.bind(1, int64_t{day});
  if (m.step() == SQLITE_ROW) {
    d.mover = m.blob(0);
    d.gain = m.integer(1);
  }
  return d;
}

bool gamedb_keep_and_empty(const std::string& kept_path, std::string& why) {
  struct stat store {};
  struct stat st;
  const bool found = lstat(GAMEDB_FILE, &store) == 0;
  if (!found && errno == ENOENT) return true;
  if (!gamedb_open()) {
    why = problem;
    return false;
  }
  if (lstat(kept_path.c_str(), &st) == 0) {
    why = kept_path + ": exists already";
    return false;
  }
  {
    Stmt copy("VACUUM INTO ?");
    copy.bind_text(1, kept_path);
    if (copy.step() != SQLITE_DONE) {
      why = kept_path + ": " + sqlite3_errmsg(db);
      return false;
    }
  }
  // VACUUM INTO has closed the copy. It takes torval.db's owner and mode
  // (SQLite makes it 0644 whoever runs).
  keep_owner(kept_path.c_str(), found && S_ISREG(store.st_mode) ? &store : nullptr);
  // The visits stay: they are the days' callers, not the game's, and the
  // night's new game (a season's end) would otherwise leave the first D of
  // the new game telling "nobody called" of a day that had callers. The
  // nightly trim ages them out as before. The new game's top ten is known
  // to be empty, so its first boards enter it in the news as later ones
  // do (an unknown top ten is only taken in, never told); its best score
  // is taken in afresh, so the first one is not told as a record that the
  // last game's may have beaten.
  bool ok = transaction("starting a new game", [] {
    return exec("DELETE FROM mail") && exec("DELETE FROM news") && exec("DELETE FROM away") &&
           exec("DELETE FROM wall") && exec("DELETE FROM mail_block") && exec("DELETE FROM standings") &&
           exec("DELETE FROM news_marks") && exec("DELETE FROM milestones") &&
           exec("INSERT INTO news_marks(key, value) VALUES('top', 1)");
  });
  if (!ok) why = std::string(GAMEDB_FILE) + ": " + sqlite3_errmsg(db);
  return ok;
}

// ---- the hall of fame and the seasons ---------------------------------

bool hall_record(const std::vector<HallEntry>& entries) {
  return transaction("recording the hall of fame", [&] {
    for (const HallEntry& e : entries) {
      Stmt s(
          "INSERT INTO hall(league, season, first_day, last_day, place, board, handle, realname, bbs, score, "
          "users)"
          " VALUES(?,?,?,?,?,?,?,?,?,?,?)");
      s.bind(1, e.league)
          .bind(2, int64_t{e.season})
          .bind(3, int64_t{e.first_day})
          .bind(4, int64_t{e.last_day});
      s.bind(5, int64_t{e.place})
          .bind(6, clean_mail_text(e.board, 35))
          .bind(7, clean_mail_text(e.handle, 35));
      s.bind(8, clean_mail_text(e.realname, 35)).bind(9, clean_mail_text(e.bbs, 40));
      s.bind(10, int64_t{e.score}).bind(11, int64_t{e.users});
      if (s.step() != SQLITE_DONE) return false;
    }
    return true;
  });
}

std::vector<HallEntry> hall_of_fame(int max_place) {
  std::vector<HallEntry> out;
  if (!gamedb_open()) return out;
  Stmt s(
      "SELECT id, league, season, first_day, last_day, place, board, handle, realname, bbs, score, users"
      " FROM hall WHERE place<=? ORDER BY last_day DESC, league, season DESC, place, id");
  s.bind(1, int64_t{max_place > 0 ? max_place : INT32_MAX});
  while (s.step() == SQLITE_ROW) {
    HallEntry e;
    e.id = s.integer(0);
    e.league = s.blob(1);
    e.season = static_cast<int>(s.integer(2));
    e.first_day = static_cast<int>(s.integer(3));
    e.last_day = static_cast<int>(s.integer(4));
    e.place = static_cast<int>(s.integer(5));
    e.board = s.blob(6);
    e.handle = s.blob(7);
    e.realname = s.blob(8);
    e.bbs = s.blob(9);
    e.score = static_cast<uint32_t>(s.integer(10));
    e.users = static_cast<int>(s.integer(11));
    out.push_back(std::move(e));
  }
  return out;
}

bool hall_has(std::string_view league, int season) {
  if (!gamedb_open()) return false;
  Stmt s("SELECT count(*) FROM hall WHERE league=? AND season=?");
  s.bind(1, league).bind(2, int64_t{season});
  return s.step() == SQLITE_ROW && s.integer(0) > 0;
}

bool hall_delete(int64_t id) {
  int changed = 0;
  transaction("deleting from the hall of fame", [&] {
    Stmt s("DELETE FROM hall WHERE id=?");
    s.bind(1, id);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return changed > 0;
}

bool season_state(SeasonState& st) {
  st = SeasonState{};
  if (!gamedb_open()) return false;
  Stmt s("SELECT first_seen, last_ended, last_end_day FROM season WHERE id=1");
  int rc = s.step();
  if (rc == SQLITE_ROW) {
    st.seen = true;
    st.first_seen = static_cast<int>(s.integer(0));
    st.last_ended = static_cast<int>(s.integer(1));
    st.last_end_day = static_cast<int>(s.integer(2));
  }
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool set_season_state(const SeasonState& st) {
  return transaction("keeping the season", [&] {
    Stmt s("INSERT OR REPLACE INTO season(id, first_seen, last_ended, last_end_day) VALUES(1,?,?,?)");
    s.bind(1, int64_t{st.first_seen}).bind(2, int64_t{st.last_ended}).bind(3, int64_t{st.last_end_day});
    return s.step() == SQLITE_DONE;
  });
}

bool gamedb_carry_hall(const std::string& kept_path, std::string& why) {
  struct stat st;
  if (lstat(kept_path.c_str(), &st) != 0) return true;  // no old store: nothing to carry
  if (!gamedb_open()) {
    why = problem;
    return false;
  }
  {
    Stmt attach("ATTACH DATABASE ? AS kept");
    attach.bind_text(1, kept_path);
    if (attach.step() != SQLITE_DONE) {
      why = kept_path + ": " + sqlite3_errmsg(db);
      return false;
    }
  }
  // A store of an older schema has no hall to carry.
  bool has_hall = false;
  {
    Stmt t("SELECT count(*) FROM kept.sqlite_master WHERE type='table' AND name IN ('hall','season')");
    has_hall = t.step() == SQLITE_ROW && t.integer(0) == 2;
  }
  // Rows the new store holds already (the same store emptied, or a carry
  // run twice) keep their ids and are not copied again.
  bool ok = !has_hall || transaction("carrying the hall of fame", [] {
    return exec("INSERT OR IGNORE INTO main.hall SELECT * FROM kept.hall") &&
           exec("INSERT OR IGNORE INTO main.season SELECT * FROM kept.season");
  });
  if (!ok) why = kept_path + ": " + sqlite3_errmsg(db);
  exec("DETACH DATABASE kept");
  return ok;
}

std::string gamedb_quick_check(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 && errno == ENOENT) return "";
  if (std::string why = store_file_problem(path, true); !why.empty()) return std::string(path) + ": " + why;
  sqlite3* h = nullptr;
  std::string result;
  if (sqlite3_open_v2(path, &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    result = std::string(path) + ": " + (h ? sqlite3_errmsg(h) : "cannot be opened");
  } else {
    sqlite3_busy_timeout(h, busy_ms);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK) {
      result = std::string(path) + ": " + sqlite3_errmsg(h);
    } else {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        std::string line = t ? reinterpret_cast<const char*>(t) : "";
        if (line != "ok") result += (result.empty() ? std::string(path) + ": " : std::string("; ")) + line;
      }
      if (result.empty() && sqlite3_errcode(h) != SQLITE_OK && sqlite3_errcode(h) != SQLITE_DONE &&
          sqlite3_errcode(h) != SQLITE_ROW)
        result = std::string(path) + ": " + sqlite3_errmsg(h);
    }
    sqlite3_finalize(s);
    if (result.empty())
      if (std::string why = not_ours(h); !why.empty()) result = std::string(path) + ": " + why;
  }
  sqlite3_close_v2(h);
  return result;
}

void gamedb_set_waits(int busy, int quick) {
  busy_default = busy > 0 ? busy : kBusyMs;
  quick_ms = quick >= 0 ? quick : kQuickMs;
  busy_since_ms = -1;
  set_busy(busy_default);
}
