/*
 * Answers questions about a table or index file by looking for companion names beside it, or by
 * trying to take its lock. The two calls that take locks share one retry loop, which repeats the
 * whole attempt while it gives kInUse. The look-ups by name take no lock, so their answer may be
 * outdated once it is used.
 */
#include "tablefiles/EngineFileState.h"

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/FileServices.h"
#include "tablefiles/FileLock.h"
#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles {

std::string CompanionPath(const std::string& path, Companion companion) {
  switch (companion) {
    case Companion::kJournal:
      return path + "-journal";
    case Companion::kLog:
      return path + "-wal";
    case Companion::kSharedMemory:
      return path + "-shm";
  }
  return path;
}

std::string CompanionBeside(const std::string& path) {
  for (Companion companion : kCompanions) {
    std::string beside = CompanionPath(path, companion);
    if (FileExists(beside)) return beside;
  }
  return std::string();
}

bool CompanionsHoldNothing(const std::string& path) {
  for (Companion companion : {Companion::kJournal, Companion::kLog}) {
    struct stat info;
    // lstat looks at a link itself, so a link under a companion's name counts as content even when
    // it points to an empty file.
    if (::lstat(CompanionPath(path, companion).c_str(), &info) == 0 &&
        (!S_ISREG(info.st_mode) || info.st_size != 0)) {
      return false;
    }
  }
  return true;
}

namespace {

// Runs attempt until it gives anything but kInUse, or until kInUse has lasted the grace that the
// file services give another program's momentary test of a file; gives its last status.
template <typename Attempt>
engine::Status WaitingOutMomentaryLocks(Attempt attempt) {
  const auto deadline = std::chrono::steady_clock::now() + kMomentaryLockGrace;
  for (;;) {
    engine::Status status = attempt();
    if (status.code() != engine::StatusCode::kInUse) return status;
    // Tested after the attempt, so at least one is made however short the grace is.
    if (std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(kMomentaryLockPoll);
  }
}

}  // namespace

engine::Status CheckNotHeldOpen(const std::string& path) {
  return WaitingOutMomentaryLocks([&] {
    // Local to the attempt: this reference is dropped before the caller has the answer, so Ok does
    // not keep the file free afterwards.
    std::shared_ptr<FileLock> lock;
    const engine::Status status = FileLock::Exclusive(path, "file", &lock);
    return status.code() == engine::StatusCode::kNotFound ? engine::Status::Ok() : status;
  });
}

engine::Status SettleTable(const std::string& tablePath) {
  return WaitingOutMomentaryLocks([&] { return TableFile::Settle(tablePath); });
}

}  // namespace quorvane::tablefiles
