// The path of a program of the system (man, cmake, desktop-file-validate), found on PATH as a
// shell would, for the tests that run them as processes with RunTool.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace quorvane::testing {

// "" when no executable of that name is on PATH.
inline std::string SystemProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

}  // namespace quorvane::testing
