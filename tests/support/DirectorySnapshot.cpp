/*
 * Turns a directory's own entries, without going down into folders, into a map ordered by name.
 * Two snapshots can then be compared with ==, and names come out in the same order however the
 * file system lists them.
 */
#include "support/DirectorySnapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/FileBytes.h"

namespace quorvane::testing {

DirectorySnapshot Snapshot(const std::string& dir) {
  DirectorySnapshot files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    FileState& state = files[entry.path().filename()];
    state.folder = entry.is_directory();
    state.bytes = state.folder ? std::string() : FileText(entry.path());
    // One count of nanoseconds: 2 s and 5 ns give 2000000005, so changes within the same second
    // still show.
    state.mtimeNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  }
  return files;
}

std::vector<std::string> NamesOf(const DirectorySnapshot& files) {
  std::vector<std::string> names;
  for (const auto& [name, state] : files) names.push_back(name);
  return names;
}

std::set<std::string> EntryNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

std::string Names(const DirectorySnapshot& files) {
  std::string names;
  for (const auto& [name, state] : files) names += name + "\n";
  return names;
}

DirectorySnapshot WithoutLockFiles(DirectorySnapshot files) {
  std::erase_if(files, [](const auto& entry) {
    const std::string& name = entry.first;
    // The size test keeps an entry named just ".lock"; ".customer.lock" is dropped, while
    // "customer.lock" stays for want of the leading dot.
    return name.front() == '.' && name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
  });
  return files;
}

std::map<std::string, std::string> BytesOf(const DirectorySnapshot& files) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, state] : files) bytes[name] = state.folder ? "<folder>" : state.bytes;
  return bytes;
}

}  // namespace quorvane::testing
