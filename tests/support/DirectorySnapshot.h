// What a directory holds, to show that a program left it as it was or changed only what it
// should: every entry's name, whether it is a folder, its bytes and its modification time.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvane::testing {

struct FileState {
  bool folder = false;
  std::string bytes;  // a file's; "" for a folder
  int64_t mtimeNs = 0;
  bool operator==(const FileState& other) const = default;
};

// Entry name: its state.
using DirectorySnapshot = std::map<std::string, FileState>;

// Every entry of dir, as it stands (a link's own time, the bytes of what it names).
DirectorySnapshot Snapshot(const std::string& dir);

// The names, in order.
std::vector<std::string> NamesOf(const DirectorySnapshot& files);

// The names of the entries of dir, read without their bytes.
std::set<std::string> EntryNames(const std::string& dir);

// The names, one per line, for readable failure messages.
std::string Names(const DirectorySnapshot& files);

// The table sets' lock files (".NAME.lock"), which stay once made and hold nothing, left out.
DirectorySnapshot WithoutLockFiles(DirectorySnapshot files);

// Entry name: its bytes, "<folder>" for a folder; what is compared where the times may change.
std::map<std::string, std::string> BytesOf(const DirectorySnapshot& files);

}  // namespace quorvane::testing
