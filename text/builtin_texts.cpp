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
    {"1125", "~CR"},
    {"1125", "\x1b[0;32m  \x1b[1;33mR\x1b[0;32m  read your messages (\x1b[1;36m~IN\x1b[0;32m new)~CR"},
    {"1125", "\x1b[0;32m  \x1b[1;33mL\x1b[0;32m  list your letters, pick one by number~CR"},
    {"1125", "\x1b[0;32m  \x1b[1;33mB\x1b[0;32m  the senders you block~CR"},
    {"1125", "\x1b[0;32m  \x1b[1;33mW\x1b[0;32m  write a message (1 action)~CR"},
    {"1126", "\x1b[0;32m  \x1b[1;33mS\x1b[0;32m  the league's standings~CR"},
    {"1127", "\x1b[0;32m  \x1b[1;33mQ\x1b[0;32m  back to the main menu~CR~CR\x1b[1;33mNetmail command: \x1b[1;37m"},
    {"1128", "~CR\x1b[0;32mYou have no netmail.~CR"},
    {"1129", "~CR\x1b[1;36m@N\x1b[0;32m of @M  from \x1b[1;37m@B\x1b[0;32m of @A, @D"},
    {"1130", "\x1b[0;32m  Subject: \x1b[1;37m@C"},
    {"1131", "~CR\x1b[1;33m(R)eply (D)elete (A)ll from sender (B)lock (L)ist (N)ext (Q)uit: \x1b[1;37m"},
    {"1132", "~CR\x1b[1;33mSend to which board or handle? \x1b[1;37m"},
    {"1133", "~CR\x1b[1;31mNo player of this BBS has that board name or handle.~CR"},
    {"1134", "~CR\x1b[1;33mSubject: \x1b[1;37m"},
    {"1135", "~CR\x1b[0;32mUp to 40 lines of 75 characters. \x1b[1;37m/s\x1b[0;32m on a line of its own sends,~CR"},
    {"1135", "\x1b[1;37m/a\x1b[0;32m aborts, and so does an empty first line.~CR"},
    {"1136", "~CR\x1b[1;32mMessage sent.~CR"},
    {"1137", "~CR\x1b[0;32mMessage aborted: nothing was sent.~CR"},
    {"1138", "~CR\x1b[1;31mThat mailbox is full: it takes no letter from you now. Try again another day.~CR"},
    {"1139", "~CR\x1b[0;32mMessage deleted.~CR"},
    {"1140", "~CR\x1b[0;32mNo more messages.~CR"},
    // N, when torval.cfg's league settings or league.dat cannot be used.
    {"1150", "~CR\x1b[0;32m  The league is not set up right: the sysop finds the cause in torval.log.~CR"},
    // Netmail to a player of another BBS of the league.
    {"1151", "~CR\x1b[1;31mNo BBS of the league has that name (the standings name them).~CR"},
    {"1152", "~CR\x1b[1;31mThe letter cannot go to the other BBS now; the sysop finds why in the log.~CR"},
    // News: attempts told to their victims, thieves caught, the standings, D's digest.
    {"1200", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m held off a hacker."},
    {"1201", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m held off a burglar."},
    {"1202", "\x1b[0;32m  A burglar got into \x1b[1;37m@A\x1b[0;32m and left empty-handed."},
    {"1203", "\x1b[0;32m  Caught shoplifting: \x1b[1;31m@B\x1b[0;32m of \x1b[1;37m@A\x1b[0;32m."},
    {"1204", "\x1b[0;32m  Caught robbing the bank: \x1b[1;31m@B\x1b[0;32m of \x1b[1;37m@A\x1b[0;32m."},
    {"1205", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m entered the top ten at number \x1b[1;36m@N\x1b[0;32m."},
    {"1206", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m dropped out of the top ten (it was number @N)."},
    {"1207", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m rose from number @N to number \x1b[1;36m@M\x1b[0;32m."},
    {"1208", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m fell from number @N to number \x1b[1;36m@M\x1b[0;32m."},
    {"1209", "\x1b[0;32m  New best score of the BBS: \x1b[1;37m@A\x1b[0;32m, \x1b[1;36m@N\x1b[0;32m."},
    {"1210", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m now has \x1b[1;36m@N\x1b[0;32m users."},
    {"1211", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m reached a score of \x1b[1;36m@N\x1b[0;32m."},
    {"1212", "\x1b[0;32m  A virus cost \x1b[1;37m@A\x1b[0;32m \x1b[1;31m@N\x1b[0;32m users."},
    {"1213", "\x1b[1;36mYesterday: @N callers, top mover \x1b[1;37m@A\x1b[1;36m +@M."},
    {"1214", "\x1b[1;36mYesterday: @N callers."},
    {"1215", "\x1b[1;36mYesterday: nobody called."},
    {"1216", "\x1b[0;32m  A hacker got into \x1b[1;37m@A\x1b[0;32m but changed nothing."},
    // Netmail's limits, the wall under the news (D), the letters' list.
    {"1250", "~CR\x1b[1;31mThat mailbox holds \x1b[1;36m~IN\x1b[1;31m unread letters from you: the most one sender may leave.~CR"},
    {"1251", "~CR\x1b[1;33mThe wall, newest first~CR"},
    {"1252", "\x1b[0;32m  \x1b[1;37m@B\x1b[0;32m, @D: \x1b[0;37m@T"},
    {"1254", "~CR\x1b[1;33mW)rite on the wall, any other key goes on: \x1b[1;37m"},
    {"1255", "~CR\x1b[0;32mYour remark on the news (up to 70 characters, Enter gives up):~CR\x1b[1;37m"},
    {"1256", "~CR\x1b[1;31mThree remarks a day is the most: the wall is yours again tomorrow.~CR"},
    {"1257", "~CR\x1b[1;32mYour remark is on the wall.~CR"},
    {"1258", "~CR\x1b[1;33mYour letters, newest first (\x1b[1;36m*\x1b[1;33m new)~CR"},
    {"1258", "\x1b[0;32mNum  Date       From                 Subject~CR"},
    {"1259", "\x1b[1;36m@N\x1b[1;33m@F \x1b[0;32m@D \x1b[1;37m@B \x1b[0;37m@C"},
    {"1260", "~CR\x1b[1;33mRead which letter (Enter goes back)? \x1b[1;37m"},
    {"1261", "~CR\x1b[1;33mDelete every letter from \x1b[1;37m@B\x1b[1;33m?"},
    {"1262", "~CR\x1b[1;36m~IN\x1b[0;32m letter(s) deleted.~CR"},
    {"1263", "~CR\x1b[1;33mBlock \x1b[1;37m@B\x1b[1;33m? Their letters no longer reach you."},
    {"1264", "~CR\x1b[0;32mBlocked: letters from \x1b[1;37m@B\x1b[0;32m no longer reach you.~CR"},
    {"1265", "~CR\x1b[0;32mLetters from \x1b[1;37m@B\x1b[0;32m reach you again.~CR"},
    {"1266", "~CR\x1b[1;31mThat player is no longer on this BBS: a reply cannot reach them.~CR"},
    {"1267", "~CR\x1b[0;32mYou mean \x1b[1;37m@A\x1b[0;32m?"},
    {"1268", "~CR\x1b[1;33mThe senders you block~CR"},
    {"1269", "\x1b[1;36m@N  \x1b[1;37m@B\x1b[0;32m @A"},
    {"1270", "~CR\x1b[1;33mLet whose letters through again (Enter goes back)? \x1b[1;37m"},
    {"1271", "~CR\x1b[0;32mYou block nobody. B in the reader blocks a letter's sender.~CR"},
    // Seasons: the welcome's line, the hall of fame (F), the news of the
    // winner and each player's place, N's league countdown.
    {"1300", "~CR\x1b[0;32mSeason \x1b[1;36m@N\x1b[0;32m of this BBS: \x1b[1;36m@D\x1b[0;32m days to go."},
    {"1301", "~CR\x1b[1;33mThe season ends in @D days!"},
    {"1302", "~CR\x1b[1;33mThe season ends tonight!"},
    {"1303", "~CR\x1b[1;33mThe season is over: the hall of fame records it tonight."},
    {"1305", "~CR\x1b[1;33mThe hall of fame~CR"},
    {"1306", "~CR\x1b[1;37mSeason @N\x1b[0;32m, @A to @B"},
    {"1307", "~CR\x1b[1;37mLeague @C season @N\x1b[0;32m, @A to @B"},
    {"1308", "\x1b[1;36m@P  \x1b[1;37m@A \x1b[0;32m@B \x1b[1;36m@S"},
    {"1309", "\x1b[1;36m@P  \x1b[1;37m@A \x1b[0;32m@C \x1b[1;36m@S"},
    {"1310", "\x1b[0;32mNo season has ended yet: the hall of fame is empty.~CR"},
    {"1311", "\x1b[0;32m  \x1b[1;37m@A\x1b[0;32m (@B) won season @N with \x1b[1;36m@C\x1b[0;32m points!"},
    {"1312", "\x1b[0;32m  Season @N is over: you came in \x1b[1;36m@M\x1b[0;32m with @C points. \x1b[1;37m@A\x1b[0;32m (@B) won."},
    {"1313", "~CR\x1b[1;37mGame @N\x1b[0;32m, ended @B"},
    {"1314", "\x1b[0;32m  League season \x1b[1;36m@N\x1b[0;32m ends @A: \x1b[1;36m@D\x1b[0;32m days to go."},
    {"1315", "\x1b[0;32m  League season \x1b[1;36m@N\x1b[0;32m is over: its table is in the hall of fame (F)."},
    // D's digest when one caller called.
    {"1330", "\x1b[1;36mYesterday: one caller, top mover \x1b[1;37m@A\x1b[1;36m +@M."},
    {"1331", "\x1b[1;36mYesterday: one caller."},
    // A virus that cost a board one user.
    {"1332", "\x1b[0;32m  A virus cost \x1b[1;37m@A\x1b[0;32m \x1b[1;31mone\x1b[0;32m user."},
    // The away report stopped at a pause: what waits for the next visit.
    {"1333", "\x1b[0;32m  Left for your next visit: \x1b[1;36m~IN\x1b[0;32m more.~CR"},
    // N's league countdown on the day before the end, and on the end's day.
    {"1334", "\x1b[0;32m  League season \x1b[1;36m@N\x1b[0;32m ends @A: one day to go."},
    {"1335", "\x1b[0;32m  League season \x1b[1;36m@N\x1b[0;32m ends today, @A."},
    // A busy store, and a lock held past lock-timeout.
    {"1400", "~CR\x1b[1;31mThe mail room is busy: try again?"},
    {"1401", "~CR\x1b[1;31mThe players file is held by another node too long; try again in a moment.~CR"},
    // The line editor ended the letter at its last line.
    {"1450", "~CR\x1b[0;32mThat was line 40, the last a letter holds: it goes as it stands.~CR"},
    // A name or a board search with a character beyond ASCII.
    {"1470", "~CR\x1b[1;31mOnly plain letters, digits and signs (ASCII) go here:~CR\x1b[1;31m~TS cannot be used.~CR"},
};

#undef RULE78

}  // namespace

// Hands out the whole table as a view, with no copy made. The rows live in a constant array of
// static storage, so the span stays valid until the program ends and a caller may keep it, but
// cannot write through it. Rows come in table order, ascending by key, and a key may fill several
// rows: "0970" comes twice in a row, "1125" five times. A caller that walks the span must
// therefore not take each row for a new key.
std::span<const BuiltinText> builtin_texts() { return kRows; }

// Finds the rows of one key by binary search and returns them as a part of the same table
// builtin_texts() shows, in the order they are written there. That order matters where a text is
// built of several rows: "1125" yields five, from the line break to the W line. A key with no row
// yields an empty span, so a caller has to test for that before it takes the first element. The
// key must be a real null-terminated string: strcmp has no defined result for a null pointer.
std::span<const BuiltinText> builtin_text(const char* key) {
  // The keys are C strings, so strcmp compares their characters; a plain < on the pointers would
  // compare addresses. With every key four digits long, this text order is also the numeric order:
  // "0978" sorts before "1100". A key of another length would break that, since "1125" sorts
  // before "200". The whole key has to match: "112" is less than "1120" and finds nothing. Only
  // the key takes part, so rows that share one count as equal whatever their texts say, which is
  // what lets one search return them all.
  auto less = [](const BuiltinText& a, const BuiltinText& b) { return std::strcmp(a.key, b.key) < 0; };
  // equal_range halves the table instead of walking it, so it depends on kRows being sorted by
  // this same comparison. Nothing here checks that: a row added out of order, or away from the
  // other rows of its key, could be missed without any error. It calls less with the probe on
  // either side, which is why the key is wrapped in a BuiltinText of its own; the probe's text is
  // never looked at. The probe lasts only for this statement, but the range points into kRows and
  // not at the probe, so it outlives it.
  auto range = std::equal_range(std::begin(kRows), std::end(kRows), BuiltinText{key, ""}, less);
  // The pair is half open: first is the key's first row, second the one just past its last. For
  // "0970" they point at kRows[3] and kRows[5], a span of two rows. For "1107", which has no row,
  // both point at the row of "1108", where the key would have stood, and the span has size zero.
  // For a key above the last one both are the end of the table, again an empty span. Equal rows
  // are adjacent in a sorted table, so one span can cover them without a copy.
  return {range.first, range.second};
}
