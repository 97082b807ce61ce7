// Drop files: what the BBS tells the door about its caller. One reader per
// format (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF, CHAIN.TXT) on the file's bytes;
// the kind is told by the file's name and checked by its content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class DropKind { door32_sys, door_sys, dorinfo_def, chain_txt };

// What one drop file says. Numbers the format lacks are 0 (unknown).
struct DropInfo {
  DropKind kind = DropKind::door32_sys;
  // Names are cleaned (clean_name) and at most 35 characters.
  std::string user_name;  // the caller's real name
  std::string alias;      // the caller's handle, where the format has one
  int node = 0;
  int minutes_left = 0;   // at least 1
  bool ansi = true;
  int comm_type = -1;     // DOOR32.SYS line 1 (0 local, 1 serial, 2 telnet); -1 elsewhere
  int socket_handle = -1; // DOOR32.SYS line 2; -1 elsewhere
  std::string bbs_name;   // empty when the format has none
  std::string bbs_software;  // DOOR32.SYS line 4 ("Synchronet 3.20", "WWIV 5.9.0"); empty elsewhere
  int rows = 0;
  int cols = 0;
};

// A name from outside (a drop file, -U) as it may be stored and shown: C0
// controls, DEL, and escape sequences (CSI, OSC and the other strings up
// to BEL or ST, two-byte escapes) are taken out, so a name can neither
// drive another player's terminal nor break a log line. Bytes from 128 up
// stay: in CP437 they are letters and lines. Blanks at either end go too.
std::string clean_name(std::string_view raw);

struct DropResult {
  std::optional<DropInfo> info;
  // Empty on success; otherwise "<file> line N: ..." naming the first line
  // that is missing or wrong.
  std::string error;
};

// The kind a file name (a path: only the last part counts, any case) is;
// nullopt for a name that is no drop file.
std::optional<DropKind> dropfile_kind(std::string_view path);

// The node number in a DORINFOn.DEF name (n in hex, as one BBS writes it);
// 0 when the name has none.
int dorinfo_node(std::string_view path);

// Readers of each format; `file_name` labels the errors. They never fail
// on bytes alone other than by returning an error.
DropResult parse_door32_sys(std::string_view bytes, std::string_view file_name);
DropResult parse_door_sys(std::string_view bytes, std::string_view file_name);
DropResult parse_dorinfo_def(std::string_view bytes, std::string_view file_name);
DropResult parse_chain_txt(std::string_view bytes, std::string_view file_name);

// Reads `bytes` with the reader the name `path` calls for; an unknown name
// is an error.
DropResult parse_dropfile(std::string_view path, std::string_view bytes);

// Reads the file at `path` and parses it; an unreadable file is an error
// naming it and strerror.
DropResult read_dropfile(const std::string& path);

// The drop file in `folder`, looked for in this order: DOOR32.SYS,
// DOOR.SYS, DORINFOn.DEF, CHAIN.TXT (any case); nullopt when none is there.
std::optional<std::string> find_dropfile(const std::string& folder);
