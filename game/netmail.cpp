// The netmail menu over the store's mailboxes.
#include "game/netmail.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "board/engine.h"
#include "door/dropfile.h"
#include "door/lineedit.h"
#include "door/od.h"
#include "social/news.h"
#include "social/sysopmail.h"
#include "players/ranking.h"
#include "players/standings.h"
#include "text/text.h"
#include "text/wrap.h"
#include "world/gamedb.h"
#include "world/globals.h"

namespace {

bool has_actions() { return plyr.actions + plyr.employee_actions > 0; }

// Shows a line a player typed: plain text through the kit's charset path,
// never through the substitution codes.
void show_plain(const std::string& line) {
  od_disp_str("\x1b[0;37m");
  od_disp_str(clean_mail_text(line, MAIL_LINE_MAX).c_str());
  nl();
}

void show_message(const MailMessage& m, size_t n, size_t of) {
  // Forty lines and a heading are more than a screen: paged, so that the
  // heading is read before it scrolls away.
  od_more_start();
  // The store holds what deliver_mail cleaned; cleaned again here, as
  // every row another program may have written.
  std::string board = clean_mail_text(m.from.board, 35);
  if (!m.from.bbs.empty()) board += " at " + clean_mail_text(m.from.bbs, 60);
  std::string heading = fill_text("1129", {{'N', std::to_string(n)},
                                           {'M', std::to_string(of)},
                                           {'B', clean_mail_text(m.from.handle, 35)},
                                           {'A', board},
                                           {'D', local_date(m.sent, "%Y-%m-%d %H:%M")}});
  od_disp_emu(wrap_screen(heading).c_str(), true);
  nl();
  od_disp_emu(wrap_screen(fill_text("1130", {{'C', clean_mail_text(m.subject, MAIL_SUBJECT_MAX)}})).c_str(), true);
  nl();
  nl();
  bool going = true;
  for (size_t i = 0; going && i < m.body.size(); ++i)
    if ((going = od_more())) show_plain(m.body[i]);
  // The reader's question below a full last screen starts a new one.
  if (going) od_more();
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// What the sender is told of a letter the store took or refused.
void tell(MailResult r) {
  switch (r) {
    case MailResult::delivered:
      UseActions(1);
      text("1136");
      break;
    case MailResult::no_such_player: text("1133"); break;
    case MailResult::mailbox_full: text("1138"); break;
    case MailResult::sender_limit:
      inum = static_cast<int16_t>(mail_per_sender());
      text("1250");
      break;
    case MailResult::store_out_of_order:
    case MailResult::store_busy: text("1104"); break;
  }
}

// Asks for the subject and the text and delivers them to `to`, or through
// the league to `far` when it is given.
void compose(const MailRecipient& to, const std::string& subject_given, const LeaguePlayer* far = nullptr) {
  if (!has_actions()) {
    not_enough();
    return;
  }
  MailSender me{"", plyr.realname, plyr.bbsname, plyr.sysopname};
  // A box that would refuse the letter says so before it is typed; the
  // store decides again when the letter goes.
  if (!far) {
    // A busy store is asked again when the letter goes.
    if (MailResult r = mail_refusal(me, to); r != MailResult::delivered && r != MailResult::store_busy) {
      tell(r);
      return;
    }
  }
  std::string subject = subject_given;
  if (subject.empty()) {
    text("1134");
    char buf[MAIL_SUBJECT_MAX + 1];
    od_input_str(buf, MAIL_SUBJECT_MAX, 32, 255);
    subject = clean_mail_text(buf, MAIL_SUBJECT_MAX);
    if (subject.empty()) {
      text("1137");
      return;
    }
  }
  text("1135");
  std::vector<std::string> body;
  EditResult edited = od_edit_lines(body, MAIL_LINES_MAX, MAIL_LINE_MAX);
  if (edited == EditResult::abort) {
    text("1137");
    return;
  }
  if (edited == EditResult::full) text("1450");
  if (far) {
    if (league_letter(*far, subject, body)) {
      UseActions(1);
      text("1136");
    } else {
      text("1152");
    }
    return;
  }
  // A store another node holds keeps the letter here, not lost: the caller
  // decides whether to try again.
  MailResult sent = deliver_mail(me, to, subject, body);
  while (sent == MailResult::store_busy) {
    text("1400");
    if (yesno() != 'Y') {
      text("1137");
      return;
    }
    sent = deliver_mail(me, to, subject, body);
  }
  tell(sent);
}

enum class Found { yes, none, declined };

// The player of this BBS the caller means by part of a name, `typed`, as
// the crimes find a board: each board or handle holding it, in ranking
// order, asked "You mean ...?" until one is taken. A whole name was looked
// for already (mail_recipient_name). Names are matched trimmed, letter
// case ignored.
Found find_player(const std::string& typed, std::string& realname) {
  std::string want = upper(clean_name(typed));
  if (want.empty()) return Found::none;
  PlayerScan pass = ranked_pass();
  bool asked = false;
  for (int i = 0; i < ranked_count(); ++i) {
    const tUserRecord* r = pass.at(UsersIdx[i].recno);
    if (!r || !counts_as_player(*r)) continue;
    // The name that holds what was typed.
    bool board = upper(clean_name(r->bbsname)).find(want) != std::string::npos;
    if (!board && upper(clean_name(r->sysopname)).find(want) == std::string::npos) continue;
    asked = true;
    od_disp_emu(fill_text("1267", {{'A', clean_mail_text(board ? r->bbsname : r->sysopname, 35)}}).c_str(),
                true);
    if (yesno() == 'Y') {
      realname = r->realname;
      return Found::yes;
    }
  }
  return asked ? Found::declined : Found::none;
}

// Handle (35) + "@" + BBS name (40).
constexpr int kAddressMax = 35 + 1 + 40;

void write_message() {
  if (!has_actions()) {
    not_enough();
    return;
  }
  for (;;) {
    text("1132");
    char buf[kAddressMax + 1];
    od_input_str(buf, kAddressMax, 32, 255);
    std::string typed = clean_name(buf);
    if (typed.empty()) return;
    if (typed == "?") {
      bbslist();
      continue;
    }
    // A board or handle of this BBS typed whole, even one holding an "@".
    if (std::string name = mail_recipient_name(MailRecipient{-1, typed}); !name.empty()) {
      compose(MailRecipient{-1, "", name}, "");
      return;
    }
    size_t at = typed.rfind('@');
    std::string here = upper(clean_name(od_control.system_name));
    if (at != std::string::npos && !here.empty() && upper(clean_name(typed.substr(at + 1))) == here) {
      // handle@<this BBS> is a player of this BBS.
      std::string name = mail_recipient_name(MailRecipient{-1, typed.substr(0, at)});
      if (name.empty()) {
        text("1133");
        return;
      }
      compose(MailRecipient{-1, "", name}, "");
      return;
    }
    Found f = Found::none;
    if (at == std::string::npos) {
      std::string name;
      f = find_player(typed, name);
      if (f == Found::yes) {
        compose(MailRecipient{-1, "", name}, "");
        return;
      }
    }
    // A player of another BBS of the league: "handle@BBS", or a board of
    // the standings.
    LeaguePlayer far;
    bool no_bbs = false;
    if (league_configured() && league_player(typed, far, no_bbs)) {
      compose(MailRecipient{}, "", &far);
      return;
    }
    // Every board offered here was declined: the caller types again.
    if (f == Found::declined) continue;
    text(no_bbs ? "1151" : "1133");
    return;
  }
}

void reply_to(const MailMessage& m) {
  std::string subject = m.subject.rfind("Re: ", 0) == 0 ? m.subject : "Re: " + m.subject;
  subject = clean_mail_text(subject, MAIL_SUBJECT_MAX);
  // A sender of another BBS is answered through the league.
  LeaguePlayer far;
  if (league_sender(m.from, far)) {
    compose(MailRecipient{}, subject, &far);
    return;
  }
  if (!m.from.bbs.empty() || m.from.name.empty()) {
    text("1133");
    return;
  }
  // Asked before the text is typed: a sender deleted since would take it
  // with them.
  MailRecipient to{-1, "", m.from.name};
  if (mail_recipient_name(to).empty()) {
    text("1266");
    return;
  }
  compose(to, subject);
}

// Row i's number in N's lists, as the list shows it.
std::string list_number(size_t i) {
  char num[8];
  std::snprintf(num, sizeof num, "%3d", static_cast<int>(std::min<size_t>(i + 1, 999)));
  return num;
}

// Asks text `key`'s question for a row of a list of `count`: the number
// typed (1 for the first), or 0 for none.
size_t ask_number(const char* key, size_t count) {
  text(key);
  char buf[4];
  od_input_str(buf, 3, '0', '9');
  long n = std::strtol(buf, nullptr, 10);
  return n >= 1 && static_cast<size_t>(n) <= count ? static_cast<size_t>(n) : 0;
}

// The caller's letters, one row each; the number picked (1 for the first)
// or 0 when the caller goes back.
size_t pick_from_list(const std::vector<MailMessage>& box) {
  od_more_start();
  text("1258");
  for (size_t i = 0; i < box.size(); ++i) {
    if (!od_more()) break;
    const MailMessage& m = box[i];
    std::string num = list_number(i);
    show_made_line(fill_text("1259", {{'N', num},
                                      {'F', m.unread ? "*" : " "},
                                      {'D', local_date(m.sent, "%Y-%m-%d")},
                                      {'B', sysop_column(m.from.handle, 20)},
                                      {'C', clean_mail_text(m.subject, MAIL_SUBJECT_MAX)}}));
  }
  return ask_number("1260", box.size());
}

// Where the reader goes on after letters went: the first letter older
// than `id` (the box is newest first), so that "n of m" counts what is
// left.
size_t next_after(const std::vector<MailMessage>& box, int64_t id) {
  return static_cast<size_t>(
      std::count_if(box.begin(), box.end(), [&](const MailMessage& m) { return m.id > id; }));
}

void delete_all_from(const MailMessage& m) {
  od_disp_emu(fill_text("1261", {{'B', clean_mail_text(m.from.handle, 35)}}).c_str(), true);
  if (noyes() != 'Y') return;
  int n = delete_mail_from(plyr.realname, m.from);
  inum = static_cast<int16_t>(std::max(n, 0));
  text("1262");
}

void toggle_block(const MailMessage& m) {
  std::string who = clean_mail_text(m.from.handle, 35);
  if (mail_blocked(plyr.realname, m.from)) {
    if (set_mail_block(plyr.realname, m.from, false)) od_disp_emu(fill_text("1265", {{'B', who}}).c_str(), true);
    return;
  }
  od_disp_emu(fill_text("1263", {{'B', who}}).c_str(), true);
  if (noyes() != 'Y') return;
  if (set_mail_block(plyr.realname, m.from, true)) od_disp_emu(fill_text("1264", {{'B', who}}).c_str(), true);
}

void read_messages(size_t start = 0) {
  std::vector<MailMessage> box = mailbox(mail_owner(plyr));
  if (box.empty()) {
    text(gamedb_open() ? "1128" : "1104");
    return;
  }
  size_t i = start;
  while (i < box.size()) {
    const MailMessage m = box[i];
    show_message(m, i + 1, box.size());
    // Read now, for the list drawn from here too.
    if (m.unread && mark_mail_read(m.id)) box[i].unread = false;
    for (bool again = true; again;) {
      again = false;
      text("1131");
      switch (od_get_answer("RDABLNQ\r")) {
        case 'R':
          reply_to(m);
          ++i;
          break;
        case 'D':
          if (delete_mail(m.id, mail_owner(plyr))) text("1139");
          box = mailbox(mail_owner(plyr));
          i = next_after(box, m.id);
          break;
        case 'A':
          delete_all_from(m);
          box = mailbox(mail_owner(plyr));
          i = next_after(box, m.id);
          break;
        case 'B':
          toggle_block(m);
          again = true;
          break;
        case 'L':
          if (size_t n = pick_from_list(box)) {
            i = n - 1;
          } else {
            again = true;
          }
          break;
        case 'Q': return;
        default: ++i; break;
      }
    }
  }
  text("1140");
}

// The senders the caller blocks; a number lets that one through again.
void list_blocks() {
  std::vector<MailSender> blocks = mail_blocks(plyr.realname);
  if (blocks.empty()) {
    text(gamedb_open() ? "1271" : "1104");
    return;
  }
  od_more_start();
  text("1268");
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!od_more()) break;
    std::string num = list_number(i);
    std::string who = clean_mail_text(blocks[i].handle, 35);
    // The BBS of a league sender, without its address.
    std::string bbs = blocks[i].bbs.substr(std::min(blocks[i].bbs.size(), blocks[i].bbs.find(' ') + 1));
    show_made_line(wrap_screen(fill_text("1269", {{'N', num}, {'B', who}, {'A', clean_mail_text(bbs, 40)}})));
  }
  size_t n = ask_number("1270", blocks.size());
  if (n == 0) return;
  const MailSender& m = blocks[n - 1];
  if (set_mail_block(plyr.realname, m, false))
    od_disp_emu(fill_text("1265", {{'B', clean_mail_text(m.handle, 35)}}).c_str(), true);
}

void list_messages() {
  std::vector<MailMessage> box = mailbox(mail_owner(plyr));
  if (box.empty()) {
    text(gamedb_open() ? "1128" : "1104");
    return;
  }
  if (size_t n = pick_from_list(box)) read_messages(n - 1);
}

}  // namespace

void netmail_menu() {
  bool league = league_configured();
  if (!gamedb_open()) {
    text("1104");
    if (league) league_standings();
    return;
  }
  for (;;) {
    inum = static_cast<int16_t>(unread_mail(mail_owner(plyr)));
    text("1125");
    if (league) text("1126");
    text("1127");
    switch (od_get_answer(league ? "RLBWSQ" : "RLBWQ")) {
      case 'R': read_messages(); break;
      case 'L': list_messages(); break;
      case 'B': list_blocks(); break;
      case 'W': write_message(); break;
      case 'S': league_standings(); break;
      default: nl(); return;
    }
  }
}
