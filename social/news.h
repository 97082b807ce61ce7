// The board's news and the events told at a player's next visit, in words:
// what the game writes into the store (world/gamedb.h) when something
// happens, and the line each item shows as. The wording of every line is a
// text of text.dat (1110 to 1121), in which @A, @B, @C, @N and @M stand for
// the item's names and numbers; the names are shown as plain text, so a
// board name never drives the caller's terminal or expands a code.
// Nothing here fails: when the store is out of order, nothing is written
// and nothing is shown (the store logs why).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/record.h"
#include "world/gamedb.h"

// `d` as days since 1970, the day number the store keeps.
int day_of(const dt& d);
// The game's today (the global `today`, set at start-up) as such a number.
int game_day();

// An item of today's news, its names cleaned and cut as the store keeps them.
NewsItem news_item(NewsKind kind, std::string_view a, std::string_view b = {}, std::string_view c = {},
                   int n = 0, int n2 = 0);
// Adds an item to today's news.
void news(NewsKind kind, std::string_view a, std::string_view b = {}, std::string_view c = {}, int n = 0,
          int n2 = 0);
// Leaves an event for `victim` (a record of this BBS) to be told at the
// player's next visit.
void tell_player(const tUserRecord& victim, NewsKind kind, std::string_view a, std::string_view b = {},
                 std::string_view c = {}, int n = 0, int n2 = 0);

// The first line of text `key`, its own substitution codes and carets
// expanded as every text's are, then each @X replaced by the value given
// for X (an @ before any other character stays as it is). The values are
// put in as they stand: no code in them is ever expanded.
std::string fill_text(const char* key, const std::vector<std::pair<char, std::string>>& fields);

// The line an item shows as, with its colours (ANSI) and the text's own
// codes expanded, no line break.
std::string news_text(const NewsItem& item);
// The same without colours, for the score page.
std::string news_plain(const NewsItem& item);
// news_plain of each item, text.dat read once a kind.
std::vector<std::string> news_plain_lines(const std::vector<NewsItem>& items);
// Shows one item's line and a line break, wrapped at a word within the
// screen's 79 columns (a two-blank indent for the rest).
void show_news_item(const NewsItem& item);
// The same as a step of a paged list: the kit's pager pauses first when the
// item's lines do not fit the screen. False when the caller stopped there
// (nothing shown).
bool show_news_paged(const NewsItem& item);
// A line of the news's kind that is no item (D's digest), shown as an item is.
void show_news_line(const std::string& line);
// A made line (fill_text's, colours in it, nothing left to expand) as it
// stands, its colours ended, and a line break; not wrapped.
void show_made_line(const std::string& line);
