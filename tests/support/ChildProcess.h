// A child process that does something (opens a file, takes a lock, opens a table) and then holds
// on, doing nothing more, until the test lets it go. Lets tests meet files held open by another
// program, or left as a killed one leaves them.
#pragma once

#include <functional>
#include <memory>

#include "support/ForkedChild.h"

namespace quorvane::testing {

class ChildProcess {
 public:
  // Forks; the child runs setup and, if it returns true, reports ready and waits to be
  // released, then runs finish (when given), whose result is its exit status (0 without one).
  // Returns once the child is ready; throws std::runtime_error when it could not get ready.
  explicit ChildProcess(const std::function<bool()>& setup,
                        const std::function<int()>& finish = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Release(); }

  // Ends the child at once, as a crash or kill -9 would: nothing it opened is closed in order.
  void Kill();

  // Lets the child go on to its end (it closes what it opened by exiting) and waits for it; its
  // exit status, or ForkedChild::kEndedBySignal. Once ended, it gives the same again.
  int Release();

 private:
  std::unique_ptr<ForkedChild> child_;
  int release_ = -1;  // the write end of the pipe whose end releases the child
};

}  // namespace quorvane::testing
