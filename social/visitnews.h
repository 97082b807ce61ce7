// What a visit hears of the other players: the events since the caller's
// last visit (right after the welcome report), the count of unread
// netmail, a message that arrives while the caller plays (told at the
// main-menu prompt), and the board's news (D).
// Nothing here fails: with the store out of order the report and the
// notices are left out and D says so (text 1104); the store logs why.
#pragma once

// The events left for the caller since the last visit, oldest first, all
// of them, paged with the kit's pager from wherever the caller's page
// began; each is removed once shown, so a caller who stops at a pause (or
// hangs up) hears the rest next time, and is told how many wait. Nothing
// when nothing happened.
void away_report();
// For a caller who stopped the welcome before the away report: how many
// events wait for the next visit (nothing when none).
void away_left_untold();
// "You have N new netmail message(s)" when there are any. A record from
// before player ids is given one here and takes the letters of its name.
void netmail_login_notice();
// At the end of the visit: the letters of such a record that a busy store
// kept from it are taken once more (letters left without their record's id
// would go at the next maintenance).
void netmail_visit_end();
// Called before each main-menu prompt: tells the caller once of mail that
// arrived since the last check. One counter read when nothing changed.
void netmail_arrival_check();
// Command D: the digest of yesterday, then today's and yesterday's news,
// newest first, paged.
void show_news();
