// The working directory of the test process for the lifetime of a scope (table file names are
// bare, resolved against the working directory): a given directory, or a fresh temporary one
// that is removed afterwards. The previous working directory is restored when the scope ends.
#pragma once

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace quorvane::testing {

// Makes dir the working directory until the scope ends.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  ~WorkingDirectory();

 private:
  std::filesystem::path previous_;
};

// A fresh temporary directory, made the working directory until the scope ends and then removed.
class TempWorkingDirectory {
 public:
  TempWorkingDirectory() : cwd_(dir_.path()) {}

  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;  // made first, removed last
  WorkingDirectory cwd_;
};

}  // namespace quorvane::testing
