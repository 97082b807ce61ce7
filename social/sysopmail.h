// The sysop's side of netmail and news: the sysop menu's list of every
// message (read, delete), the announcement to every player, and what a
// pack does with the mail and the waiting events of the players it drops.
// Nothing here fails: with the store out of order the sysop is told so
// and nothing changes; every deletion and announcement is logged.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "records/record.h"

// Sysop menu, key N: the messages of all players, 15 a page.
void sysop_netmail();

// The sysop's paged lists (netmail, the hall of fame): SYSOP_PAGE rows a
// page, each numbered from 001, the players' texts shown as plain text.
constexpr int SYSOP_PAGE = 15;
// `s` cleaned for the screen, padded or cut to `n` columns.
std::string sysop_column(const std::string& s, size_t n);
// `page` held within the pages `count` rows take (at least one).
int sysop_page_within(int page, size_t count);
// Shows page `page` of `count` rows: "title (count)", the column heading,
// a rule, row i as its number and `row(i)`, a rule and the keys' line.
void sysop_list_page(const std::string& title, const char* heading, size_t count, int page,
                     const std::function<std::string(size_t)>& row, const char* keys);
// The records marked deleted in users.dat now (before a pack).
std::vector<tUserRecord> deleted_records();
// After a pack dropped `gone`: each one's mail and waiting events are
// deleted (unless a live record of the same real name took over the
// mailbox) and the news says the board closed.
void forget_players(const std::vector<tUserRecord>& gone);

// The nightly run's part: the news before the last `news_days` days up to
// `day` and the netmail older than `mail_days` days (0: none) deleted. Says
// what it did, for the run's log line; with the store out of order, or a
// deletion that failed, says so and sets `*failed` (when given).
std::string trim_news_and_mail(const dt& day, int news_days, int mail_days, bool* failed = nullptr);
// A new game's part: the store copied beside the old game's players
// (`kept_users` users-DATE.dat gives torval-DATE.db) and emptied. Gives
// what to add to the log line ("" when there was no store); a failure is
// told on `err` too, and the store stays as it was.
std::string keep_old_news_and_mail(const std::string& kept_users, std::ostream& err);
// The old store's name beside `kept_users` (users-DATE.dat: torval-DATE.db).
std::string kept_store_name(const std::string& kept_users);
