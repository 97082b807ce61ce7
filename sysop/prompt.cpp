// The sysop tools' inputs and messages.
#include "sysop/prompt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "door/od.h"
#include "records/usersfile.h"
#include "text/text.h"

// Takes the sysop tools' typed input and shows their messages. tell formats into a fixed buffer,
// so longer text is cut, then prints it through "%s" so a percent sign in a name is not read as a
// format.
void tell(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  runmci("%s", buf);
  paws();
}

int32_t read_number(int digits) {
  char ttxt[21] = {};
  od_input_str(ttxt, digits, '0', '9');
  long long v = std::strtoll(ttxt, nullptr, 10);
  // Ten typed digits can pass the 32-bit range: 9999999999 comes back as 2147483647.
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

int64_t read_wide(int digits) {
  char ttxt[21] = {};
  od_input_str(ttxt, digits, '0', '9');
  return std::strtoll(ttxt, nullptr, 10);
}

float read_float(int digits) {
  char ttxt[21] = {};
  od_input_str(ttxt, digits, '0', '9');
  return std::strtof(ttxt, nullptr);
}

int16_t count_slots() { return static_cast<int16_t>(scan_players().count()); }
