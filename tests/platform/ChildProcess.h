// A child process that does something (opens a file, takes a lock) and then holds on, doing
// nothing more, until the test lets it go. Lets tests meet files held open by another program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace quorvane::testing {

class ChildProcess {
 public:
  // Forks; the child runs setup and, if it returns true, reports ready and waits to be released.
  // Throws when the child could not get ready.
  explicit ChildProcess(const std::function<bool()>& setup) {
    int ready[2];
    int release[2];
    // Close-on-exec, so that no program the test starts later holds the release pipe open.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const char ok = setup() ? 1 : 0;
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char byte;
      while (::read(release[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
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
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Release(); }

  // Ends the child at once, as a crash or kill -9 would: nothing it opened is closed in order.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Release();
  }

  // Lets the child end (it closes what it opened by exiting) and waits for it.
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

}  // namespace quorvane::testing
