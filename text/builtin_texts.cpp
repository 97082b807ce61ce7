// The door's own texts and the lookup of their rows.
#include "text/builtin_texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A rule of 78 horizontal-line characters (CP437 196).
#define RULE78 \
  "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4" \
  "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4" \
  "\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4"

// Rows in ascending order of key; each text exactly as its data/text.dat
// line after the key and separator (CP437 bytes, ESC as \x1b).
const BuiltinText kRows[] = {
    // Start-up: the caller is already in the game on another node.
    {"0940", "\x1b[1;31mYou are already playing Torval III on another node. One node at a time!~CR\x1b[0m"},
    // Status: every line out of order; the staff's pool runs dry.
    {"0950",
     "~CR\x1b[1;31mEvery line you have is out of order! Nobody can call. A service call fixes"
     "~CR\x1b[1;31mthem: S, E, then S."},
    {"0951", "~CR\x1b[1;31mYour staff has run out of work for now, so you pitch in yourself (1 action)."},
    // The league table (N).
    {"0970", "~CR~CR\x1b[1;37m  League ~TS: the boards of every BBS~CR\x1b[0;34m" RULE78 "~CR"},
    {"0970", "\x1b[1;30m   #  Board                          BBS                      Score~CR"},
    {"0971", "\x1b[1;36m ~I2  "},
    {"0972", "\x1b[1;37m~TS "},
    {"0973", "\x1b[0;32m~TS"},
    {"0974", "\x1b[1;36m~TS"},
    {"0975", "\x1b[1;33m < you\x1b[0;32m~CR"},
    {"0976", "\x1b[0;32m~CR"},
    {"0977", "\x1b[0;32m  No league standings yet: they arrive with the hub's next netmail.~CR"},
    {"0978", "\x1b[0;34m" RULE78 "\x1b[0;32m~CR"},
    // News, the away report and netmail (D, N, login).
    {"1100", "~CR\x1b[1;33mNews of the board, newest first~CR"},
    {"1101", "\x1b[1;36mToday:~CR"},
    {"1102", "\x1b[1;36mYesterday:~CR"},
    {"1103", "\x1b[0;32m  Nothing happened on this BBS today or yesterday.~CR"},
    {"1104", "~CR\x1b[1;31mNetmail and news are out of order today. The sysop has been told.~CR"},
    {"1105", "somebody"},
    {"1106", "~CR\x1b[1;33mWhile you were away:~CR"},
    {"1107", "\x1b[0;32m  and \x1b[1;36m~IN\x1b[0;32m more: D shows them all.~CR"},
    {"1108", "~CR\x1b[1;33mYou have \x1b[1;36m~IN\x1b[1;33m new netmail message(s). N reads them.~CR"},
    {"1109", "~CR\x1b[1;33mNew netmail has just arrived for you. N reads it.~CR"},
    {"1110", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m opened its doors, run by @B."},
    {"1111", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m is now called \x1b[1;37m@B\x1b[0;32m."},
    {"1112", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m was hacked by \x1b[1;31m@B\x1b[0;32m: @C."},
    {"1113", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m held off a hacker: \x1b[1;31m@B\x1b[0;32m."},
    {"1114", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m was burgled by \x1b[1;31m@B\x1b[0;32m, who took @C."},
    {"1115", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m held off a burglar: \x1b[1;31m@B\x1b[0;32m."},
    {"1116", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m passed @B and is now number \x1b[1;36m@N\x1b[0;32m."},
    {"1117", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m bought @B."},
    {"1118", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m (@B) has closed for good."},
    {"1119", "\x1b[1;33m  The sysop says: \x1b[1;37m@A"},
    {"1120", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m moved from place @N to @M in the league."},
    {"1121", "\x1b[0;32m  The sysop changed your @A: @B -> @C."},
    {"1125", "~CR~CR\x1b[1;33mNetmail~CR"},
    {"1125", "\x1b[0;32m  \x1b[1;33mR\x1b[0;32m  read your messages (\x1b[1;36m~IN\x1b[0;32m new)~CR"},
    {"1125", "\x1b[0;32m  \x1b[1;33mW\x1b[0;32m  write a message (1 action)~CR"},
    {"1126", "\x1b[0;32m  \x1b[1;33mS\x1b[0;32m  the league's standings~CR"},
    {"1127", "\x1b[0;32m  \x1b[1;33mQ\x1b[0;32m  back to the main menu~CR~CR\x1b[1;33mNetmail command: \x1b[1;37m"},
    {"1128", "~CR\x1b[0;32mYou have no netmail.~CR"},
    {"1129", "~CR\x1b[1;36m@N\x1b[0;32m of @M  from \x1b[1;37m@B\x1b[0;32m of @A, @D"},
    {"1130", "\x1b[0;32m  Subject: \x1b[1;37m@C"},
    {"1131", "~CR\x1b[1;33m(R)eply, (D)elete, (N)ext, (Q)uit: \x1b[1;37m"},
    {"1132", "~CR\x1b[1;33mSend to which board or handle? \x1b[1;37m"},
    {"1133", "~CR\x1b[1;31mNo player of this BBS has that board name or handle.~CR"},
    {"1134", "~CR\x1b[1;33mSubject: \x1b[1;37m"},
    {"1135", "~CR\x1b[0;32mUp to 40 lines of 78 characters. \x1b[1;37m/s\x1b[0;32m on a line of its own sends,~CR"},
    {"1135", "\x1b[1;37m/a\x1b[0;32m aborts, and so does an empty first line.~CR"},
    {"1136", "~CR\x1b[1;32mMessage sent.~CR"},
    {"1137", "~CR\x1b[0;32mMessage aborted: nothing was sent.~CR"},
    {"1138", "~CR\x1b[1;31mThat mailbox is full: 50 unread messages. Try again another day.~CR"},
    {"1139", "~CR\x1b[0;32mMessage deleted.~CR"},
    {"1140", "~CR\x1b[0;32mNo more messages.~CR"},
    // N, when torval.cfg's league settings or league.dat cannot be used.
    {"1150", "\x1b[0;32m  The league is not set up right: the sysop finds the cause in torval.log.~CR"},
    // Netmail to a player of another BBS of the league.
    {"1151", "~CR\x1b[1;31mNo BBS of the league has that name (the standings name them).~CR"},
    {"1152", "~CR\x1b[1;31mThe letter cannot go to the other BBS now; the sysop finds why in the log.~CR"},
    {"1400", "~CR\x1b[1;31mThe mail room is busy: try again?"},
    {"1401", "~CR\x1b[1;31mThe players file is held by another node too long; try again in a moment.~CR"},
};

#undef RULE78

}  // namespace

std::span<const BuiltinText> builtin_texts() { return kRows; }

std::span<const BuiltinText> builtin_text(const char* key) {
  auto less = [](const BuiltinText& a, const BuiltinText& b) { return std::strcmp(a.key, b.key) < 0; };
  auto range = std::equal_range(std::begin(kRows), std::end(kRows), BuiltinText{key, ""}, less);
  return {range.first, range.second};
}
