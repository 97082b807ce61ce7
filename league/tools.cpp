// The sysop's league tools: a member's key made or entered, a sender's
// sequence forgotten.
#include <algorithm>

#include "league/folder.h"
#include "league/league.h"
#include "league/state.h"

// Puts one shared key at both ends of a hub and member link, and clears what is remembered of a
// sender's sequence. The hub side generates a key and hands it out as hex, the member side parses
// that hex, and both finish in store_key. The reset edits the saved league state instead. Each
// function returns false with the reason in why.
bool league_make_key(const LeagueConfig& c, const FtnAddress& member, std::string& hex, std::string& why) {
  if (!c.is_hub()) {
    why = "only the hub makes keys; a member enters the key its hub's sysop gave (--league-key " +
          format_address(c.hub) + ", the key on standard input)";
    return false;
  }
  std::vector<MemberLine> listed;
  if (!read_members(c, listed, why)) return false;
  // An unlisted address stops here, before new_key and store_key, so a mistyped one leaves no
  // entry in the key file.
  if (std::none_of(listed.begin(), listed.end(), [&](const MemberLine& l) { return l.address == member; })) {
    why = format_address(member) + " is not listed in " + c.members_file;
    return false;
  }
  LeagueKey k = new_key();
  if (!store_key(LEAGUE_KEYS_FILE, member, k, why)) return false;
  // Set only once the key is stored, so the sysop is not handed a key the hub failed to keep.
  hex = key_hex(k);
  return true;
}

bool league_enter_key(const LeagueConfig& c, const FtnAddress& hub, std::string_view hex, std::string& why) {
  if (c.is_hub()) {
    why = "the hub makes its members' keys: --league-key <member address>";
    return false;
  }
  if (!(hub == c.hub)) {
    why = "a member keeps the key of its hub " + format_address(c.hub) + " only";
    return false;
  }
  LeagueKey k;
  if (!parse_key_hex(hex, k)) {
    why = "the key is not 64 hex digits";
    return false;
  }
  return store_key(LEAGUE_KEYS_FILE, hub, k, why);
}

bool league_reset(const LeagueConfig& c, const FtnAddress& a, uint32_t& forgotten, std::string& why) {
  Folder folder;  // no run of the exchange meanwhile
  if (!folder.open_locked(c.netmail, why)) return false;
  LeagueState s;
  // Loaded after the lock is held, so the save below cannot put back a state from before another
  // run's changes.
  if (!load_state(c, s, why)) return false;
  // Read before the erase, since last_taken answers 0 once the mark is gone.
  forgotten = last_taken(s, a);
  std::erase_if(s.taken, [&](const SenderMark& t) { return t.address == a; });
  return save_state(s, why);
}
