// Another node that holds torval.db's write lock: a forked process with
// a plain SQLite connection in BEGIN IMMEDIATE until release() (or, when
// given, until `hold_ms` have passed: for a caller who answers a question
// in between).
#pragma once

#include "support/held_by_child.h"

struct sqlite3;

class StoreHolder {
 public:
  explicit StoreHolder(int hold_ms = -1);
  void release() { held_.release(); }

 private:
  sqlite3* h_ = nullptr;  // the child's connection
  HeldByChild held_;
};
