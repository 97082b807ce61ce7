/*
 * Both callbacks run in the forked child, so h_ is set in the child's memory only and stays null
 * in the parent.
 */
#include "support/store_holder.h"

#include <sqlite3.h>

#include "world/gamedb.h"

StoreHolder::StoreHolder(int hold_ms)
    : held_(
          [this] {
            gamedb_forget_after_fork();
            sqlite3_open(GAMEDB_FILE, &h_);
            return sqlite3_exec(h_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
          },
          [this] {
            sqlite3_exec(h_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(h_);
          },
          hold_ms) {}
