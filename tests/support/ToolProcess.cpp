/*
 * Starts a program in a forked child whose standard output and error go to two temporary files,
 * and turns those files and the exit status into a ToolResult once the child has ended. Kill,
 * Running and Wait all end in the same collecting step, which does its work only once, so they can
 * be called repeatedly and in any order. RunTool is a RunningTool that is waited for at once.
 */
#include "support/ToolProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quorvane::testing {
namespace {

// Everything the child needs is made before the fork: the child only calls what is safe there.
std::vector<char*> ArgvOf(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The child wrote through copies of this descriptor, which share its file offset, so reading has
// to go back to 0 first.
std::string Slurp(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  return text;
}

}  // namespace

std::string ToolResult::LastErrorLine() const {
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

RunningTool::Outputs::Outputs() {
  char outName[] = "/tmp/quorvane-running-out-XXXXXX";
  char errName[] = "/tmp/quorvane-running-err-XXXXXX";
  // Close-on-exec, so that only the child (through its dup2 copies) writes to them.
  out = ::mkostemp(outName, O_CLOEXEC);
  err = ::mkostemp(errName, O_CLOEXEC);
  // Without a name the file lives only as long as its descriptors, so nothing stays in /tmp even
  // when the test process is killed.
  if (out >= 0) ::unlink(outName);
  if (err >= 0) ::unlink(errName);
  if (out < 0 || err < 0) {
    // A constructor that throws gets no destructor call, so the file that did open is closed here.
    Close();
    throw std::runtime_error("mkstemp failed");
  }
}

void RunningTool::Outputs::Close() {
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  out = err = -1;
}

RunningTool::RunningTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::string& directory, const std::function<void()>& inChild)
    : child_([&, argv = ArgvOf(tool, args)] {
        ::dup2(files_.out, STDOUT_FILENO);
        ::dup2(files_.err, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        if (::chdir(directory.c_str()) != 0) return 127;
        if (inChild) inChild();
        ::execv(tool.c_str(), argv.data());
        // Reached only when execv failed, since it does not return otherwise.
        return 127;
      }) {}

RunningTool::~RunningTool() { child_.Kill(); }

bool RunningTool::Kill() {
  const bool killed = child_.Kill();
  Collect();
  return killed;
}

bool RunningTool::Running() {
  if (child_.Running()) return true;
  Collect();
  return false;
}

ToolResult RunningTool::Wait() {
  child_.Wait();
  Collect();
  return result_;
}

void RunningTool::Collect() {
  if (collected_) return;
  collected_ = true;
  result_.exitCode = child_.Wait();
  result_.out = Slurp(files_.out);
  result_.err = Slurp(files_.err);
}

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                   const std::string& directory, const std::vector<std::string>& env) {
  return RunningTool(tool, args, directory,
                     [&env] {
                       // putenv keeps the pointer, not a copy; env outlives the execv that reads
                       // it. Running in the child leaves the test process's environment alone.
                       for (const std::string& setting : env)
                         ::putenv(const_cast<char*>(setting.c_str()));
                     })
      .Wait();
}

}  // namespace quorvane::testing
