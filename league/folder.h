// The league's files: the netmail folder (list, read, mark received, move
// aside into bad/, write a new N.msg whole or not at all) and league.dat
// (read whole or refused, written through a temporary file and a rename).
// Each failure comes back as false with the reason; nothing here decides
// what a message means.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "league/config.h"
#include "league/state.h"

// The file the league keeps its state in, in the game folder.
extern const char* LEAGUE_FILE;

// The netmail folder, open and locked against every other league run for
// as long as this lives.
struct Folder {
  int fd = -1;
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
  bool open_locked(const std::string& path, std::string& why);
};

// The folder's N.msg files, lowest number first.
bool list_msgs(int dirfd, std::vector<std::pair<uint32_t, std::string>>& out, std::string& why);
// A message file open for reading: a regular file, never reached through a
// link.
struct MsgFile {
  int fd = -1;
  MsgFile() = default;
  MsgFile(const MsgFile&) = delete;
  MsgFile& operator=(const MsgFile&) = delete;
  ~MsgFile();
  bool open(int dirfd, const std::string& name);
};
bool set_recd(int dirfd, const std::string& name, uint16_t attr, std::string& why);
// Into bad/ under a name not yet taken there; `where` says where it went.
bool move_aside(int dirfd, const std::string& name, std::string& where, std::string& why);
// Creates the message as the free N.msg from `next` on (the caller starts
// one above the highest in the folder, and at least 2: crashmail keeps 1.msg
// for itself), whole or not at all. `next` moves past the name used.
bool write_msg(int dirfd, const std::string& bytes, uint32_t& next, std::string& name, std::string& why);

// A missing league.dat gives a new state of the configured league.
bool load_state(const LeagueConfig& c, LeagueState& s, std::string& why);
bool save_state(const LeagueState& s, std::string& why);
// The rename that puts league.dat in place (tests make it fail).
extern int (*league_state_rename)(const char* from, const char* to);

// The hub's league.members (the sysop's own file, read as any setting is);
// false, with the reason, when it cannot be read, is malformed or lists the
// hub itself.
bool read_members(const LeagueConfig& c, std::vector<MemberLine>& listed, std::string& why);
