// The league's own files from any bytes (league.dat, torval.cfg's league
// keys, league.members, league.keys): each parser says yes or no and never reads past
// its input; a league.dat it takes writes back to one it takes the same.
#include <cstdint>
#include <string>

#include "league/config.h"
#include "league/keys.h"
#include "league/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  LeagueConfig c;
  if (parse_league_config(bytes, "torval.cfg", c, why) && !c.league.empty() && !valid_league_name(c.league))
    __builtin_trap();
  std::vector<MemberLine> members;
  if (parse_members(bytes, "league.members", members, why) && members.size() >= LEAGUE_MEMBERS_MAX) __builtin_trap();
  std::vector<KeyLine> keys;
  if (parse_keys(bytes, "league.keys", keys, why))
    for (size_t i = 0; i < keys.size(); ++i)
      if (key_for(keys, keys[i].address) != &keys[i].key) __builtin_trap();  // no address twice
  LeagueState s;
  if (!decode_state(bytes, s, why)) return 0;
  std::string again = encode_state(s);
  LeagueState s2;
  if (!decode_state(again, s2, why) || encode_state(s2) != again) __builtin_trap();
  return 0;
}
