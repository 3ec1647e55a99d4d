// Keeps SQLite programs other than ours (the sqlite3 shell, any tool that opens a table file and
// takes no flock) away from a file while its name is being changed: holds the write locks that
// SQLite itself uses on a database file (its pending, reserved and shared bytes) as open file
// description locks, so that such a program waits or gets "database is locked" instead of
// writing a journal or log that would stay behind the file. The locks are taken only when no
// SQLite connection has the file open, and they go when the object goes.
//
// These locks conflict with SQLite connections of this process too: no connection of ours may be
// opened on the file while it is held.
#pragma once

#include <memory>
#include <string>

#include "engine/Status.h"

namespace quorvane::tablefiles {

class SqliteLockout {
 public:
  // Waits up to a second or two for a SQLite program that has the file open, then fails with
  // kInUse. A file this program may not write is left unlocked (SQLite programs cannot write it
  // either). Requires: lockout != nullptr.
  static engine::Status Take(const std::string& path, std::unique_ptr<SqliteLockout>* lockout);
  // The same on a descriptor of the file, which the lockout then owns.
  static engine::Status TakeOn(int fd, const std::string& path,
                               std::unique_ptr<SqliteLockout>* lockout);

  ~SqliteLockout();
  SqliteLockout(const SqliteLockout&) = delete;
  SqliteLockout& operator=(const SqliteLockout&) = delete;

 private:
  explicit SqliteLockout(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quorvane::tablefiles
