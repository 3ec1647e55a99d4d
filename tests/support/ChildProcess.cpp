/*
 * Joins the test and its forked child by two pipes: one byte on the first reports how setup went,
 * and end of file on the second lets the child go on. Nothing is written to the second pipe, so
 * closing its write end is the whole signal.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvane::testing {

ChildProcess::ChildProcess(const std::function<bool()>& setup, const std::function<int()>& finish) {
  int ready[2];
  int release[2];
  // Close-on-exec, so that no program the test starts later holds the release pipe open.
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  child_ = std::make_unique<ForkedChild>([&] {
    ::close(ready[0]);
    ::close(release[1]);
    const char ok = setup() ? 1 : 0;
    if (::write(ready[1], &ok, 1) != 1) return 2;
    char byte;
    while (::read(release[0], &byte, 1) > 0) {
    }
    return finish ? finish() : 0;
  });
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char ok = 0;
  const bool got = ::read(ready[0], &ok, 1) == 1;
  ::close(ready[0]);
  if (!got || !ok) {
    Release();
    throw std::runtime_error("the child process could not get ready");
  }
}

void ChildProcess::Kill() {
  child_->Kill();
  // The child is already reaped here, so this only closes the pipe and Wait returns the status it
  // kept.
  Release();
}

int ChildProcess::Release() {
  if (release_ >= 0) {
    ::close(release_);
    release_ = -1;
  }
  return child_->Wait();
}

}  // namespace quorvane::testing
