/*
 * Works out the names of the files SQLite may keep beside a database, finds the first one present,
 * and probes whether a file is held elsewhere by trying for its exclusive lock.
 */
#include "storage/EngineFileState.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/FileServices.h"
#include "storage/FileLock.h"
#include "storage/TableFile.h"

namespace quorvane::storage {

std::string CompanionPath(const std::string& path, Companion companion) {
  switch (companion) {
    case Companion::kJournal:
      return path + "-journal";
    case Companion::kLog:
      return path + "-wal";
    case Companion::kSharedMemory:
      return path + "-shm";
  }
  // A value with no case above gives the path itself, without a suffix.
  return path;
}

std::string CompanionBeside(const std::string& path) {
  for (Companion companion : kCompanions) {
    std::string beside = CompanionPath(path, companion);
    if (FileExists(beside)) return beside;
  }
  return std::string();
}

// A missing file counts as not held. Only kInUse is tried again; the deadline is looked at after a
// try, so at least one is made.
Status CheckNotHeldOpen(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kMomentaryLockGrace;
  for (;;) {
    std::shared_ptr<FileLock> lock;
    const Status status = FileLock::Exclusive(path, "file", &lock);
    if (status.ok() || status.code() == StatusCode::kNotFound) return Status::Ok();
    if (status.code() != StatusCode::kInUse) return status;
    if (std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(kMomentaryLockPoll);
  }
}

Status SettleTable(const std::string& tablePath) { return TableFile::Settle(tablePath); }

}  // namespace quorvane::storage
