/*
 * Forks a child that takes hold, answers with one byte on one pipe, then waits in poll until the
 * parent closes the other.
 */
#include "support/held_by_child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "support/harness.h"

HeldByChild::HeldByChild(const std::function<bool()>& take, const std::function<void()>& give_back, int hold_ms) {
  int ready[2], go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) ADD_FAILURE() << "pipe";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    // The child has closed its own copy of go[1]; with that open, the parent's close would not
    // wake the poll below.
    char c = take() ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    // Until the parent lets go (its end of the pipe closes) or the time is up.
    pollfd p{go[0], POLLIN, 0};
    ::poll(&p, 1, hold_ms);
    if (give_back) give_back();
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  release_ = go[1];
  char c = 0;
  EXPECT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  ::close(ready[0]);
}

void HeldByChild::release() {
  if (pid_ <= 0) return;
  ::close(release_);
  exit_code_of(pid_);
  pid_ = -1;
}
