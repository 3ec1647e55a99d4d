// Runs one of our terminal tools as a child process in a given directory and collects its exit
// status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quorvane::testing {

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;

  // The last line of standard error, without its line end.
  std::string LastErrorLine() const {
    std::string text = err;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
  }
};

// Requires: the tool path exists. env holds extra "NAME=value" settings for the child.
inline ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                          const std::string& directory,
                          const std::vector<std::string>& env = {}) {
  char outName[] = "/tmp/quorvane-tool-out-XXXXXX";
  char errName[] = "/tmp/quorvane-tool-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  const pid_t child = fork();
  if (child == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char block[4096];
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
    close(fd);
    return text;
  };
  result.out = slurp(outFd);
  result.err = slurp(errFd);
  unlink(outName);
  unlink(errName);
  return result;
}

}  // namespace quorvane::testing
