// The lock that keeps the files of one table set (the table, its index and their backups) in one
// piece while replace mode resets them or restore exchanges them: an advisory lock (flock) on a
// lock file beside the tables, ".<base>.lock" for the table "<base>.adt" (the backup
// "<base>.xdt" shares it). The file is made on first use and never removed (removing a lock file
// would let two programs lock two different files of the same name).
//
//  - Every open of a table takes it shared, for as long as the table is open; a reset or restore
//    takes it exclusive, from its first check until its last file is in place. So no table is
//    opened in the middle of a reset or restore, and none of them starts while a table of the set
//    is open in another program.
//  - Both kinds wait up to kWaitSeconds for the other kind held by another program, then fail
//    with kInUse.
//  - Within this process there is one lock descriptor per lock file. A shared lock asked for
//    while this process holds the exclusive one joins it (the program resetting the files then
//    opens the fresh table without letting anyone in between); when the exclusive holder lets go
//    while shared holders remain, the lock becomes shared.
//  - An exclusive lock is refused at once while a table of the set is open in this process.
//  - A shared lock where the lock file cannot be made (a folder this program may not write) is
//    granted without a lock: no program of ours can then move the files of this set either.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "engine/Status.h"

namespace quorvane::tablefiles {

class TableSetLock {
 public:
  static constexpr int kWaitSeconds = 5;

  // The lock file of the set that the table (or backup) file belongs to.
  static std::string PathFor(const std::string& tablePath);

  // Requires: lock != nullptr. On success *lock holds the lock (it may be null for a shared lock
  // that could not be had for want of the lock file, see above).
  static engine::Status Shared(const std::string& tablePath, std::shared_ptr<TableSetLock>* lock);
  static engine::Status Exclusive(const std::string& tablePath,
                                  std::shared_ptr<TableSetLock>* lock);

  ~TableSetLock();
  TableSetLock(const TableSetLock&) = delete;
  TableSetLock& operator=(const TableSetLock&) = delete;

  struct Entry;  // this process's descriptor of one lock file (TableSetLock.cpp)

 private:
  using Key = std::pair<unsigned long, unsigned long>;  // device, inode
  // Requires: the registry's mutex held. True when this process already has a descriptor of the
  // lock file; *status then says whether this lock joined it.
  static bool Join(const Key& key, bool exclusive, const std::string& path,
                   std::shared_ptr<TableSetLock>* lock, engine::Status* status);
  TableSetLock(std::shared_ptr<Entry> entry, bool exclusive)
      : entry_(std::move(entry)), exclusive_(exclusive) {}
  static engine::Status Acquire(const std::string& tablePath, bool exclusive,
                                std::shared_ptr<TableSetLock>* lock);

  std::shared_ptr<Entry> entry_;
  bool exclusive_;
};

}  // namespace quorvane::tablefiles
