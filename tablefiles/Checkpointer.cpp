#include "tablefiles/Checkpointer.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace quorvane::storage {

using sqlite::Connection;
using sqlite::Failure;

Status Checkpointer::Open() {
  for (Connection* connection : {&db_, &idx_}) {
    const std::string& file = connection == &db_ ? files_.path() : files_.indexPath();
    int code = connection->Open(file, false);
    if (code != SQLITE_OK) return Failure(*connection, code, "cannot open", file);
    sqlite3_busy_timeout(connection->get(), sqlite::kBusyTimeoutMs);
    code = sqlite::Exec(connection->get(), kConnectionSetUp);
    if (code != SQLITE_OK) return Failure(*connection, code, "cannot set up", file);
  }
  for (int file = 0; file < 2; ++file) {
    std::optional<int64_t> pageSize;
    const int code = sqlite::RunInts(file == kTableFile ? files_.db().get() : files_.idx().get(),
                                     "PRAGMA page_size", {}, &pageSize);
    if (code != SQLITE_OK) return files_.TableFailure(code, "cannot set up table file");
    pages_[file] =
        static_cast<int>(kCheckpointBytes / std::max<int64_t>(pageSize.value_or(4096), 512));
  }
  sqlite3_wal_hook(files_.db().get(), OnWalCommit, this);
  sqlite3_wal_hook(files_.idx().get(), OnWalCommit, this);
  return Status::Ok();
}

void Checkpointer::Start() {
  thread_ = std::thread([this] { CheckpointLoop(); });
}

int Checkpointer::OnWalCommit(void* self, sqlite3* db, const char*, int pages) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  const int file = db == checkpointer->files_.db().get() ? kTableFile : kIndexFile;
  if (pages >= checkpointer->pages_[file]) checkpointer->Request(file);
  return SQLITE_OK;
}

void Checkpointer::Request(int file) {
  {
    MutexLock lock(&mutex_);
    due_[file] = true;
  }
  wake_.Signal();
}

void Checkpointer::CheckpointLoop() noexcept {
  // Only the locking could throw here; a checkpointer that stops leaves the log longer until the
  // table is closed, which copies it back.
  try {
    CheckpointUntilStopped();
  } catch (const std::system_error&) {
  }
}

void Checkpointer::CheckpointUntilStopped() {
  MutexLock lock(&mutex_);
  while (!stopping_) {
    if (!due_[kTableFile] && !due_[kIndexFile]) {
      wake_.Wait(&mutex_);
      continue;
    }
    for (int file = 0; file < 2; ++file) {
      if (!due_[file]) continue;
      due_[file] = false;
      Connection& connection = file == kTableFile ? db_ : idx_;
      mutex_.Unlock();
      // A passive checkpoint copies what no reader still needs and never waits for a writer.
      // When it cannot finish (another program checkpoints, or reads an old snapshot) the log
      // is only longer for a while: the records are safe in it, and the next commit asks again.
      sqlite3_wal_checkpoint_v2(connection.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                nullptr);
      mutex_.Lock();
    }
  }
}

void Checkpointer::Stop() {
  if (!thread_.joinable()) return;
  {
    MutexLock lock(&mutex_);
    stopping_ = true;
  }
  wake_.SignalAll();
  thread_.join();
}

Status Checkpointer::Close() {
  Status result;
  for (Connection* connection : {&db_, &idx_}) {
    const int code = connection->Close();
    if (code != SQLITE_OK && result.ok()) {
      result = Failure(*connection, code, "cannot close",
                       connection == &db_ ? files_.path() : files_.indexPath());
    }
  }
  return result;
}

}  // namespace quorvane::storage
