// Another node that holds torval.db's write lock: a forked process with
// a plain SQLite connection in BEGIN IMMEDIATE until release() (or, when
// given, until `hold_ms` have passed: for a caller who answers a question
// in between).
#pragma once

#include <sys/types.h>

class StoreHolder {
 public:
  explicit StoreHolder(int hold_ms = -1);
  ~StoreHolder() { release(); }
  StoreHolder(const StoreHolder&) = delete;
  StoreHolder& operator=(const StoreHolder&) = delete;
  void release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};
