// league.keys and the authenticator.
#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/fileio.h"
#include "league/listfile.h"

// Keeps the league's shared keys in a text file and makes and checks the authenticators computed
// from them. Reading runs from read_keys, which checks the open file, to parse_keys, which
// collects one entry per line. store_key goes through that same reading, changes the list in
// memory and replaces the whole file by a rename. The hex helpers serve both the file format and
// the authenticators.
const char* LEAGUE_KEYS_FILE = "league.keys";

namespace {

// LeagueKey is handed to libsodium as a bare pointer, and authentic() holds a MAC in one, so both
// sizes must stay 32.
static_assert(crypto_auth_hmacsha256_KEYBYTES == 32 && crypto_auth_hmacsha256_BYTES == 32);

// libsodium must be set up once before its generator is used; a library
// that cannot start is a broken installation, not a state to run on.
void sodium_ready() {
  // The static runs sodium_init on the first call only; it returns 1 when the library is already
  // set up, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::fputs("torval: libsodium could not start\n", stderr);
    std::abort();
  }
}

std::string hex_of(const unsigned char* b, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // High half first: 0xA7 gives digits[10] and digits[7], "a7".
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string encode_keys(const std::vector<KeyLine>& keys) {
  std::string out = "# League keys: <address> <key>. Keep this file mode 0600; never send it.\n";
  for (const KeyLine& k : keys) out += format_address(k.address) + " " + key_hex(k.key) + "\n";
  return out;
}

}  // namespace

bool parse_keys(std::string_view bytes, std::string_view file_name, std::vector<KeyLine>& keys, std::string& why) {
  // Entries are appended as lines pass, so after a false return the list may hold those before the
  // bad line.
  keys.clear();
  // The reason never quotes the line: it may hold a key.
  return parse_list_lines(bytes, file_name, [&](std::string_view line) -> std::string {
    size_t blank = line.find_first_of(" \t");
    std::optional<FtnAddress> a = parse_address(line.substr(0, blank));
    if (!a) return "not an address";
    KeyLine k;
    k.address = *a;
    // The npos test must come first: substr(npos) would throw for a line with an address and
    // nothing after it.
    if (blank == std::string_view::npos || !parse_key_hex(trim_blanks(line.substr(blank)), k.key))
      return "the key is not 64 hex digits";
    if (key_for(keys, *a)) return format_address(*a) + " is given twice";
    keys.push_back(k);
    return "";
  }, why);
}

bool read_keys(const std::string& path, std::vector<KeyLine>& keys, std::string& why) {
  keys.clear();
  // O_NONBLOCK keeps a FIFO under this name from hanging the open before the regular-file test
  // below can refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    why = path + ": " + std::strerror(errno);
    return false;
  }
  // Asked of the descriptor, not the path, so the file checked is the file read.
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) why = path + ": " + std::strerror(errno);
  else if (!S_ISREG(st.st_mode)) {
    why = path + ": not a regular file";
    ok = false;
  } else if (st.st_mode & 077) {
    // Mode 0640 & 077 leaves 040 and is refused; 0600 and 0400 leave 0 and pass.
    why = path + ": group or others may read or change it (chmod 600 " + path + ")";
    ok = false;
  }
  std::string bytes;
  if (ok && !read_to_end(fd, bytes)) {
    why = path + ": " + std::strerror(errno);
    ok = false;
  }
  ::close(fd);
  if (ok) ok = parse_keys(bytes, path, keys, why);
  // Wipes the raw key text whether or not it parsed.
  sodium_memzero(bytes.data(), bytes.size());
  return ok;
}

bool store_key(const std::string& path, const FtnAddress& address, const LeagueKey& key, std::string& why) {
  std::vector<KeyLine> keys;
  // A file that is refused stops the change here, before anything is written over it.
  if (!read_keys(path, keys, why)) return false;
  bool replaced = false;
  for (KeyLine& k : keys)
    if (k.address == address) {
      k.key = key;
      replaced = true;
    }
  if (!replaced) keys.push_back({address, key});
  std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  // O_EXCL fails on an existing name, so a leftover must be unlinked first; the file is then new,
  // with no older mode or content.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    why = tmp + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes = encode_keys(keys);
  // The BBS's user reads the keys at every exchange; only ever mode 0600.
  struct stat was {};
  if (::lstat(path.c_str(), &was) == 0 && S_ISREG(was.st_mode)) {
    was.st_mode = 0600;
    keep_owner(fd, tmp.c_str(), &was);
  } else {
    keep_owner(fd, tmp.c_str());
  }
  // The umask can narrow the mode given to open, so fchmod sets it outright. The fsync comes
  // before the rename, so that the real name is not given to data still unwritten.
  bool ok = ::fchmod(fd, 0600) == 0 && write_whole(fd, bytes) && ::fsync(fd) == 0;
  // Taken now because the close and later calls may change errno.
  int saved = errno;
  ok = ::close(fd) == 0 && ok;
  sodium_memzero(bytes.data(), bytes.size());
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    why = path + ": " + std::strerror(saved ? saved : EIO);
    ::unlink(tmp.c_str());
  }
  return ok;
}

// The pointer leads into `keys`, so it is good only until that vector changes or goes away.
const LeagueKey* key_for(const std::vector<KeyLine>& keys, const FtnAddress& a) {
  for (const KeyLine& k : keys)
    if (k.address == a) return &k.key;
  return nullptr;
}

LeagueKey new_key() {
  sodium_ready();
  LeagueKey k;
  crypto_auth_hmacsha256_keygen(k.data());
  return k;
}

std::string key_hex(const LeagueKey& k) { return hex_of(k.data(), k.size()); }

// On a bad digit `k` is left partly overwritten; use it only after true.
bool parse_key_hex(std::string_view hex, LeagueKey& k) {
  if (hex.size() != 2 * k.size()) return false;
  for (size_t i = 0; i < k.size(); ++i) {
    int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    k[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

std::string authenticate(std::string_view text, const LeagueKey& key) {
  sodium_ready();
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(text.data()), text.size(), key.data());
  return hex_of(mac, sizeof mac);
}

bool authentic(std::string_view text, std::string_view hex, const LeagueKey& key) {
  sodium_ready();
  LeagueKey mac;  // the same size as an authenticator
  // Comparing bytes, not text, lets upper-case hex match too; a wrong length fails here.
  if (!parse_key_hex(hex, mac)) return false;
  return crypto_auth_hmacsha256_verify(mac.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                       key.data()) == 0;
}
