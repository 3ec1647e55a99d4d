// What a directory holds, to show that a tool left it as it was: every entry's name, bytes and
// modification time.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quorvane::testing {

struct FileState {
  std::string bytes;
  int64_t mtimeNs = 0;
  bool operator==(const FileState& other) const {
    return bytes == other.bytes && mtimeNs == other.mtimeNs;
  }
};

using DirectorySnapshot = std::map<std::string, FileState>;

inline DirectorySnapshot Snapshot(const std::string& dir) {
  DirectorySnapshot files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename()] = {
        bytes.str(), int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
  }
  return files;
}

// The names of a snapshot, one per line, for readable failure messages.
inline std::string Names(const DirectorySnapshot& files) {
  std::string names;
  for (const auto& [name, state] : files) names += name + "\n";
  return names;
}

}  // namespace quorvane::testing
