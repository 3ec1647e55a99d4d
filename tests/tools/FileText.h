// The whole content of a file as bytes, "" when it cannot be read, for comparing what a program
// wrote or installed with what it should be.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace quorvane::testing {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quorvane::testing
