#include "pgstore/CopyGroupWriter.h"

#include <utility>

#include "pgstore/PgHistory.h"

namespace quorvane::pgstore {

using Clock = std::chrono::steady_clock;
using storage::MutexLock;

CopyGroupWriter::CopyGroupWriter(PgConnection* db, storage::Mutex* connectionMutex,
                                 std::string copySql, std::string what)
    : connectionMutex_(connectionMutex),
      db_(db),
      copySql_(std::move(copySql)),
      what_(std::move(what)),
      thread_([this] { ThreadLoop(); }) {}

CopyGroupWriter::~CopyGroupWriter() {
  {
    MutexLock lock(&mutex_);
    stopping_ = true;
  }
  wake_.SignalAll();
  taken_.SignalAll();
  thread_.join();
}

Status CopyGroupWriter::Add(std::string_view row) {
  MutexLock lock(&mutex_);
  if (!failure_.ok()) return failure_;
  if (waiting_.empty()) {
    groupStart_ = Clock::now();
    wake_.Signal();
  }
  waiting_.append(row);
  ++waitingRows_;
  if (waiting_.size() < kMaxGroupBytes) return Status::Ok();
  wake_.Signal();  // a full group is written without waiting for its age
  // The record is taken; a failure to write its group shows at the next Add or Flush.
  while (!(waiting_.size() < kMaxGroupBytes || !failure_.ok() || stopping_)) taken_.Wait(&mutex_);
  return Status::Ok();
}

Status CopyGroupWriter::Flush() {
  MutexLock connection(connectionMutex_);
  return WriteWaiting();
}

size_t CopyGroupWriter::waiting() const {
  MutexLock lock(&mutex_);
  return waitingRows_;
}

void CopyGroupWriter::ThreadLoop() {
  for (;;) {
    {
      MutexLock lock(&mutex_);
      if (stopping_) return;
      if (waiting_.empty() || !failure_.ok()) {
        wake_.Wait(&mutex_);
        continue;
      }
      const Clock::time_point due = groupStart_ + kGroupAge;
      if (waiting_.size() < kMaxGroupBytes && Clock::now() < due) {
        wake_.WaitUntil(&mutex_, due);
        continue;
      }
    }
    MutexLock connection(connectionMutex_);
    WriteWaiting();
  }
}

Status CopyGroupWriter::RecordRangesOf(int64_t entry, const std::string& table,
                                       const std::string& quoted) {
  MutexLock connection(connectionMutex_);
  if (Status s = WriteWaiting(); !s.ok()) return s;
  MutexLock lock(&mutex_);
  history_ = {entry, table, quoted};
  return Status::Ok();
}

Status CopyGroupWriter::WriteWaiting() {
  std::string group;
  size_t rows = 0;
  History history;
  {
    MutexLock lock(&mutex_);
    if (waiting_.empty()) return failure_;
    group.swap(waiting_);
    std::swap(rows, waitingRows_);
    history = history_;
  }
  taken_.SignalAll();
  const Status written = WriteGroup(group, rows, history);
  MutexLock lock(&mutex_);
  if (written.ok()) {
    failure_ = Status::Ok();
  } else {
    // Back ahead of anything added meanwhile, to be written first by the next Flush.
    failure_ = Status::Error(written.code(), written.text() + "; " + std::to_string(rows) +
                                                 " appended records wait to be stored");
    waiting_.insert(0, group);
    waitingRows_ += rows;
    taken_.SignalAll();
  }
  return failure_;
}

Status CopyGroupWriter::WriteGroup(const std::string& rows, size_t count,
                                   const History& history) {
  if (history.entry == 0) return CopyRows(rows);
  // The group, its lock and its range in one transaction.
  return db_->Transaction(
      [&]() -> Status {
        if (Status s = db_->Run(kGroupLockSql, {history.table}, what_); !s.ok()) return s;
        if (Status s = CopyRows(rows); !s.ok()) return s;
        return db_->Run(kGroupRangeSql,
                        {std::to_string(history.entry), history.quoted, std::to_string(count)},
                        what_);
      },
      what_);
}

Status CopyGroupWriter::CopyRows(const std::string& rows) {
  PGconn* conn = db_->get();
  PgResult started(PQexec(conn, copySql_.c_str()));
  if (started.get() == nullptr || PQresultStatus(started.get()) != PGRES_COPY_IN) {
    return db_->FailureOf(started, what_);
  }
  // A refused put leaves the copy to be ended with the reason, so that the server drops it.
  const bool put = PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) == 1;
  if (PQputCopyEnd(conn, put ? nullptr : "the rows could not be sent") != 1) {
    return db_->Failure(StatusCode::kIoError, what_);
  }
  Status result;
  while (PGresult* raw = PQgetResult(conn)) {
    PgResult ended(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK && result.ok()) {
      result = db_->FailureOf(ended, what_);
    }
  }
  if (!put && result.ok()) result = db_->Failure(StatusCode::kIoError, what_);
  return result;
}

}  // namespace quorvane::pgstore
