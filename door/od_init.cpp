// The start of a visit: the drop file, the caller's connection and the
// control record, from the options od_parse_cmd_line left.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "door/cmdline.h"
#include "door/connection.h"
#include "door/dropfile.h"
#include "door/fd_connection.h"
#include "door/kit_internal.h"
#include "door/od.h"

namespace {

constexpr int kDefaultMinutes = 60;

[[noreturn]] void fail(const std::string& message) {
  od_kit_error(message);
  od_exit(OD_EXIT_KIT_ERROR, false);
}

void copy_name(char* dst, size_t size, const std::string& src) { std::snprintf(dst, size, "%s", src.c_str()); }

bool locale_is_utf8() {
  const char* value = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      value = v;
      break;
    }
  }
  if (!value) return false;
  std::string s;
  for (const char* p = value; *p; ++p)
    if (*p != '-') s += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s.find("utf8") != std::string::npos;
}

void restore_at_exit() {
  if (Connection* c = od_connection()) c->restore();
}

std::string current_folder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// Which drop file to read: the one named, else the one in this folder;
// none in local mode unless one was named.
std::string dropfile_to_read(const KitOptions& o) {
  if (o.dropfile) return *o.dropfile;
  if (o.local.value_or(false)) return "";
  auto found = find_dropfile(".");
  if (!found)
    fail("no drop file (DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT) in " + current_folder() +
         "; name one with -D PATH, or play locally with -L");
  return *found;
}

struct Link {
  std::unique_ptr<Connection> conn;
  std::string kind;
  std::string why;  // for the log: how the kind was chosen
};

constexpr int kConnectTimeoutMs = 10000;

bool starts_with(const std::string& s, const char* word) {
  size_t n = std::strlen(word);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

Link socket_link(int fd, SocketProtocol p, std::string why, bool owned = false) {
  const char* kind = p == SocketProtocol::telnet ? "telnet" : p == SocketProtocol::raw ? "raw" : "socket";
  return {std::make_unique<SocketConnection>(fd, p, owned), kind, std::move(why)};
}

// How an inherited socket speaks: the sysop's word first, then what the
// BBS named on DOOR32.SYS line 4 is known to hand over, else found out from
// the peer (door/fd_connection.h).
Link inherited_socket(int fd, const KitOptions& o, const std::string& software, const std::string& from) {
  if (o.raw.value_or(false)) return socket_link(fd, SocketProtocol::raw, from + ", raw as told");
  if (o.telnet.value_or(false)) return socket_link(fd, SocketProtocol::telnet, from + ", telnet as told");
  if (starts_with(software, "Synchronet"))
    return socket_link(fd, SocketProtocol::raw, from + ", raw: Synchronet's socket passthru carries no telnet");
  return socket_link(fd, SocketProtocol::detect,
                     from + ", raw until the peer sends telnet (then telnet)");
}

Link open_link(const KitOptions& o, const DropInfo* drop) {
  if (o.local.value_or(false))
    return {std::make_unique<StdioConnection>(STDIN_FILENO, STDOUT_FILENO, true), "local", "this terminal"};
  if (o.connect_port) {
    // ENiGMA's socket mode: the link is the caller; the pty the door was
    // started on is left as it is (ENiGMA ignores what arrives there).
    std::string where = *o.connect_host + ":" + std::to_string(*o.connect_port);
    std::string error;
    int fd = connect_to(*o.connect_host, *o.connect_port, kConnectTimeoutMs, error);
    if (fd < 0) fail("cannot connect to " + where + " (--connect): " + error);
    SocketProtocol p = o.telnet.value_or(false) ? SocketProtocol::telnet : SocketProtocol::raw;
    return socket_link(fd, p, "connected to " + where, true);
  }
  std::string software = drop ? drop->bbs_software : "";
  if (o.socket_fd) {
    if (!fd_is_open(*o.socket_fd)) fail("socket " + std::to_string(*o.socket_fd) + " is not open");
    return inherited_socket(*o.socket_fd, o, software, "socket " + std::to_string(*o.socket_fd) + " from -S");
  }
  // Writers disagree on DOOR32.SYS's comm type: the handle is a socket only
  // when it is one.
  if (!o.stdio.value_or(false) && drop && fd_is_socket(drop->socket_handle)) {
    std::string from = "socket " + std::to_string(drop->socket_handle) + " from " + od_control.dropfile_path;
    // Envy and WWIV's STDIO mode keep relaying the socket to the door's
    // pty themselves: reading it too would race them for the caller's keys.
    if ((starts_with(software, "Envy") || starts_with(software, "WWIV")) && ::isatty(STDIN_FILENO))
      return {std::make_unique<StdioConnection>(STDIN_FILENO, STDOUT_FILENO, false), "stdio",
              from + " left alone: " + software.substr(0, software.find(' ')) + " relays it to the terminal"};
    return inherited_socket(drop->socket_handle, o, software, from);
  }
  return {std::make_unique<StdioConnection>(STDIN_FILENO, STDOUT_FILENO, false), "stdio", "standard input and output"};
}

// Local mode without -U: the sysop types the name, which keeps the
// letters CP437 has, as a name from a drop file does.
void ask_name() {
  while (!od_control.user_name[0]) {
    od_disp_str("Your name: ");
    char buf[36];
    od_input_str(buf, 35, 32, 255);
    std::string name(buf);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    size_t start = name.find_first_not_of(' ');
    if (start != std::string::npos) copy_name(od_control.user_name, sizeof od_control.user_name, name.substr(start));
  }
}

}  // namespace

void od_init() {
  KitOptions o = od_kit_options();
  // A program that also runs outside any visit (a sysop's tool started from
  // a shell) plays locally when there is no drop file to read.
  if (od_control.od_local_when_no_dropfile && !o.local && !o.dropfile && !find_dropfile(".")) o.local = true;
  od_kit_install_signals();
  bool local = o.local.value_or(false);

  std::string drop_path = dropfile_to_read(o);
  std::optional<DropInfo> drop;
  if (!drop_path.empty()) {
    DropResult r = read_dropfile(drop_path);
    if (!r.info) fail(r.error);
    drop = r.info;
  }

  // A node written inside the drop file is the BBS's word; -N is next; the
  // digit in a DORINFOn.DEF name is last, since some BBSes always write 1.
  int node = 1;
  if (drop && drop->kind != DropKind::dorinfo_def && drop->node > 0) node = drop->node;
  else if (o.node) node = *o.node;
  else if (drop && drop->node > 0) node = drop->node;
  od_control.od_node = node;

  od_control.user_name[0] = '\0';
  bool by_alias = o.alias.value_or(false);
  std::string name_note;
  if (o.user) {
    std::string name = clean_name(*o.user);
    if (name.empty()) fail("the caller's name given with -U has no printable character");
    copy_name(od_control.user_name, sizeof od_control.user_name, name);
  } else if (drop && by_alias && !drop->alias.empty()) {
    copy_name(od_control.user_name, sizeof od_control.user_name, drop->alias);
    name_note = " (alias)";
  } else if (drop) {
    copy_name(od_control.user_name, sizeof od_control.user_name, drop->user_name);
    if (by_alias) name_note = " (real name: the drop file has no alias)";
  }

  std::string bbs = drop && !drop->bbs_name.empty() ? drop->bbs_name : clean_name(o.bbs_name.value_or(""));
  if (bbs.empty()) bbs = OD_DEFAULT_BBS_NAME;
  copy_name(od_control.system_name, sizeof od_control.system_name, bbs);

  od_control.time_limit_minutes = o.time_minutes ? *o.time_minutes : drop ? drop->minutes_left : kDefaultMinutes;
  if (o.inactivity_seconds) od_control.inactivity_seconds = *o.inactivity_seconds;
  if (o.hold_seconds) od_control.hold_seconds = *o.hold_seconds;
  if (o.no_delay) od_control.no_delay = *o.no_delay;
  od_control.user_ansi = drop ? drop->ansi : true;
  od_control.user_screen_rows = drop && drop->rows > 0 ? drop->rows : 24;
  od_control.user_screen_cols = drop && drop->cols > 0 ? drop->cols : 80;
  od_control.charset = o.charset ? *o.charset : (local && locale_is_utf8()) ? CharsetMode::utf8 : CharsetMode::cp437;

  od_control.dropfile_path = drop_path;
  Link link = open_link(o, drop ? &*drop : nullptr);
  od_control.connection_kind = link.kind;
  od_attach(std::move(link.conn));  // takes the terminal's own size over the drop file's
  static bool registered = false;
  if (!registered) {
    registered = true;
    // A game that ends through exit() rather than od_exit still gets its
    // terminal back.
    std::atexit(restore_at_exit);
  }

  if (!od_control.user_name[0]) ask_name();
  od_log("start: caller '" + std::string(od_control.user_name) + "'" + name_note + ", drop file " +
         (drop_path.empty() ? std::string("none") : drop_path) + ", connection " + link.kind + " (" + link.why +
         ")");
}
