/*
 * Lends the C library's standard files to C++ streams that keep no output buffer of their own.
 */
#include "door/stdstreams.h"

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>

std::ostream& tool_out() {
  // Declared before the stream, so destroyed after it.
  static __gnu_cxx::stdio_sync_filebuf<char> buf(stdout);
  static std::ostream out(&buf);
  return out;
}

std::ostream& tool_err() {
  static __gnu_cxx::stdio_sync_filebuf<char> buf(stderr);
  static std::ostream err(&buf);
  return err;
}

std::istream& tool_in() {
  static __gnu_cxx::stdio_sync_filebuf<char> buf(stdin);
  static std::istream in(&buf);
  // Repeated on each call, undoing any other tie.
  in.tie(&tool_out());
  return in;
}
