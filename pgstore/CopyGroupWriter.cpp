#include "pgstore/CopyGroupWriter.h"

#include <utility>

#include "pgstore/PgHistory.h"

namespace quorvane::pgstore {

using Clock = std::chrono::steady_clock;
using engine::MutexLock;

CopyGroupWriter::CopyGroupWriter(PgConnection* db, engine::Mutex* connectionMutex,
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
    if (waiting_.empty() || lost_) return failure_;
    group.swap(waiting_);
    std::swap(rows, waitingRows_);
    history = history_;
  }
  taken_.SignalAll();
  bool unknown = false;
  const Status written = WriteGroup(group, rows, history, &unknown);
  MutexLock lock(&mutex_);
  if (written.ok()) {
    failure_ = Status::Ok();
    committed_ += rows;
  } else if (unknown) {
    // The server may have stored the group or not; writing it again could store it twice, and
    // the connection is gone anyway: every later write fails with this.
    lost_ = true;
    unknown_ += rows;
    failure_ = Status::Error(written.code(), written.text() + "; whether the last " +
                                                 std::to_string(rows) +
                                                 " records sent were stored is unknown");
    taken_.SignalAll();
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

Status CopyGroupWriter::WriteGroup(const std::string& rows, size_t count, const History& history,
                                   bool* unknown) {
  PGconn* conn = db_->get();
  // Nothing of a group that fails before its commit stays: the transaction is rolled back (or
  // ends with the session).
  const auto abandon = [&](const Status& failure) {
    if (PQstatus(conn) == CONNECTION_OK) PQclear(PQexec(conn, "ROLLBACK"));
    return failure;
  };
  if (Status s = db_->Execute("BEGIN", what_); !s.ok()) return abandon(s);
  // An import's groups of one table follow each other under its lock, so that the numbers of a
  // group do too.
  if (history.entry != 0) {
    if (Status s = db_->Run(GroupLockSql(), {history.table}, what_); !s.ok()) return abandon(s);
  }
  PgResult started(PQexec(conn, copySql_.c_str()));
  if (started.get() == nullptr || PQresultStatus(started.get()) != PGRES_COPY_IN) {
    return abandon(db_->FailureOf(started, what_));
  }
  // A refused put leaves the copy to be ended with the reason, so that the server drops it.
  const bool put = PQputCopyData(conn, rows.data(), static_cast<int>(rows.size())) == 1;
  if (PQputCopyEnd(conn, put ? nullptr : "the rows could not be sent") != 1) {
    return abandon(db_->Failure(StatusCode::kIoError, what_));
  }
  Status result;
  std::string stored;
  while (PGresult* raw = PQgetResult(conn)) {
    PgResult ended(raw);
    if (PQresultStatus(raw) != PGRES_COMMAND_OK) {
      if (result.ok()) result = db_->FailureOf(ended, what_);
    } else {
      stored = PQcmdTuples(raw);
    }
  }
  if (!put && result.ok()) result = db_->Failure(StatusCode::kIoError, what_);
  if (!result.ok()) return abandon(result);
  // What the server stored, as it says, against what was sent: a trigger or rule of the server
  // can drop or add rows without an error.
  if (stored != std::to_string(count)) {
    return abandon(Status::Error(StatusCode::kIoError,
                                 what_ + " (" + db_->server() + "): the server stored " +
                                     (stored.empty() ? std::string("an unknown number") : stored) +
                                     " of the " + std::to_string(count) +
                                     " records sent, which were therefore taken back"));
  }
  if (history.entry != 0) {
    if (Status s = db_->Run(GroupRangeSql(*db_, history.quoted),
                            {std::to_string(history.entry), std::to_string(count)}, what_);
        !s.ok()) {
      return abandon(s);
    }
  }
  PgResult commit(PQexec(conn, "COMMIT"));
  if (commit.get() != nullptr && PQresultStatus(commit.get()) == PGRES_COMMAND_OK &&
      std::string_view(PQcmdStatus(commit.get())) == "COMMIT") {
    return Status::Ok();
  }
  // An answer of the server (a constraint checked at commit) means nothing was stored; no answer
  // leaves it unknown.
  *unknown = commit.get() == nullptr ||
             PQresultErrorField(commit.get(), PG_DIAG_SQLSTATE) == nullptr ||
             PQstatus(conn) != CONNECTION_OK;
  return abandon(db_->FailureOf(commit, what_));
}

Status CopyGroupWriter::Tally(int64_t* committed, int64_t* unknown) const {
  MutexLock lock(&mutex_);
  *committed = static_cast<int64_t>(committed_);
  *unknown = static_cast<int64_t>(unknown_);
  return failure_;
}

}  // namespace quorvane::pgstore
