#include "pgstore/CopyGroupWriter.h"

#include <utility>

namespace quorvane::pgstore {

using Clock = std::chrono::steady_clock;

CopyGroupWriter::CopyGroupWriter(PgConnection* db, std::mutex* connectionMutex, std::string copySql,
                                 std::string what)
    : db_(db),
      connectionMutex_(connectionMutex),
      copySql_(std::move(copySql)),
      what_(std::move(what)),
      thread_([this] { ThreadLoop(); }) {}

CopyGroupWriter::~CopyGroupWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  taken_.notify_all();
  thread_.join();
}

Status CopyGroupWriter::Add(std::string_view row) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!failure_.ok()) return failure_;
  if (waiting_.empty()) {
    groupStart_ = Clock::now();
    wake_.notify_one();
  }
  waiting_.append(row);
  ++waitingRows_;
  if (waiting_.size() < kMaxGroupBytes) return Status::Ok();
  wake_.notify_one();  // a full group is written without waiting for its age
  // The record is taken; a failure to write its group shows at the next Add or Flush.
  taken_.wait(lock, [this] {
    return waiting_.size() < kMaxGroupBytes || !failure_.ok() || stopping_;
  });
  return Status::Ok();
}

Status CopyGroupWriter::Flush() {
  std::lock_guard<std::mutex> connection(*connectionMutex_);
  return WriteWaiting();
}

size_t CopyGroupWriter::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitingRows_;
}

void CopyGroupWriter::ThreadLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (waiting_.empty() || !failure_.ok()) {
      wake_.wait(lock);
      continue;
    }
    const Clock::time_point due = groupStart_ + kGroupAge;
    if (waiting_.size() < kMaxGroupBytes && Clock::now() < due) {
      wake_.wait_until(lock, due);
      continue;
    }
    lock.unlock();
    {
      std::lock_guard<std::mutex> connection(*connectionMutex_);
      WriteWaiting();
    }
    lock.lock();
  }
}

Status CopyGroupWriter::WriteWaiting() {
  std::string group;
  size_t rows = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) return failure_;
    group.swap(waiting_);
    std::swap(rows, waitingRows_);
  }
  taken_.notify_all();
  const Status written = WriteGroup(group);
  std::lock_guard<std::mutex> lock(mutex_);
  if (written.ok()) {
    failure_ = Status::Ok();
  } else {
    // Back ahead of anything added meanwhile, to be written first by the next Flush.
    failure_ = Status::Error(written.code(), written.text() + "; " + std::to_string(rows) +
                                                 " appended records wait to be stored");
    waiting_.insert(0, group);
    waitingRows_ += rows;
    taken_.notify_all();
  }
  return failure_;
}

Status CopyGroupWriter::WriteGroup(const std::string& rows) {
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
