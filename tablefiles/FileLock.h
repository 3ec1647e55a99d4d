// The advisory locks (flock) that tell other programs a table's files are in use. An open table
// holds a shared lock on its table file and its index file; settling a table holds an exclusive
// one for a moment. Within this process there is at most one lock descriptor per file, shared by
// every table open on it: closing any descriptor of a file drops the POSIX locks that SQLite
// holds on it, so no descriptor of a file may be closed while a connection to it is open.
#pragma once

#include <memory>
#include <string>

#include "engine/Status.h"

namespace quorvane::tablefiles {

class FileLock {
 public:
  ~FileLock();  // closes the descriptor, which releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // A shared lock on the file, shared with every other holder in this process. Waits a few
  // seconds for a program that holds the file exclusively, then fails with kInUse. `role` names
  // the file in messages ("table file", "index file").
  // Requires: lock != nullptr.
  static engine::Status Shared(const std::string& path, const std::string& role,
                               std::shared_ptr<FileLock>* lock);

  // An exclusive lock, taken at once or not at all: kInUse when any program, this one included,
  // has the file open as a table.
  // Requires: lock != nullptr.
  static engine::Status Exclusive(const std::string& path, const std::string& role,
                                  std::shared_ptr<FileLock>* lock);

 private:
  struct Key {
    unsigned long device;
    unsigned long inode;
    bool operator<(const Key& other) const {
      return device != other.device ? device < other.device : inode < other.inode;
    }
  };
  FileLock(int fd, Key key, bool exclusive) : fd_(fd), key_(key), exclusive_(exclusive) {}
  struct Registry;
  static Registry& TheRegistry();
  static engine::Status Acquire(const std::string& path, const std::string& role, bool exclusive,
                                std::shared_ptr<FileLock>* lock);
  static engine::Status AcquireLocked(const std::string& path, const std::string& role,
                                      bool exclusive, std::shared_ptr<FileLock>* lock);

  int fd_;
  Key key_;
  bool exclusive_;
};

}  // namespace quorvane::tablefiles
