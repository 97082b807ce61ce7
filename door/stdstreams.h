// The tools' streams on the process's standard input, output and error.
#pragma once

#include <istream>
#include <ostream>

// Stream objects of the C++ library are set up, with its locale, at the
// start of every program that includes <iostream>, a caller's visit as
// much as a tool; these are made the first time a tool asks. They go
// through C stdio's stdin, stdout and stderr, in order with any printf,
// and input flushes the output first (as std::cin does std::cout).
std::ostream& tool_out();
std::ostream& tool_err();
std::istream& tool_in();
