#include "tablefiles/CompanionFiles.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "tablefiles/FileLock.h"
#include "tablefiles/Sqlite.h"
#include "tablefiles/TableHeader.h"

namespace quorvane::tablefiles {

using sqlite::Connection;
using sqlite::Failure;

namespace {

// True when the rollback journal at `path` is one SQLite leaves where it is: empty, or its first
// byte zero. A program killed after it made the journal and before it wrote the journal's
// header leaves such a file; SQLite never rolls it back and never removes it, since it holds
// nothing to roll back.
bool IsColdJournal(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const int first = std::fgetc(file);
  std::fclose(file);
  return first == EOF || first == 0;
}

// Removes the file's cold rollback journal (IsColdJournal) while the connection holds the file's
// write lock, so that no writer of any program is inside a transaction that the journal could
// belong to. A journal that is not cold, or a lock that cannot be had, is left as it is.
void RemoveColdJournal(Connection& db, const std::string& path) {
  const std::string journal = CompanionPath(path, Companion::kJournal);
  if (!Exists(journal) || !IsColdJournal(journal)) return;
  if (sqlite::Exec(db.get(), "BEGIN IMMEDIATE") != SQLITE_OK) return;
  if (IsColdJournal(journal)) ::unlink(journal.c_str());
  (void)sqlite::Exec(db.get(), "ROLLBACK");
}

}  // namespace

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
    // The read above rolled back a journal that held anything; one a kill left empty stays.
    RemoveColdJournal(db, path);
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
