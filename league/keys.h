// The league's keys: one secret of 32 bytes shared by the hub and each
// member, kept in league.keys beside torval.cfg ("<address> <64 hex>" a
// line), and the authenticator (HMAC-SHA-256, libsodium's) that proves a
// body was written by the holder of that key. A keys file that others may
// read, or that is malformed, is refused whole: the league does not run on
// a secret someone else may know. Keys are never logged or put in a message.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "league/msg.h"

// The file the keys live in, in the game folder.
extern const char* LEAGUE_KEYS_FILE;

using LeagueKey = std::array<unsigned char, 32>;

struct KeyLine {
  FtnAddress address;
  LeagueKey key{};
};

// Reads the keys file's lines; blank lines and lines starting with '#' are
// skipped. False, with "<file> line N: ..." in `why`, for a bad address or
// key, or an address given twice.
bool parse_keys(std::string_view bytes, std::string_view file_name, std::vector<KeyLine>& keys, std::string& why);

// Reads `path`: a missing file gives no keys and true. False, with the
// reason, when group or others may read or write it, when it is not a
// regular file (or is a link), or when it cannot be read or parsed.
bool read_keys(const std::string& path, std::vector<KeyLine>& keys, std::string& why);

// Sets the key of `address` in `path` (the file made with mode 0600 if it is
// missing), keeping every other line, through a temporary file and a rename.
bool store_key(const std::string& path, const FtnAddress& address, const LeagueKey& key, std::string& why);

// The key of `a`, or nullptr.
const LeagueKey* key_for(const std::vector<KeyLine>& keys, const FtnAddress& a);

// 32 bytes from the system's generator.
LeagueKey new_key();
std::string key_hex(const LeagueKey& k);
// Exactly 64 hex digits (either case); false otherwise.
bool parse_key_hex(std::string_view hex, LeagueKey& k);

// The authenticator of `text` under `key`: 64 lowercase hex digits.
std::string authenticate(std::string_view text, const LeagueKey& key);
// True when `hex` is the authenticator of `text` under `key`, compared in
// constant time.
bool authentic(std::string_view text, std::string_view hex, const LeagueKey& key);
