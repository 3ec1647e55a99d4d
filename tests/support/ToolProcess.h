// One of our terminal tools (or a program of the system) started as a child process in a given
// directory, with standard input from /dev/null and standard output and error to files that are
// read when it ends: run to its end (RunTool), or left to run on its own while the test does other
// things, and then killed (SIGKILL, as a crash or a power cut of the process would) or waited for
// (RunningTool).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ForkedChild.h"

namespace quorvane::testing {

struct ToolResult {
  int exitCode = -1;  // -1 when a signal ended the program
  std::string out;
  std::string err;

  // The last line of standard error, without its line end.
  std::string LastErrorLine() const;
};

class RunningTool {
 public:
  // Starts tool with args in directory. inChild, when given, runs in the child just before the
  // tool is started (to set a resource limit or an environment variable, for instance).
  // Requires: the tool path exists.
  RunningTool(const std::string& tool, const std::vector<std::string>& args,
              const std::string& directory, const std::function<void()>& inChild = {});
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;
  ~RunningTool();  // kills a tool that still runs

  pid_t pid() const { return child_.pid(); }

  // Kills the child with SIGKILL (if it still runs) and reaps it. True when the kill came while
  // it was running, false when it had already ended by itself.
  bool Kill();

  // True while the child runs; once it has ended, its result is collected.
  bool Running();

  // Waits for the child to end by itself.
  ToolResult Wait();

  const ToolResult& result() const { return result_; }

 private:
  struct Outputs {
    Outputs();
    ~Outputs() { Close(); }
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;
    void Close();
    int out = -1;
    int err = -1;
  };
  void Collect();

  Outputs files_;  // made before the child, closed after it has gone
  ForkedChild child_;
  bool collected_ = false;
  ToolResult result_;
};

// Runs the tool to its end. env holds extra "NAME=value" settings for the child.
// Requires: the tool path exists.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                   const std::string& directory, const std::vector<std::string>& env = {});

}  // namespace quorvane::testing
