// torval.db: opening, the schema and its migrations, and every statement
// the game runs on it. All statements are prepared with bound values.
#include "world/gamedb.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include "door/cmdline.h"
#include "door/dropfile.h"
#include "door/od.h"
#include "records/record.h"
#include "records/usersfile.h"

const char* GAMEDB_FILE = "torval.db";

namespace {

sqlite3* db = nullptr;
bool tried = false;
std::string problem;
gamedb_clock_function clock_fn = nullptr;
long long last_data_version = -1;

// Nodes wait for each other this long before a change gives up.
constexpr int kBusyMs = 5000;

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
};
static_assert(std::size(kMigrations) == GAMEDB_SCHEMA);

void fail(const std::string& why) {
  problem = std::string(GAMEDB_FILE) + ": " + why;
  od_log("netmail and news out of order: " + problem);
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

// A change that failed on an open store: logged, the store stays open (the
// next change may well work: a busy node, a full disk freed).
void change_failed(const char* what) {
  od_log(std::string("netmail and news: ") + what + " failed: " + (db ? sqlite3_errmsg(db) : "not open"));
}

// One transaction around `body`, taken for writing at once so that two
// nodes never both read and then both want to write. The body returns
// false to roll back.
template <typename Body>
bool transaction(const char* what, Body body) {
  if (!gamedb_open()) return false;
  if (!exec("BEGIN IMMEDIATE")) {
    change_failed(what);
    return false;
  }
  if (!body()) {
    // A refusal of the body's own (a full mailbox) leaves no error behind;
    // a statement that failed does (a node that held the lock too long, a
    // full disk).
    int rc = sqlite3_errcode(db);
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) change_failed(what);
    exec("ROLLBACK");
    return false;
  }
  if (!exec("COMMIT")) {
    change_failed(what);
    exec("ROLLBACK");
    return false;
  }
  return true;
}

bool migrate(int from) {
  for (int v = from; v < GAMEDB_SCHEMA; ++v) {
    if (!exec("BEGIN IMMEDIATE")) return false;
    std::string sql = std::string(kMigrations[v]) + "PRAGMA user_version=" + std::to_string(v + 1) + ";";
    if (!exec(sql.c_str())) {
      exec("ROLLBACK");
      return false;
    }
    if (!exec("COMMIT")) return false;
  }
  return true;
}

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
    out.push_back(s.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string u(s);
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
constexpr const char* kFromSender =
    " from_bbs=? AND (CASE WHEN length(from_bbs)=0 AND length(from_name)>0 THEN from_name ELSE from_handle END)=?";

}  // namespace

int mail_per_sender() {
  if (std::optional<int> v = od_kit_options().mail_per_sender) return *v;
  // `torval --league` delivers without the door's options read: the
  // sysop's torval.cfg holds for its letters too.
  std::ifstream cfg("torval.cfg", std::ios::binary);
  if (!cfg) return MAIL_PER_SENDER_DEFAULT;
  std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
  return parse_kit_config(bytes, "torval.cfg").options.mail_per_sender.value_or(MAIL_PER_SENDER_DEFAULT);
}

std::string mail_recipient_name(const MailRecipient& to) {
  PlayerScan pass = scan_players();
  if (!to.name.empty()) {
    for (const tUserRecord& r : pass.records)
      if (counts_as_player(r) && to.name == r.realname) return r.realname;
    return {};
  }
  if (to.slot >= 0) {
    const tUserRecord* r = pass.at(to.slot);
    return r && counts_as_player(*r) ? std::string(r->realname) : std::string();
  }
  std::string want = upper(clean_name(to.board_or_handle));
  if (want.empty()) return {};
  for (const tUserRecord& r : pass.records)
    // An old record may hold a blank at the end of a name: matched trimmed.
    if (counts_as_player(r) && (upper(clean_name(r.sysopname)) == want || upper(clean_name(r.bbsname)) == want))
      return r.realname;
  return {};
}

namespace {

NewsItem item_from(Stmt& s) {
  NewsItem it;
  it.id = s.integer(0);
  it.day = static_cast<int>(s.integer(1));
  it.when = s.integer(2);
  it.kind = static_cast<NewsKind>(s.integer(3));
  it.a = s.blob(4);
  it.b = s.blob(5);
  it.c = s.blob(6);
  it.n = static_cast<int>(s.integer(7));
  it.n2 = static_cast<int>(s.integer(8));
  return it;
}

bool insert_away(std::string_view name, const NewsItem& it) {
  Stmt s("INSERT INTO away(to_name, day, at, kind, a, b, c, n, n2) VALUES(?,?,?,?,?,?,?,?,?)");
  s.bind(1, name).bind(2, int64_t{it.day}).bind(3, it.when ? it.when : gamedb_now());
  s.bind(4, int64_t{static_cast<int>(it.kind)}).bind(5, it.a).bind(6, it.b).bind(7, it.c);
  s.bind(8, int64_t{it.n}).bind(9, int64_t{it.n2});
  return s.step() == SQLITE_DONE;
}

int changed_rows(bool ok) { return ok ? sqlite3_changes(db) : -1; }

}  // namespace

bool gamedb_open() {
  if (db) return true;
  if (tried) return false;
  tried = true;
  problem.clear();
  // A symbolic link in the game folder is never followed: the store is
  // ours, not whatever the link leads to.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  if (int rc = sqlite3_open_v2(GAMEDB_FILE, &db, flags, nullptr); rc != SQLITE_OK) {
    fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return false;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyMs);
  int version = -1;
  {
    Stmt s("PRAGMA user_version");
    if (s.step() == SQLITE_ROW) version = static_cast<int>(s.integer(0));
  }
  if (version < 0) {
    fail(sqlite3_errmsg(db));
    return false;
  }
  if (version > GAMEDB_SCHEMA) {
    fail("made by a newer version of the game (schema " + std::to_string(version) + ", this one knows " +
         std::to_string(GAMEDB_SCHEMA) + ")");
    return false;
  }
  if (version == 0) {
    // A version-0 file with tables in it is somebody else's database.
    Stmt s("SELECT count(*) FROM sqlite_master");
    if (s.step() != SQLITE_ROW || s.integer(0) != 0) {
      fail("not the game's database (it holds tables of another program)");
      return false;
    }
  }
  {
    Stmt s("PRAGMA journal_mode=WAL");
    if (s.step() != SQLITE_ROW) {
      fail(sqlite3_errmsg(db));
      return false;
    }
  }
  exec("PRAGMA synchronous=NORMAL");
  if (!migrate(version)) {
    fail(std::string("schema update failed: ") + sqlite3_errmsg(db));
    return false;
  }
  return true;
}

void gamedb_close() {
  if (db) sqlite3_close_v2(db);
  db = nullptr;
  tried = false;
  problem.clear();
  last_data_version = -1;
}

void gamedb_forget_after_fork() {
  db = nullptr;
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
  return std::strftime(buf, sizeof buf, fmt, &tm) ? buf : "";
}

std::string clean_mail_text(std::string_view raw, size_t max_len) {
  std::string out = clean_name(raw);
  if (out.size() > max_len) out.resize(max_len);
  return out;
}

namespace {

enum class Refusal { none, full, limit, failed };

// Whether `to_name`'s mailbox takes one more letter from `key`: a block and
// a box of unread letters read alike (full), one sender's unread letters
// are counted against `per_sender`; `held` receives the letters the box
// holds.
Refusal mailbox_refusal(const std::string& to_name, const SenderKey& key, int per_sender, int64_t& held) {
  Stmt block("SELECT 1 FROM mail_block WHERE owner=? AND from_bbs=? AND from_who=?");
  block.bind(1, to_name).bind(2, key.bbs).bind(3, key.who);
  int rc = block.step();
  if (rc == SQLITE_ROW) return Refusal::full;
  if (rc != SQLITE_DONE) return Refusal::failed;
  Stmt mine(
      (std::string("SELECT count(*) FROM mail WHERE to_name=? AND unread=1 AND") + kFromSender).c_str());
  mine.bind(1, to_name).bind(2, key.bbs).bind(3, key.who);
  if (mine.step() != SQLITE_ROW) return Refusal::failed;
  if (mine.integer(0) >= per_sender) return Refusal::limit;
  Stmt count("SELECT count(*), sum(unread) FROM mail WHERE to_name=?");
  count.bind(1, to_name);
  if (count.step() != SQLITE_ROW) return Refusal::failed;
  held = count.integer(0);
  int64_t unread = count.integer(1);
  return held >= MAILBOX_MAX && unread >= held ? Refusal::full : Refusal::none;
}

}  // namespace

MailResult mail_refusal(const MailSender& from, const MailRecipient& to) {
  if (!gamedb_open()) return MailResult::store_out_of_order;
  std::string to_name = mail_recipient_name(to);
  if (to_name.empty()) return MailResult::no_such_player;
  MailSender f{clean_mail_text(from.bbs, 40), clean_mail_text(from.name, 35), clean_mail_text(from.board, 35),
               clean_mail_text(from.handle, 35)};
  int64_t held = 0;
  switch (mailbox_refusal(to_name, key_of(f), mail_per_sender(), held)) {
    case Refusal::none: return MailResult::delivered;
    case Refusal::full: return MailResult::mailbox_full;
    case Refusal::limit: return MailResult::sender_limit;
    case Refusal::failed: break;
  }
  return MailResult::store_out_of_order;
}

MailResult deliver_mail(const MailSender& from, const MailRecipient& to, std::string_view subject,
                        const std::vector<std::string>& body, std::string* to_name_out) {
  if (!gamedb_open()) return MailResult::store_out_of_order;
  std::string to_name = mail_recipient_name(to);
  if (to_name.empty()) return MailResult::no_such_player;
  if (to_name_out) *to_name_out = to_name;
  std::vector<std::string> lines;
  for (size_t i = 0; i < body.size() && lines.size() < MAIL_LINES_MAX; ++i)
    lines.push_back(clean_mail_text(body[i], MAIL_LINE_MAX));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text = join_lines(lines);
  std::string subj = clean_mail_text(subject, MAIL_SUBJECT_MAX);
  MailSender f{clean_mail_text(from.bbs, 40), clean_mail_text(from.name, 35), clean_mail_text(from.board, 35),
               clean_mail_text(from.handle, 35)};
  bool full = false, limited = false;
  SenderKey key = key_of(f);
  const int per_sender = mail_per_sender();
  bool ok = transaction("delivering mail", [&] {
    int64_t held = 0;
    switch (mailbox_refusal(to_name, key, per_sender, held)) {
      case Refusal::none: break;
      case Refusal::full: full = true; return false;
      case Refusal::limit: limited = true; return false;
      case Refusal::failed: return false;
    }
    if (held >= MAILBOX_MAX) {
      Stmt drop(
          "DELETE FROM mail WHERE id IN (SELECT id FROM mail WHERE to_name=? AND unread=0 ORDER BY id LIMIT "
          "?)");
      drop.bind(1, to_name).bind(2, held - MAILBOX_MAX + 1);
      if (drop.step() != SQLITE_DONE) return false;
    }
    Stmt ins(
        "INSERT INTO mail(to_name, from_bbs, from_name, from_board, from_handle, sent, subject, body, unread)"
        " VALUES(?,?,?,?,?,?,?,?,1)");
    ins.bind(1, to_name).bind(2, f.bbs).bind(3, f.name).bind(4, f.board).bind(5, f.handle);
    ins.bind(6, gamedb_now()).bind(7, subj).bind(8, text);
    return ins.step() == SQLITE_DONE;
  });
  if (full || limited) {
    od_log("netmail: from '" + f.handle + "'" + (f.bbs.empty() ? "" : " of " + f.bbs) + " to '" + to_name +
           "' refused (" + (limited ? "the sender's limit" : "mailbox full or sender blocked") + ")");
    return limited ? MailResult::sender_limit : MailResult::mailbox_full;
  }
  if (!ok) return MailResult::store_out_of_order;
  od_log("netmail: from '" + f.handle + "'" + (f.bbs.empty() ? "" : " of " + f.bbs) + " to '" + to_name +
         "', " + std::to_string(lines.size()) + " lines, " + std::to_string(text.size()) + " bytes");
  return MailResult::delivered;
}

std::vector<MailMessage> mailbox(std::string_view name) {
  std::vector<MailMessage> out;
  if (!gamedb_open()) return out;
  Stmt s(name.empty()
             ? "SELECT id, to_name, from_bbs, from_name, from_board, from_handle, sent, subject, body, unread"
               " FROM mail ORDER BY id DESC"
             : "SELECT id, to_name, from_bbs, from_name, from_board, from_handle, sent, subject, body, unread"
               " FROM mail WHERE to_name=? ORDER BY id DESC");
  if (!name.empty()) s.bind(1, name);
  while (s.step() == SQLITE_ROW) {
    MailMessage m;
    m.id = s.integer(0);
    m.to_name = s.blob(1);
    m.from = {s.blob(2), s.blob(3), s.blob(4), s.blob(5)};
    m.sent = s.integer(6);
    m.subject = s.blob(7);
    m.body = split_lines(s.blob(8));
    m.unread = s.integer(9) != 0;
    out.push_back(std::move(m));
  }
  return out;
}

int unread_mail(std::string_view name) {
  if (!gamedb_open()) return 0;
  Stmt s("SELECT count(*) FROM mail WHERE to_name=? AND unread=1");
  s.bind(1, name);
  return s.step() == SQLITE_ROW ? static_cast<int>(s.integer(0)) : 0;
}

int64_t newest_unread_id(std::string_view name) {
  if (!gamedb_open()) return 0;
  Stmt s("SELECT max(id) FROM mail WHERE to_name=? AND unread=1");
  s.bind(1, name);
  return s.step() == SQLITE_ROW ? s.integer(0) : 0;
}

bool gamedb_changed_elsewhere() {
  if (!gamedb_open()) return false;
  Stmt s("PRAGMA data_version");
  if (s.step() != SQLITE_ROW) return false;
  long long v = s.integer(0);
  bool changed = v != last_data_version;
  last_data_version = v;
  return changed;
}

bool mark_mail_read(int64_t id) {
  int changed = 0;
  transaction("marking mail read", [&] {
    Stmt s("UPDATE mail SET unread=0 WHERE id=?");
    s.bind(1, id);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return changed > 0;
}

bool delete_mail(int64_t id, std::string_view owner) {
  int changed = 0;
  transaction("deleting mail", [&] {
    Stmt s(owner.empty() ? "DELETE FROM mail WHERE id=?" : "DELETE FROM mail WHERE id=? AND to_name=?");
    s.bind(1, id);
    if (!owner.empty()) s.bind(2, owner);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return changed > 0;
}

int delete_mail_from(std::string_view owner, const MailSender& from) {
  SenderKey key = key_of(from);
  int changed = -1;
  bool ok = transaction("deleting a sender's mail", [&] {
    Stmt s((std::string("DELETE FROM mail WHERE to_name=? AND") + kFromSender).c_str());
    s.bind(1, owner).bind(2, key.bbs).bind(3, key.who);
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
  SenderKey key = key_of(from);
  Stmt s("SELECT 1 FROM mail_block WHERE owner=? AND from_bbs=? AND from_who=?");
  s.bind(1, owner).bind(2, key.bbs).bind(3, key.who);
  return s.step() == SQLITE_ROW;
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
    return changed >= 0 && a.step() == SQLITE_DONE && b.step() == SQLITE_DONE;
  });
  return ok ? changed : -1;
}

int purge_mail_before(int64_t before) {
  int changed = -1;
  bool ok = transaction("purging old mail", [&] {
    Stmt s("DELETE FROM mail WHERE sent<?");
    s.bind(1, before);
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return ok ? changed : -1;
}

bool post_news(const NewsItem& it) {
  return transaction("posting news", [&] {
    Stmt s("INSERT INTO news(day, at, kind, a, b, c, n, n2) VALUES(?,?,?,?,?,?,?,?)");
    s.bind(1, int64_t{it.day})
        .bind(2, it.when ? it.when : gamedb_now())
        .bind(3, int64_t{static_cast<int>(it.kind)});
    s.bind(4, it.a).bind(5, it.b).bind(6, it.c).bind(7, int64_t{it.n}).bind(8, int64_t{it.n2});
    return s.step() == SQLITE_DONE;
  });
}

std::vector<NewsItem> news_between(int first_day, int last_day, int limit) {
  std::vector<NewsItem> out;
  if (!gamedb_open()) return out;
  Stmt s("SELECT id, day, at, kind, a, b, c, n, n2 FROM news WHERE day BETWEEN ? AND ? ORDER BY day DESC, id DESC LIMIT ?");
  s.bind(1, int64_t{first_day}).bind(2, int64_t{last_day}).bind(3, int64_t{limit > 0 ? limit : -1});
  while (s.step() == SQLITE_ROW) out.push_back(item_from(s));
  return out;
}

int purge_news_before(int first_day_kept) {
  int changed = -1;
  bool ok = transaction("purging old news", [&] {
    Stmt s("DELETE FROM news WHERE day<?");
    s.bind(1, int64_t{first_day_kept});
    changed = changed_rows(s.step() == SQLITE_DONE);
    return changed >= 0;
  });
  return ok ? changed : -1;
}

bool post_away(std::string_view name, const NewsItem& item) {
  return transaction("leaving an event", [&] { return insert_away(name, item); });
}

bool post_away_all(const std::vector<std::string>& names, const NewsItem& item) {
  return transaction("leaving events", [&] {
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& n) { return insert_away(n, item); });
  });
}

std::vector<NewsItem> take_away(std::string_view name, bool clear) {
  std::vector<NewsItem> out;
  auto read = [&] {
    Stmt s("SELECT id, day, at, kind, a, b, c, n, n2 FROM away WHERE to_name=? ORDER BY id");
    s.bind(1, name);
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
    Stmt d("DELETE FROM away WHERE to_name=?");
    d.bind(1, name);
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

bool gamedb_keep_and_empty(const std::string& kept_path, std::string& why) {
  struct stat st;
  if (lstat(GAMEDB_FILE, &st) != 0 && errno == ENOENT) return true;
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
  bool ok = transaction("starting a new game", [] {
    return exec("DELETE FROM mail") && exec("DELETE FROM news") && exec("DELETE FROM away") &&
           exec("DELETE FROM wall") && exec("DELETE FROM mail_block");
  });
  if (!ok) why = std::string(GAMEDB_FILE) + ": " + sqlite3_errmsg(db);
  return ok;
}

std::string gamedb_quick_check(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return errno == ENOENT ? "" : std::string(path) + ": " + std::strerror(errno);
  sqlite3* h = nullptr;
  std::string result;
  if (sqlite3_open_v2(path, &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    result = std::string(path) + ": " + (h ? sqlite3_errmsg(h) : "cannot be opened");
  } else {
    sqlite3_busy_timeout(h, kBusyMs);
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
    if (result.empty()) {
      sqlite3_stmt* v = nullptr;
      if (sqlite3_prepare_v2(h, "PRAGMA user_version", -1, &v, nullptr) == SQLITE_OK &&
          sqlite3_step(v) == SQLITE_ROW && sqlite3_column_int(v, 0) > GAMEDB_SCHEMA)
        result = std::string(path) + ": made by a newer version of the game";
      sqlite3_finalize(v);
    }
  }
  sqlite3_close_v2(h);
  return result;
}
