// A file's whole content as bytes, written or read in one call, for arranging the files a test
// works on and comparing what a program wrote with what it should be.
#pragma once

#include <string>

namespace quorvane::testing {

// Writes bytes as the whole file, made or truncated. Throws std::runtime_error when it cannot.
void WriteBytes(const std::string& path, const std::string& bytes);

// The whole file, or "<missing>" when it cannot be opened.
std::string ReadBytes(const std::string& path);

// The whole file, or "" when it cannot be read.
std::string FileText(const std::string& path);

}  // namespace quorvane::testing
