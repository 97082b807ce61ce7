// The netmail menu over the store's mailboxes.
#include "game/netmail.h"

#include <ctime>

#include "board/engine.h"
#include "door/lineedit.h"
#include "door/od.h"
#include "social/news.h"
#include "players/standings.h"
#include "text/text.h"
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
  // The store holds what deliver_mail cleaned; cleaned again here, as
  // every row another program may have written.
  std::string board = clean_mail_text(m.from.board, 35);
  if (!m.from.bbs.empty()) board += " at " + clean_mail_text(m.from.bbs, 60);
  od_disp_emu(fill_text("1129", {{'N', std::to_string(n)},
                                 {'M', std::to_string(of)},
                                 {'B', clean_mail_text(m.from.handle, 35)},
                                 {'A', board},
                                 {'D', local_date(m.sent, "%Y-%m-%d %H:%M")}})
                  .c_str(),
              true);
  nl();
  od_disp_emu(fill_text("1130", {{'C', clean_mail_text(m.subject, MAIL_SUBJECT_MAX)}}).c_str(), true);
  nl();
  nl();
  for (const std::string& line : m.body) show_plain(line);
}

// Asks for the subject and the text and delivers them to `to`, or through
// the league to `far` when it is given.
void compose(const MailRecipient& to, const std::string& subject_given, const LeaguePlayer* far = nullptr) {
  if (!has_actions()) {
    not_enough();
    return;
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
  if (od_edit_lines(body, MAIL_LINES_MAX, MAIL_LINE_MAX) == EditResult::abort) {
    text("1137");
    return;
  }
  if (far) {
    if (league_letter(*far, subject, body)) {
      UseActions(1);
      text("1136");
    } else {
      text("1152");
    }
    return;
  }
  MailSender me{"", plyr.realname, plyr.bbsname, plyr.sysopname};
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
  switch (sent) {
    case MailResult::delivered:
      UseActions(1);
      text("1136");
      break;
    case MailResult::no_such_player: text("1133"); break;
    case MailResult::mailbox_full: text("1138"); break;
    case MailResult::store_out_of_order:
    case MailResult::store_busy: text("1104"); break;
  }
}

void write_message() {
  if (!has_actions()) {
    not_enough();
    return;
  }
  text("1132");
  char buf[36];
  od_input_str(buf, 35, 32, 255);
  if (!buf[0]) return;
  MailRecipient to;
  to.board_or_handle = buf;
  std::string name = std::string(buf).find('@') == std::string::npos ? mail_recipient_name(to) : "";
  if (name.empty()) {
    // A player of another BBS of the league: "handle@BBS", or a board of
    // the standings.
    LeaguePlayer far;
    bool no_bbs = false;
    if (league_configured() && league_player(buf, far, no_bbs)) {
      compose(to, "", &far);
      return;
    }
    text(no_bbs ? "1151" : "1133");
    return;
  }
  compose(MailRecipient{-1, "", name}, "");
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
  compose(MailRecipient{-1, "", m.from.name}, subject);
}

void read_messages() {
  std::vector<MailMessage> box = mailbox(mail_owner(plyr));
  if (box.empty()) {
    text(gamedb_open() ? "1128" : "1104");
    return;
  }
  for (size_t i = 0; i < box.size(); ++i) {
    const MailMessage& m = box[i];
    show_message(m, i + 1, box.size());
    if (m.unread) mark_mail_read(m.id);
    text("1131");
    switch (od_get_answer("RDNQ")) {
      case 'R': reply_to(m); break;
      case 'D':
        if (delete_mail(m.id, mail_owner(plyr))) text("1139");
        break;
      case 'Q': return;
      default: break;
    }
  }
  text("1140");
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
    switch (od_get_answer(league ? "RWSQ" : "RWQ")) {
      case 'R': read_messages(); break;
      case 'W': write_message(); break;
      case 'S': league_standings(); break;
      default: nl(); return;
    }
  }
}
