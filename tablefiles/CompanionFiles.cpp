#include "tablefiles/CompanionFiles.h"

#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

#include "tablefiles/FileLock.h"
#include "tablefiles/Sqlite.h"
#include "tablefiles/TableHeader.h"

namespace quorvane::tablefiles {

using sqlite::Connection;
using sqlite::Failure;

void RemoveWithJournals(const std::string& path) {
  ::unlink(path.c_str());
  for (Companion companion : kEngineCompanionOrder) {
    ::unlink(CompanionPath(path, companion).c_str());
  }
}

engine::Status SettleTableFiles(const std::string& tablePath, const std::string& indexPath) {
  if (engine::Status s = CheckFilePresent(tablePath, "table file", "not a table file"); !s.ok())
    return s;
  std::vector<std::pair<std::string, std::string>> files = {{tablePath, "table file"}};
  if (Exists(indexPath)) files.emplace_back(indexPath, "index file");

  std::vector<std::shared_ptr<FileLock>> locks;
  for (const auto& [path, role] : files) {
    std::shared_ptr<FileLock> lock;
    if (engine::Status s = FileLock::Exclusive(path, role, &lock); !s.ok()) return s;
    locks.push_back(std::move(lock));
  }
  for (const auto& [path, role] : files) {
    bool journaled = false;
    for (Companion companion : kEngineCompanionOrder) {
      journaled = journaled || Exists(CompanionPath(path, companion));
    }
    if (!journaled) continue;
    // Opening and reading replays or rolls back what a journal holds; closing the last
    // connection checkpoints a log into the file and removes it.
    Connection db;
    int code = db.Open(path, false);
    // As in an open: a file that cannot be written is not read, so no log index is left of it.
    if (code == SQLITE_OK && sqlite3_db_readonly(db.get(), "main") == 1) {
      return engine::Status::Error(
          engine::StatusCode::kIoError,
          "cannot settle " + role + ": " + path + " (it cannot be written)");
    }
    if (code == SQLITE_OK) sqlite3_busy_timeout(db.get(), sqlite::kBusyTimeoutMs);
    if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "SELECT count(*) FROM sqlite_schema");
    if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    if (code != SQLITE_OK) return Failure(db, code, "cannot settle " + role, path);
    code = db.Close();
    if (code != SQLITE_OK) return Failure(db, code, "cannot settle " + role, path);
    for (Companion companion : kEngineCompanionOrder) {
      if (Exists(CompanionPath(path, companion))) {
        return engine::Status::Error(engine::StatusCode::kInUse,
                                     "cannot settle " + role + ": " + path + " (" +
                                         CompanionPath(path, companion) +
                                         " remains; another program may hold it)");
      }
    }
  }
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
