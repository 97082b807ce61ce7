// PROVISIONAL: minimal command line and local start-up until the full kit
// start-up (drop files, stdio, telnet) lands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <poll.h>

#include "door/connection.h"
#include "door/kit_internal.h"
#include "door/od.h"

namespace {
std::vector<std::string> free_args;

class PlainStdio : public Connection {
 public:
  bool send(std::string_view b) override {
    size_t done = 0;
    // A short write moves done forward, so the next call sends only the rest.
    while (done < b.size()) {
      ssize_t n = ::write(1, b.data() + done, b.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  Status receive(std::string& out, int timeout_ms) override {
    pollfd p{0, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    // A poll() cut short by a signal returns -1 and counts as a timeout too; a closed input polls
    // as ready, and the read of 0 bytes then reports closed.
    if (r <= 0) return Status::timeout;
    char buf[256];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) return Status::closed;
    out.append(buf, static_cast<size_t>(n));
    return Status::data;
  }
};
}  // namespace

const std::vector<std::string>& od_free_args() { return free_args; }

// Words that match no option are kept in free_args in their order, and so is a final -U or --seed
// with no value after it. -L and --local are accepted and dropped.
void od_parse_cmd_line(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-U" || a == "--user") && i + 1 < argc) {
      std::snprintf(od_control.user_name, sizeof od_control.user_name, "%s", argv[++i]);
    } else if (a == "--no-delay") {
      od_control.no_delay = true;
    } else if (a == "--seed" && i + 1 < argc) {
      // Kept apart from the value so that --seed 0 differs from no seed at all.
      od_control.seed_given = true;
      od_control.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "-L" || a == "--local") {
    } else {
      free_args.push_back(a);
    }
  }
}

// Call after od_parse_cmd_line: the default name fills in only when user_name is still empty.
void od_init() {
  if (!od_control.user_name[0]) std::snprintf(od_control.user_name, sizeof od_control.user_name, "Sysop");
  std::snprintf(od_control.system_name, sizeof od_control.system_name, "Local BBS");
  od_control.connection_kind = "stdio";
  od_attach(std::make_unique<PlainStdio>());
}
