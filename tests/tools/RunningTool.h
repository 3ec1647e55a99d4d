// One of our terminal tools started as a child process that runs on its own while the test does
// other things, and that the test may kill (SIGKILL, as a crash or a power cut of the process
// would) or wait for. Standard output and error go to files that are read when it ends.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToolProcess.h"

namespace quorvane::testing {

class RunningTool {
 public:
  // Starts tool with args in directory. inChild, when given, runs in the child just before the
  // tool is started (to set a resource limit, for instance).
  RunningTool(const std::string& tool, const std::vector<std::string>& args,
              const std::string& directory, const std::function<void()>& inChild = {}) {
    char outName[] = "/tmp/quorvane-running-out-XXXXXX";
    char errName[] = "/tmp/quorvane-running-err-XXXXXX";
    // Close-on-exec, so that only this child (through its dup2 copies) writes to them.
    outFd_ = ::mkostemp(outName, O_CLOEXEC);
    errFd_ = ::mkostemp(errName, O_CLOEXEC);
    if (outFd_ < 0 || errFd_ < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(outName);
    ::unlink(errName);
    // Everything the child needs is made before fork: the child only calls what is safe there.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(outFd_, STDOUT_FILENO);
      ::dup2(errFd_, STDERR_FILENO);
      const int devNull = ::open("/dev/null", O_RDONLY);
      ::dup2(devNull, STDIN_FILENO);
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      if (inChild) inChild();
      ::execv(tool.c_str(), argv.data());
      ::_exit(127);
    }
  }
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;
  ~RunningTool() {
    if (pid_ > 0) Kill();
    ::close(outFd_);
    ::close(errFd_);
  }

  pid_t pid() const { return pid_; }

  // Kills the child with SIGKILL (if it still runs) and reaps it. True when the kill came while
  // it was running, false when it had already ended by itself.
  bool Kill() {
    if (pid_ <= 0) return false;
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (!ended) {
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    Collect(status);
    return !ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // True while the child runs; once it has ended, its result is collected.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Collect(status);
    return false;
  }

  // Waits for the child to end by itself.
  ToolResult Wait() {
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      Collect(status);
    }
    return result_;
  }

  const ToolResult& result() const { return result_; }

 private:
  void Collect(int status) {
    pid_ = -1;
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result_.out = Slurp(outFd_);
    result_.err = Slurp(errFd_);
  }
  static std::string Slurp(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char block[4096];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
    return text;
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  ToolResult result_;
};

}  // namespace quorvane::testing
