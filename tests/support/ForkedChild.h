// A child process forked from the test to run a piece of the test's own code, as another program
// would, and whose exit status is that code's result. The child is a copy of the test process
// at the fork: it must not use a table the parent holds open, and it ends by _exit, running no
// destructor and no test framework code of the parent's. A child still running when the object
// goes is killed (SIGKILL) and reaped, so no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <functional>

namespace quorvane::testing {

class ForkedChild {
 public:
  // What Wait gives for a child that a signal ended (it did not exit).
  static constexpr int kEndedBySignal = -1;

  // Forks; the child exits with body's result. Throws std::runtime_error when fork fails.
  explicit ForkedChild(const std::function<int()>& body);
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;
  ~ForkedChild();

  // The child's process id, also after it has ended and been reaped.
  pid_t pid() const { return pid_; }

  // True while the child runs; once it has ended, it is reaped.
  bool Running();

  // Waits for the child to end by itself; its exit status, or kEndedBySignal.
  int Wait();

  // Kills the child with SIGKILL (if it still runs) and reaps it, as a crash or kill -9 would end
  // it: nothing it opened is closed in order. True when the kill came while it was running,
  // false when it had already ended by itself.
  bool Kill();

 private:
  void Ended(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;  // the wait status, once ended
};

// Runs body in a forked child and waits for it: body's result, or ForkedChild::kEndedBySignal.
int RunInChild(const std::function<int()>& body);

}  // namespace quorvane::testing
