// Both files are kept in write-ahead-log mode with synchronous NORMAL, each through a connection
// of its own (kConnectionSetUp).
//
// Durability is against the death of the process, not of the machine: a committed transaction is
// in the system's file cache once its log frames are written, which a killed process cannot
// undo; synchronous NORMAL adds syncs at checkpoints so that a power loss may lose the last
// commits but does not damage the file.
#include "tablefiles/FilePair.h"

#include <utility>

#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles {

using sqlite::Connection;

FilePair::FilePair(std::string tablePath)
    : path_(std::move(tablePath)), indexPath_(IndexPathFor(path_)) {}

engine::Status FilePair::Begin(const std::string& what) {
  int code = sqlite::Exec(db_.get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return TableFailure(code, what);
  code = sqlite::Exec(idx_.get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return Rollback(IndexFailure(code, what));
  return engine::Status::Ok();
}

engine::Status FilePair::Rollback(engine::Status failure) {
  for (Connection* connection : {&idx_, &db_}) {
    if (!connection->isOpen() || sqlite3_get_autocommit(connection->get()) != 0) continue;
    const int code = sqlite::Exec(connection->get(), "ROLLBACK");
    if (code != SQLITE_OK) {
      failure = engine::Status::Error(
          failure.ok() ? engine::StatusCode::kIoError : failure.code(),
          failure.text() + "; the rollback failed too (" + connection->ErrorText(code) + ")");
    }
  }
  return failure;
}

engine::Status FilePair::TableFailure(int code, const std::string& what) const {
  return sqlite::Failure(db_, code, what, path_);
}

engine::Status FilePair::IndexFailure(int code, const std::string& what) const {
  return sqlite::Failure(idx_, code, what, indexPath_);
}

}  // namespace quorvane::tablefiles
