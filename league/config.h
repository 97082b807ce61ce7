// The league settings: the `league*` keys of torval.cfg, and the hub's
// list of members (league.members). Both are the sysop's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "league/body.h"
#include "league/msg.h"

struct LeagueConfig {
  std::string league;   // empty: no league set
  FtnAddress address;   // ours
  FtnAddress hub;
  std::string netmail;  // the folder of *.msg netmail
  std::string bbs_name;
  std::string members_file;  // the hub's list of members
  // The hub's league seasons: their length (0: none) and the first one's
  // first day (yyyy-mm-dd; empty: the day the hub first sees them).
  int season_days = 0;
  std::string season_start;
  bool is_hub() const { return address == hub; }
};

// True when torval.cfg's bytes set `league`.
bool league_key_set(std::string_view cfg_bytes);

// Reads the league keys of torval.cfg (`league`, `league-address`,
// `league-hub`, `league-netmail`, `league-bbs`, `league-members`,
// `league-season-days`, `league-season-start`); other
// keys are the kit's. With no `league` key `c.league` stays empty and the
// result is true. False, with "<file> line N: ..." in `why`, for an unknown
// league key, a bad value, or a league without the keys it needs.
bool parse_league_config(std::string_view cfg_bytes, std::string_view file_name, LeagueConfig& c, std::string& why);

// Reads league.members: one member a line, "<address> <BBS name>"; blank
// lines and lines starting with '#' are skipped. False, with the line, for a
// bad address, a missing name, a repeated address or too many members.
bool parse_members(std::string_view bytes, std::string_view file_name, std::vector<MemberLine>& members,
                   std::string& why);
