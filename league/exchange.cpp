// `torval --league`: the exchange of SCORES, STANDINGS and MAIL through the
// netmail folder, the sysop's key and reset tools, and the league table the
// game shows.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "door/fileio.h"
#include "league/folder.h"
#include "league/league.h"
#include "league/state.h"

const char* const LEAGUE_NO_SUCH_PLAYER = "no such player";
const char* const LEAGUE_LETTER_REFUSED = "letter refused";
const char* const LEAGUE_MAILBOX_FULL = "mailbox full";

namespace {

std::string today(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

NetMsg league_msg(const LeagueConfig& c, const FtnAddress& to, const std::string& body, std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  NetMsg m;
  m.from = "Torval III";
  m.to = "Torval III";
  m.subject = "TORVAL " + c.league;
  m.date = msg_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  m.orig_zone = c.address.zone;
  m.orig_net = c.address.net;
  m.orig_node = c.address.node;
  m.orig_point = c.address.point;
  m.dest_zone = to.zone;
  m.dest_net = to.net;
  m.dest_node = to.node;
  m.dest_point = to.point;
  m.attr = MSG_PRIVATE | MSG_LOCAL;
  // The body holds the sender and its sequence: unique for every message.
  // Its last lines (the authenticator and the CRC) stand for all of it, so
  // the number costs no pass over the body.
  std::string_view tail = std::string_view(body).substr(body.size() - std::min<size_t>(body.size(), 96));
  uint32_t id = crc32(tail, crc32(format_address(to) + " " + std::to_string(static_cast<long long>(now))));
  m.body = route_kludges(to, c.address, id) + body;
  return m;
}

const char* kind_name(BodyKind k) {
  return k == BodyKind::scores ? "SCORES" : k == BodyKind::standings ? "STANDINGS" : "MAIL";
}

// What the log says of a body: never a letter's subject or text.
std::string summary(const LeagueBody& b) {
  std::string s = std::string(kind_name(b.kind)) + " " + std::to_string(b.sequence) + ", ";
  if (b.kind == BodyKind::mail) {
    size_t size = b.subject.size();
    for (const std::string& l : b.text) size += l.size() + 1;
    return s + "from " + b.from_board + "|" + b.from_handle + " of " + format_address(mail_origin(b)) + " to " +
           b.to_board + "|" + b.to_handle + " of " + format_address(b.to) + ", " + std::to_string(size) + " bytes";
  }
  return s + std::to_string(b.kind == BodyKind::scores ? b.scores.size() : b.boards.size()) + " boards";
}

// A message whose header is cut short but whose subject is ours (a tosser
// that died while writing it): refused as ours, not passed over as
// somebody else's.
bool cut_short_but_ours(const std::string& bytes, const std::string& subject) {
  constexpr size_t kSubjectAt = 72;
  if (bytes.size() >= MSG_HEADER_SIZE || bytes.size() < kSubjectAt + subject.size()) return false;
  if (bytes.compare(kSubjectAt, subject.size(), subject) != 0) return false;
  size_t after = kSubjectAt + subject.size();
  return after == bytes.size() || bytes[after] == '\0';
}

bool is_notice(const std::string& subject) {
  return subject == LEAGUE_NO_SUCH_PLAYER || subject == LEAGUE_MAILBOX_FULL || subject == LEAGUE_LETTER_REFUSED;
}

LeagueMail mail_of(const LeagueBody& b) {
  return {mail_origin(b), b.from_board, b.from_handle, b.to, b.to_board, b.to_handle, b.subject, b.text};
}

// What a BBS sends back for a letter it could not deliver.
LeagueMail notice_for(const LeagueMail& m, const FtnAddress& here, const char* reason) {
  LeagueMail n;
  n.from_bbs = here;
  n.from_board = m.to_board;
  n.from_handle = m.to_handle;
  n.to_bbs = m.from_bbs;
  n.to_board = m.from_board;
  n.to_handle = m.from_handle;
  n.subject = reason;
  n.text = {"Your letter to " + m.to_handle + " of " + m.to_board, "\"" + m.subject + "\"",
            std::string("was not delivered: ") + reason + "."};
  return n;
}

// The hub's table: its own boards and every listed member's latest SCORES,
// best first; equal scores keep that order. Only the top boards are made
// into lines; the rest are compared by reference.
void build_standings(const LeagueRunInput& in, const std::vector<MemberLine>& listed, LeagueState& s) {
  std::vector<ScoreLine> local;
  for (size_t i = 0; i < in.local.size() && i < LEAGUE_SCORES_MAX; ++i)
    local.push_back({in.local[i].score, clean_name(in.local[i].board, LEAGUE_NAME_MAX),
                     clean_name(in.local[i].handle, LEAGUE_NAME_MAX)});
  std::vector<MemberScores> kept;
  kept.reserve(listed.size());
  for (const MemberLine& m : listed)
    for (MemberScores& ms : s.members)
      if (ms.address == m.address) kept.push_back(std::move(ms));
  s.members = std::move(kept);
  struct Entry {
    uint32_t score;
    const FtnAddress* member;
    const ScoreLine* line;
  };
  std::vector<Entry> all;
  all.reserve(local.size() + s.members.size() * LEAGUE_SCORES_MAX);
  for (const ScoreLine& sl : local) all.push_back({sl.score, &in.config.address, &sl});
  for (const MemberScores& ms : s.members)
    for (const ScoreLine& sl : ms.scores) all.push_back({sl.score, &ms.address, &sl});
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
  if (all.size() > LEAGUE_BOARDS_MAX) all.resize(LEAGUE_BOARDS_MAX);
  s.boards.clear();
  for (size_t i = 0; i < all.size(); ++i)
    s.boards.push_back({static_cast<int>(i + 1), all[i].score, *all[i].member, all[i].line->board, all[i].line->handle});
  s.bbses.clear();
  s.bbses.push_back({in.config.address, in.config.bbs_name});
  for (const MemberLine& m : listed) s.bbses.push_back(m);
}

// The hub's season on `today`: begun when first seen (without a start
// of torval.cfg's); when the season's end has come, its final table is
// the top of the standings just built and the next season begins. True
// when a season ended now.
bool hub_season(const LeagueConfig& c, const std::string& today_iso, LeagueState& s,
                const std::function<void(const std::string&)>& log) {
  if (c.season_days <= 0) {
    s.season = LeagueSeason{};
    return false;
  }
  int today = league_day(today_iso), days = c.season_days;
  if (s.season_seen.empty()) s.season_seen = today_iso;
  int start = league_day(c.season_start.empty() ? s.season_seen : c.season_start);
  if (today < start) {
    s.season = LeagueSeason{};
    return false;
  }
  int now = (today - start) / days + 1, current = s.season_ended + 1;
  bool ended = false;
  if (today >= start + current * days) {
    // Runs missed for whole seasons end them as one, numbered as the last.
    int number = std::max(current, now - 1);
    s.final.season = {number, league_iso(start + s.season_ended * days), league_iso(start + number * days),
                      true};
    s.final.boards.assign(s.boards.begin(), s.boards.begin() + std::min(s.boards.size(), LEAGUE_FINAL_MAX));
    s.final.bbses = s.bbses;
    s.season_ended = number;
    current = number + 1;
    ended = true;
    log("league season " + std::to_string(number) + " ended: " +
        (s.final.boards.empty() ? std::string("no boards")
                                : "won by " + s.final.boards[0].board + "|" + s.final.boards[0].handle +
                                      " of " + format_address(s.final.boards[0].member)) +
        "; its final standings go to every member");
  }
  s.season = {current, league_iso(start + (current - 1) * days), league_iso(start + current * days), false};
  return ended;
}

// The round of STANDINGS that carries the last season's final table: it is
// never replaced in the outbox and goes out with that table.
bool is_final_round(const LeagueState& s, const PendingMsg& p) {
  return p.kind == BodyKind::standings && s.final_sequence != 0 && p.sequence == s.final_sequence;
}

// A member takes the season its hub's STANDINGS tell, when the line is
// the hub's own; a final one keeps the table it came with.
bool take_season(const LeagueBody& b, const LeagueKey& key, const std::string& name, LeagueState& s,
                 const std::function<void(const std::string&)>& log) {
  if (b.season_kludge.empty()) {
    s.season = LeagueSeason{};  // the hub runs no seasons (now)
    return false;
  }
  LeagueSeason told;
  std::string signed_part, auth, why;
  if (!parse_season_kludge(b.season_kludge, told, signed_part, auth, why)) {
    log("season line of " + name + " ignored: " + why);
    return false;
  }
  if (!authentic(signed_part + "\r" + b.signed_text, auth, key)) {
    log("season line of " + name + " ignored: bad authenticator");
    return false;
  }
  s.season = told;
  // The same final table sent again (a round the hub wrote twice) is no
  // new season's end.
  if (told.final && !(s.final.season == told)) {
    s.final.season = told;
    s.final.boards.assign(b.boards.begin(), b.boards.begin() + std::min(b.boards.size(), LEAGUE_FINAL_MAX));
    s.final.bbses = b.members;
    log("league season " + std::to_string(told.number) + " ended: its final standings kept");
    return true;
  }
  return false;
}

// One run's work on league.dat's state: what it takes, what it queues.
class Run {
 public:
  Run(const LeagueRunInput& in, LeagueState& s, const std::vector<MemberLine>& listed, const std::vector<KeyLine>& keys)
      : in_(in), c_(in.config), s_(s), listed_(listed), keys_(keys) {}

  void log(const std::string& line) const {
    if (in_.log) in_.log(line);
  }

  bool listed(const FtnAddress& a) const {
    return std::any_of(listed_.begin(), listed_.end(), [&](const MemberLine& l) { return l.address == a; });
  }

  bool outbox_full() const { return s_.outbox.size() >= LEAGUE_OUTBOX_MAX; }

  // Numbers (with `sequence`, or the next one), signs and keeps a body for
  // `to`; a newer SCORES or STANDINGS for the same BBS takes the place of
  // one still waiting. A full outbox takes nothing more (league.dat past
  // the cap could not be read back): false, and the caller tries again at
  // a later run.
  bool queue(const FtnAddress& to, const LeagueBody& b, uint32_t sequence = 0) {
    const LeagueKey* key = key_for(keys_, to);
    if (!key) {
      log(std::string("no key for ") + format_address(to) + " in " + LEAGUE_KEYS_FILE + ": no " + kind_name(b.kind) +
          " for it");
      return false;
    }
    // A season's final round is never replaced: every member keeps it.
    if (b.kind != BodyKind::mail)
      std::erase_if(s_.outbox, [&](const PendingMsg& q) {
        return q.to == to && q.kind == b.kind && !is_final_round(s_, q);
      });
    if (outbox_full()) {
      log(std::string("too many messages waiting to go out: no ") + kind_name(b.kind) + " for " + format_address(to) +
          " this run");
      return false;
    }
    PendingMsg p{to, b.kind, sequence ? sequence : s_.next_sequence++, ""};
    if (b.kind == BodyKind::mail) {
      LeagueBody letter = b;
      letter.league = c_.league;
      letter.from = c_.address;
      letter.sequence = p.sequence;
      p.body = write_body(letter, *key);
    }  // SCORES and STANDINGS are written when they go: a round's STANDINGS is not copied for every member
    s_.outbox.push_back(std::move(p));
    return true;
  }

  // A letter that leaves this BBS: a member's goes to the hub; the hub's
  // (its own players', or one it passes on) to the member it names.
  void send(const LeagueMail& m) {
    LeagueBody b;
    b.kind = BodyKind::mail;
    if (!(m.from_bbs == c_.address)) b.relayed_from = m.from_bbs;
    b.from_board = m.from_board;
    b.from_handle = m.from_handle;
    b.to = m.to_bbs;
    b.to_board = m.to_board;
    b.to_handle = m.to_handle;
    b.subject = m.subject;
    b.text = m.text;
    if (!c_.is_hub()) {
      queue(c_.hub, b);
    } else if (m.to_bbs == c_.address) {
      deliver(m);
    } else if (listed(m.to_bbs)) {
      if (!queue(m.to_bbs, b) && !is_notice(m.subject)) send(notice_for(m, c_.address, LEAGUE_NO_SUCH_PLAYER));
    } else {
      log("letter for " + format_address(m.to_bbs) + ", which is no member");
      if (!is_notice(m.subject)) send(notice_for(m, c_.address, LEAGUE_NO_SUCH_PLAYER));
    }
  }

  // Into a player's mailbox here; false when it must wait for the next run.
  bool deliver(const LeagueMail& m) {
    Delivery d = Delivery::no_such_player;
    std::string why;
    if (in_.mail.deliver) d = in_.mail.deliver(m, why);
    std::string what = "letter from " + m.from_board + "|" + m.from_handle + " of " + format_address(m.from_bbs) +
                       " to " + m.to_board + "|" + m.to_handle;
    if (d == Delivery::failed) {
      log("could not deliver " + what + ": " + why + "; left for the next run");
      return false;
    }
    if (d == Delivery::delivered) {
      log("delivered " + what);
      return true;
    }
    const char* reason = d == Delivery::mailbox_full ? LEAGUE_MAILBOX_FULL : LEAGUE_NO_SUCH_PLAYER;
    log("not delivered " + what + ": " + reason);
    if (!is_notice(m.subject)) send(notice_for(m, c_.address, reason));
    return true;
  }

  // Takes a trusted letter: here, or on to the member it names.
  bool take_mail(const LeagueBody& b) {
    LeagueMail m = mail_of(b);
    if (c_.is_hub() && !(b.to == c_.address)) {
      send(m);
      return true;
    }
    return deliver(m);
  }

 private:
  const LeagueRunInput& in_;
  const LeagueConfig& c_;
  LeagueState& s_;
  const std::vector<MemberLine>& listed_;
  const std::vector<KeyLine>& keys_;
};

// Why a parsed body from `orig` is not to be taken, or "" when it is.
std::string refusal_of(const LeagueConfig& c, const LeagueState& s, const Run& run, const std::vector<KeyLine>& keys,
                       const FtnAddress& orig, const LeagueBody& b, bool* signed_by_sender, bool* replay) {
  if (b.league != c.league) return "foreign league " + b.league;
  if (!(b.from == orig))
    return "first line names " + format_address(b.from) + ", not the origin " + format_address(orig);
  if (c.is_hub() ? !run.listed(orig) : !(orig == c.hub)) return "unknown sender";
  if (b.kind != BodyKind::mail && b.kind != (c.is_hub() ? BodyKind::scores : BodyKind::standings))
    return std::string("unexpected ") + kind_name(b.kind);
  const LeagueKey* key = key_for(keys, orig);
  if (!key) return std::string("no key for the sender in ") + LEAGUE_KEYS_FILE;
  if (!authentic(b.signed_text, b.auth, *key)) return "bad authenticator (not signed with the sender's key)";
  *signed_by_sender = true;
  if (std::string why = sequence_refusal(s, orig, b.sequence, b.kind != BodyKind::mail, replay); !why.empty())
    return why;
  if (b.kind == BodyKind::mail) {
    if (c.is_hub() && b.relayed_from) return "a member passing on another BBS's letter";
    if (!c.is_hub() && !(b.to == c.address)) return "letter for " + format_address(b.to) + ", not this BBS";
  }
  return "";
}

}  // namespace

namespace {

// The standings a state holds, best first, each row with its BBS's name.
std::vector<LeagueRow> rows_of(const LeagueState& s) {
  std::vector<LeagueRow> rows;
  for (const BoardLine& b : s.boards) {
    LeagueRow r{b.rank, b.score, b.member, b.board, b.handle, format_address(b.member)};
    for (const MemberLine& m : s.bbses)
      if (m.address == b.member) r.bbs_name = m.bbs_name;
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

bool league_table(const LeagueConfig& c, std::vector<LeagueRow>& rows, std::string& why) {
  rows.clear();
  LeagueState s;
  if (!load_state(c, s, why)) return false;
  rows = rows_of(s);
  return true;
}

bool league_seasons(const LeagueConfig& c, LeagueSeason& current, LeagueFinal& last_final, std::string& why) {
  current = LeagueSeason{};
  last_final = LeagueFinal{};
  LeagueState s;
  if (!load_state(c, s, why)) return false;
  current = s.season;
  last_final = s.final;
  return true;
}

bool league_row_is(const LeagueConfig& c, const LeagueRow& row, const char* bbsname, const char* sysopname) {
  if (!(row.member == c.address) || row.board.empty()) return false;
  std::string board = clean_name(bbsname, LEAGUE_NAME_MAX), handle = clean_name(sysopname, LEAGUE_NAME_MAX);
  if (row.board == board && row.handle == handle) return true;
  // Names that long may have been cut to fit the hub's line (its longest
  // prefix, "B 100 4294967295 32767:32767/32767.32767 ", leaves 37 for
  // board and handle): a cut name still counts.
  return row.board.size() + row.handle.size() >= 37 && board.rfind(row.board, 0) == 0 &&
         handle.rfind(row.handle, 0) == 0;
}


namespace {

// What every run starts with, in this order: the netmail folder locked
// (one run at a time), league.dat read, the folder listed once.
bool open_folder_and_state(const LeagueConfig& c, Folder& folder, LeagueState& s,
                           std::vector<std::pair<uint32_t, std::string>>& names, std::string& why) {
  if (!folder.open_locked(c.netmail, why)) return false;
  if (!load_state(c, s, why)) return false;
  if (!list_msgs(folder.fd, names, why)) {
    why = c.netmail + ": " + why;
    return false;
  }
  return true;
}

// Writes what waits in the outbox into the folder, in order, and saves
// what is left; false, with the reason, when the folder or league.dat
// failed (what was not written waits for the next run).
bool write_outbox(const LeagueRunInput& in, const Folder& folder, const std::vector<std::pair<uint32_t, std::string>>& names,
                  const std::vector<uint32_t>& moved, const std::vector<KeyLine>& keys, LeagueState& s,
                  std::string& why) {
  const LeagueConfig& c = in.config;
  auto log = [&](const std::string& line) {
    if (in.log) in.log(line);
  };
  // The folder was listed once: new names go on from the highest number
  // still there (a tosser's new mail meanwhile is passed over when linking).
  uint32_t next = 2;
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (std::find(moved.begin(), moved.end(), it->first) == moved.end()) {
      next = std::max(next, it->first + 1);
      break;
    }
  // SCORES and STANDINGS are written from what is latest; their lines are
  // the same for every recipient, only the AUTH line differs.
  LeagueBody fresh;
  std::string lines;  // the text of `fresh`, the same for every recipient
  uint32_t lines_crc = 0;
  size_t written = 0;
  std::vector<std::string> files;  // written by this call, in the folder
  bool ok = true;
  for (const PendingMsg& p : s.outbox) {
    std::string body, what;
    if (p.kind == BodyKind::mail) {
      body = p.body;
      LeagueBody b;
      std::string err;
      what = parse_body(body, b, err) ? summary(b) : "MAIL " + std::to_string(p.sequence);
    } else {
      const LeagueKey* key = key_for(keys, p.to);
      if (!key) {
        log(std::string("no key for ") + format_address(p.to) + " in " + LEAGUE_KEYS_FILE + ": " + kind_name(p.kind) +
            " " + std::to_string(p.sequence) + " dropped");
        ++written;
        continue;
      }
      const bool final_round = is_final_round(s, p);
      if (lines.empty() || fresh.kind != p.kind || fresh.sequence != p.sequence) {
        fresh = LeagueBody{};
        fresh.kind = p.kind;
        fresh.league = c.league;
        fresh.from = c.address;
        fresh.sequence = p.sequence;
        if (final_round) {
          fresh.boards = s.final.boards;
          fresh.members = s.final.bbses;
        } else if (p.kind == BodyKind::standings) {
          fresh.boards = s.boards;
          fresh.members = s.bbses;
        } else {
          fresh.scores.assign(in.local.begin(), in.local.begin() + std::min(in.local.size(), LEAGUE_SCORES_MAX));
          fresh.date = today(in.now);
        }
        lines = body_lines(fresh);
        lines_crc = crc32(lines);
      }
      body = seal_body(lines, lines_crc, *key);
      what = summary(fresh);
      if (p.kind == BodyKind::standings && c.is_hub()) {
        const LeagueSeason& told = final_round ? s.final.season : s.season;
        if (told.number > 0) {
          body = "\x01" + season_kludge(told, lines, *key) + "\r" + body;
          what += ", season " + std::to_string(told.number) + (final_round ? " final" : "");
        }
      }
    }
    std::string name;
    if (!write_msg(folder.fd, encode_msg(league_msg(c, p.to, body, in.now)), next, name, why)) {
      why = c.netmail + "/" + why + " (" + std::to_string(s.outbox.size() - written) + " kept for the next run)";
      ok = false;
      break;
    }
    ++written;
    files.push_back(name);
    log("wrote " + name + " to " + format_address(p.to) + ": " + what);
  }
  if (written > 0) {
    const auto gone = s.outbox.begin() + static_cast<std::ptrdiff_t>(written);
    std::vector<PendingMsg> sent(std::make_move_iterator(s.outbox.begin()), std::make_move_iterator(gone));
    s.outbox.erase(s.outbox.begin(), gone);
    std::string err;
    if (!save_state(s, err)) {
      // league.dat still says they are due: were they left in the folder,
      // the next run would send each again under the same number (refused
      // as taken, its round lost). Taken back, they go out next run, once.
      size_t back = 0;
      for (const std::string& f : files) back += ::unlinkat(folder.fd, f.c_str(), 0) == 0;
      if (back > 0) ::fsync(folder.fd);
      s.outbox.insert(s.outbox.begin(), std::make_move_iterator(sent.begin()), std::make_move_iterator(sent.end()));
      err += "; " + std::to_string(back) + " message(s) taken back from " + c.netmail + ", kept for the next run";
      log(err);
      if (ok) why = err;
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool league_exchange(const LeagueRunInput& in, std::string& why) {
  const LeagueConfig& c = in.config;
  auto log = [&](const std::string& line) {
    if (in.log) in.log(line);
  };
  std::vector<MemberLine> listed;
  if (c.is_hub() && !read_members(c, listed, why)) return false;
  std::vector<KeyLine> keys;
  if (!read_keys(LEAGUE_KEYS_FILE, keys, why)) return false;
  Folder folder;
  LeagueState s;
  std::vector<std::pair<uint32_t, std::string>> names;
  if (!open_folder_and_state(c, folder, s, names, why)) return false;
  // The standings as this run found them, for the boards that move: taken
  // from the state already read rather than from league.dat read again.
  std::vector<LeagueRow> before;
  if (in.standings_moved) before = rows_of(s);

  Run run(in, s, listed, keys);
  const std::string subject = "TORVAL " + c.league;
  std::vector<std::pair<std::string, uint16_t>> taken;  // file, its attribute
  std::vector<FtnAddress> held;  // senders whose mail waits for the next run
  std::vector<uint32_t> moved;   // numbers moved to bad/
  bool new_scores = false, season_ended = false;
  std::string bytes;  // one buffer for every file
  for (const auto& [number, name] : names) {
    // The header tells whether a message may be ours and unread; only those
    // are read on, so old mail left in the folder costs one short read each.
    MsgFile f;
    std::string_view their_subject;
    uint16_t attr = 0;
    bytes.clear();
    if (!f.open(folder.fd, name) || !read_to_end(f.fd, bytes, MSG_HEADER_SIZE)) continue;  // vanished, or no file
    std::string problem;
    NetMsg m;
    FtnAddress dest, orig;
    std::string refusal;
    if (!peek_msg(bytes, their_subject, attr)) {
      if (!cut_short_but_ours(bytes, subject)) continue;  // too short to be anything of ours
      refusal = "header cut short";
    } else {
      // Another league's mail may share the folder (a second game folder on
      // the same address): only our own subject makes a message ours.
      if (their_subject != subject || (attr & (MSG_LOCAL | MSG_RECD))) continue;
      if (!read_to_end(f.fd, bytes, LEAGUE_MSG_MAX + 1) || !decode_msg(bytes, m, problem)) continue;
      if (!msg_route(m.body, dest, orig)) refusal = "no well-formed INTL kludge";
      else if (!(dest == c.address)) continue;  // for another node: never touched
    }
    LeagueBody b;
    if (!refusal.empty()) {
    } else if (bytes.size() > LEAGUE_MSG_MAX) refusal = "larger than " + std::to_string(LEAGUE_MSG_MAX / 1024) + " KB";
    else if (!parse_body(m.body, b, refusal)) {
    }
    bool signed_by_sender = false, replay = false;
    if (refusal.empty()) refusal = refusal_of(c, s, run, keys, orig, b, &signed_by_sender, &replay);
    std::string sender = refusal == "header cut short" || orig.zone == 0 ? "an unknown origin" : format_address(orig);
    if (!refusal.empty()) {
      std::string where, err;
      if (move_aside(folder.fd, name, where, err)) {
        moved.push_back(number);
        log("refused " + name + " from " + sender + ": " + refusal + "; moved to " + where);
      } else
        log("refused " + name + " from " + sender + ": " + refusal + "; not moved aside: " + err);
      // A letter its sender signed is answered, as an undeliverable one is:
      // nobody would hear of it otherwise. A replay is not (the letter was
      // delivered), nor is a notice, nor anything unsigned (a forger would
      // have this BBS write letters for him).
      // The notice goes back to the BBS whose key signed the message, never
      // to the origin a letter's O line claims: a member could otherwise
      // have notices delivered to the hub's own players, or anyone's.
      if (signed_by_sender && !replay && b.kind == BodyKind::mail && !is_notice(b.subject) && !run.outbox_full()) {
        LeagueMail refused = mail_of(b);
        refused.from_bbs = orig;
        LeagueMail n = notice_for(refused, c.address, LEAGUE_LETTER_REFUSED);
        n.text.push_back("(" + refusal + ")");
        run.send(n);
        log("answered the refused letter of " + format_address(orig) + " with a notice");
      }
      continue;
    }
    if (std::find(held.begin(), held.end(), orig) != held.end()) continue;
    const std::string what = summary(b);
    log("read " + name + " from " + format_address(orig) + ": " + what);
    if (b.kind == BodyKind::mail) {
      if (run.outbox_full() || !run.take_mail(b)) {
        if (run.outbox_full()) log("too many messages waiting to go out; " + name + " left for the next run");
        held.push_back(orig);
        continue;
      }
    } else if (b.kind == BodyKind::scores) {
      auto it = std::find_if(s.members.begin(), s.members.end(), [&](const MemberScores& ms) { return ms.address == orig; });
      if (it == s.members.end()) it = s.members.insert(s.members.end(), MemberScores{orig, "", {}});
      it->date = b.date;
      it->scores = std::move(b.scores);
      new_scores = true;
    } else {
      if (take_season(b, *key_for(keys, orig), name, s, log)) season_ended = true;
      s.boards = std::move(b.boards);
      s.bbses = std::move(b.members);
    }
    mark_taken(s, orig, b.sequence, b.kind != BodyKind::mail);
    taken.emplace_back(name, m.attr);
  }

  // What is due goes into league.dat's outbox first: saved with its
  // sequence numbers before any message carries them (a crash can skip a
  // number but never send one twice), and kept until the folder took it
  // (a full disk delays a message, never loses it).
  if (c.is_hub()) {
    build_standings(in, listed, s);
    bool season_over = hub_season(c, today(in.now), s, log);
    season_ended = season_ended || season_over;
    if (new_scores || season_over) {
      LeagueBody b;
      b.kind = BodyKind::standings;
      b.boards = s.boards;
      b.members = s.bbses;
      // One round of standings, one number for every member.
      uint32_t sequence = s.next_sequence++;
      if (season_over) s.final_sequence = sequence;
      for (const MemberLine& m : listed) run.queue(m.address, b, sequence);
    }
  } else if (s.scores_sent != today(in.now)) {
    LeagueBody b;
    b.kind = BodyKind::scores;
    b.scores.assign(in.local.begin(), in.local.begin() + std::min(in.local.size(), LEAGUE_SCORES_MAX));
    b.date = today(in.now);
    if (run.queue(c.hub, b)) s.scores_sent = b.date;
  }
  if (!save_state(s, why)) return false;
  if (season_ended && in.season_ended) in.season_ended(s.final);

  for (const auto& [name, attr] : taken) {
    std::string err;
    if (!set_recd(folder.fd, name, attr, err)) log("could not mark " + name + " received: " + err);
  }
  if (!write_outbox(in, folder, names, moved, keys, s, why)) return false;
  if (in.standings_moved && !before.empty()) in.standings_moved(before, rows_of(s));
  return true;
}

bool league_post(const LeagueConfig& c, LeagueMail m, std::time_t now, const std::function<void(const std::string&)>& log,
                 std::string& why) {
  std::vector<MemberLine> listed;
  if (c.is_hub() && !read_members(c, listed, why)) return false;
  std::vector<KeyLine> keys;
  if (!read_keys(LEAGUE_KEYS_FILE, keys, why)) return false;
  m.from_bbs = c.address;  // a player here writes as this BBS, always
  if (m.to_bbs == c.address) {
    why = "a letter for a player of this BBS goes into the mailbox, not into the league";
    return false;
  }
  const FtnAddress& via = c.is_hub() ? m.to_bbs : c.hub;
  if (c.is_hub() && std::none_of(listed.begin(), listed.end(), [&](const MemberLine& l) { return l.address == via; })) {
    why = format_address(via) + " is no member of the league";
    return false;
  }
  if (!key_for(keys, via)) {
    why = std::string("no key for ") + format_address(via) + " in " + LEAGUE_KEYS_FILE;
    return false;
  }
  LeagueRunInput in;
  in.config = c;
  in.now = now;
  in.log = log;
  Folder folder;
  LeagueState s;
  std::vector<std::pair<uint32_t, std::string>> names;
  if (!open_folder_and_state(c, folder, s, names, why)) return false;
  Run run(in, s, listed, keys);
  if (run.outbox_full()) {
    why = "too many messages wait to go out (the netmail folder cannot be written?)";
    return false;
  }
  run.send(m);
  // Safe in league.dat from here on: a folder that fails now only delays it.
  if (!save_state(s, why)) return false;
  std::string later;
  if (!write_outbox(in, folder, names, {}, keys, s, later) && log) log(later);
  return true;
}
