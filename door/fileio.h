// Whole reads and writes of a file descriptor, shared by everything that
// writes a file of its own (records, bulletins, the log, league netmail).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Writes all of `bytes`, going on after a signal or a short write. False on
// failure with errno set (EIO when the system wrote nothing and said why
// not).
bool write_whole(int fd, std::string_view bytes);

// Appends to `out` everything from the file position to the end of the
// file, or only until `out` holds `limit` bytes (a cap on what a file from
// outside may make us hold; the caller tells a file cut at the cap from
// one that ended there by asking for a byte more). False on a read error,
// with errno set.
bool read_to_end(int fd, std::string& out, size_t limit = SIZE_MAX);
