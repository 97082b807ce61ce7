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

constexpr const char* kDefaultBbsName = "Torval BBS";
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
};

Link open_link(const KitOptions& o, const DropInfo* drop) {
  bool raw = o.raw.value_or(false);
  if (o.local.value_or(false))
    return {std::make_unique<StdioConnection>(STDIN_FILENO, STDOUT_FILENO, true), "local"};
  if (o.socket_fd) {
    if (!fd_is_open(*o.socket_fd)) fail("socket " + std::to_string(*o.socket_fd) + " is not open");
    return {std::make_unique<SocketConnection>(*o.socket_fd, !raw), raw ? "raw" : "telnet"};
  }
  // Writers disagree on DOOR32.SYS's comm type: the handle is a socket only
  // when it is one.
  if (!o.stdio.value_or(false) && drop && fd_is_socket(drop->socket_handle))
    return {std::make_unique<SocketConnection>(drop->socket_handle, !raw), raw ? "raw" : "telnet"};
  return {std::make_unique<StdioConnection>(STDIN_FILENO, STDOUT_FILENO, false), "stdio"};
}

// Local mode without -U: the sysop types the name.
void ask_name() {
  while (!od_control.user_name[0]) {
    od_disp_str("Your name: ");
    char buf[36];
    od_input_str(buf, 35, 32, 126);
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
  if (o.user) copy_name(od_control.user_name, sizeof od_control.user_name, *o.user);
  else if (drop) copy_name(od_control.user_name, sizeof od_control.user_name, drop->user_name);

  std::string bbs = drop && !drop->bbs_name.empty() ? drop->bbs_name : o.bbs_name.value_or(kDefaultBbsName);
  copy_name(od_control.system_name, sizeof od_control.system_name, bbs);

  od_control.time_limit_minutes = o.time_minutes ? *o.time_minutes : drop ? drop->minutes_left : kDefaultMinutes;
  if (o.inactivity_seconds) od_control.inactivity_seconds = *o.inactivity_seconds;
  if (o.no_delay) od_control.no_delay = *o.no_delay;
  od_control.user_ansi = drop ? drop->ansi : true;
  od_control.user_screen_rows = drop && drop->rows > 0 ? drop->rows : 24;
  od_control.user_screen_cols = drop && drop->cols > 0 ? drop->cols : 80;
  od_control.charset = o.charset ? *o.charset : (local && locale_is_utf8()) ? CharsetMode::utf8 : CharsetMode::cp437;

  Link link = open_link(o, drop ? &*drop : nullptr);
  od_control.dropfile_path = drop_path;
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
  od_log("start: caller '" + std::string(od_control.user_name) + "', drop file " +
         (drop_path.empty() ? std::string("none") : drop_path) + ", connection " + link.kind);
}
