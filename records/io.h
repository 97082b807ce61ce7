// The byte-level file helpers the players file and users.lck share: locks
// of a byte range, whole positioned reads and writes, little-endian numbers.
// For records/ only; each gives false on failure with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Open-file-description lock of `type` on [start, start + len); waits when
// `wait`, for at most lock-timeout and never past SIGHUP/SIGTERM/SIGINT
// (door/lockwait.h: then false with errno ETIMEDOUT or EINTR, and a log
// line naming the file and the holder).
bool lock_range(int fd, short type, off_t start, off_t len, bool wait = true);
// Exactly `n` bytes at `at`; false at a short read.
bool read_full(int fd, void* buf, size_t n, off_t at);
// Exactly `n` bytes at `at`.
bool write_full(int fd, const void* buf, size_t n, off_t at);

// Little-endian numbers of `n` bytes, for the merge and users.lck's notes.
void put_le(unsigned char* p, uint32_t v, size_t n);
uint32_t get_le(const unsigned char* p, size_t n);

// users.lck in the game folder, opened (created when missing) for reading
// and writing, never through a symbolic link; -1 with errno set.
inline constexpr const char* kLockFile = "users.lck";
int open_lock_file();
