// Another process holding something (a lock, a node's mark) that this one
// must meet: a forked child that takes it, says whether it could, and holds
// it until release() (or, when given, until `hold_ms` have passed), then
// gives it back and ends. Locks belong to open files, so only another
// process shows what a node meets.
#pragma once

#include <sys/types.h>

#include <functional>

class HeldByChild {
 public:
  // `take` runs in the child and says whether it got hold; `give_back`, if
  // any, runs in the child before it ends. The constructor waits for the
  // child's answer and fails the test when it could not take hold.
  explicit HeldByChild(const std::function<bool()>& take, const std::function<void()>& give_back = {},
                       int hold_ms = -1);
  ~HeldByChild() { release(); }
  HeldByChild(const HeldByChild&) = delete;
  HeldByChild& operator=(const HeldByChild&) = delete;
  // Lets the child go and waits for it to end.
  void release();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};
