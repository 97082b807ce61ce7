// The display path (format, expand, show) and the standard prompts.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "door/od.h"
#include "text/text.h"

namespace {
constexpr size_t kBuffer = 512;

void expand_and_show(const char* formatted) { od_disp_emu(mci(formatted), true); }
}  // namespace

void runmci(const char* fmt, ...) {
  char buffer[kBuffer];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, ap);
  va_end(ap);
  expand_and_show(buffer);
}

void show_line(const char* line) {
  // A text line is formatted with no values: "%%" is the one conversion
  // that needs none; every other "%" stays as the sysop typed it, so no
  // line can make the formatter read a value that was never passed.
  char buffer[kBuffer];
  size_t n = 0;
  for (const char* p = line; *p && n < kBuffer - 1; ++p) {
    if (p[0] == '%' && p[1] == '%') ++p;
    buffer[n++] = *p;
  }
  buffer[n] = '\0';
  expand_and_show(buffer);
}

void nl() { runmci("\n\r"); }

void paws() {
  text("0080");
  od_get_key(true);
}

namespace {
char ask(const char* key, char on_enter) {
  text(key);
  char c = od_get_answer("YN\n\r");
  return c == '\r' ? on_enter : c;
}
}  // namespace

char yesno() { return ask("0081", 'Y'); }
char noyes() { return ask("0082", 'N'); }
