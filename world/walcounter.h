// The change counter of torval.db read from the WAL index that every
// connection to it shares (torval.db-shm, mapped read-only): the index's
// header is rewritten at every commit of any process, so a header unlike
// the one seen last means the store changed, with no statement run and one
// fstat (the index's size: SQLite cuts it to nothing when a node becomes its
// first user, and a look past its end would be a SIGBUS). A torn read (a commit under way) looks like a
// change, which only costs the caller one query. Without the index (not in WAL mode, the file not there yet)
// the counter is unavailable and the caller asks SQLite.
#pragma once

#include <string>

// Maps `shm_path`; false when it cannot be used.
bool wal_counter_attach(const std::string& shm_path);
bool wal_counter_attached();
// True when the header differs from the last look (the first look: true).
bool wal_counter_changed();
// Unmaps (a closed store, or a forked child's: the mapping is the parent's
// to give up, but a child may let go of its copy).
void wal_counter_detach();
