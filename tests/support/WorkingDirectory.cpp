/*
 * Saves the process's current directory before switching to another, and goes back to it on
 * destruction.
 */
#include "support/WorkingDirectory.h"

namespace quorvane::testing {

WorkingDirectory::WorkingDirectory(const std::string& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(previous_); }

}  // namespace quorvane::testing
