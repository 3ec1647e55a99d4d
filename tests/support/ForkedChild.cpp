/*
 * Wraps fork and waitpid so that the child is reaped once and its wait status kept; later calls
 * answer from that status and do not touch a process id the system may have given away again.
 */
#include "support/ForkedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorvane::testing {

ForkedChild::ForkedChild(const std::function<int()>& body) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) ::_exit(body());
}

ForkedChild::~ForkedChild() { Kill(); }

void ForkedChild::Ended(int status) {
  ended_ = true;
  status_ = status;
}

bool ForkedChild::Running() {
  if (ended_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  Ended(status);
  return false;
}

int ForkedChild::Wait() {
  if (!ended_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Ended(status);
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : kEndedBySignal;
}

bool ForkedChild::Kill() {
  if (!Running()) return false;
  ::kill(pid_, SIGKILL);
  Wait();
  // The child may end by itself between the check and the signal; the status tells which came
  // first.
  return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
}

int RunInChild(const std::function<int()>& body) { return ForkedChild(body).Wait(); }

}  // namespace quorvane::testing
