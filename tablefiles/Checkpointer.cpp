#include "tablefiles/Checkpointer.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace quorvane::tablefiles {

using sqlite::Connection;
using sqlite::Failure;

engine::Status Checkpointer::Open() {
  for (Connection* connection : {&db_, &idx_}) {
    const std::string& file = connection == &db_ ? files_.path() : files_.indexPath();
    int code = connection->Open(file, false);
    if (code != SQLITE_OK) return Failure(*connection, code, "cannot open", file);
    // Only the restarting checkpoint waits for a lock, and not for long (the writer waits
    // meanwhile).
    sqlite::BusyWaitFine(connection->get(), kRestartWaitMs);
    code = sqlite::ExecWaiting(connection->get(), kConnectionSetUp);
    if (code != SQLITE_OK) return Failure(*connection, code, "cannot set up", file);
  }
  for (int file = 0; file < 2; ++file) {
    std::optional<int64_t> pageSize;
    const int code = sqlite::RunInts(file == kTableFile ? files_.db().get() : files_.idx().get(),
                                     "PRAGMA page_size", {}, &pageSize);
    if (code != SQLITE_OK) return files_.TableFailure(code, "cannot set up table file");
    pageSize_[file] = std::max<int64_t>(pageSize.value_or(4096), 512);
    path_[file] = file == kTableFile ? files_.path() : files_.indexPath();
    SetBound(file);
  }
  sqlite3_wal_hook(files_.db().get(), OnWalCommit, this);
  sqlite3_wal_hook(files_.idx().get(), OnWalCommit, this);
  return engine::Status::Ok();
}

void Checkpointer::Start() {
  thread_ = std::thread([this] { CheckpointLoop(); });
}

int Checkpointer::OnWalCommit(void* self, sqlite3* db, const char*, int pages) {
  auto* checkpointer = static_cast<Checkpointer*>(self);
  const int file = db == checkpointer->files_.db().get() ? kTableFile : kIndexFile;
  const int bound = checkpointer->bound_[file].load(std::memory_order_relaxed);
  const bool small = bound * checkpointer->pageSize_[file] <= kWaitWholeBytes;
  const bool due = pages >= bound;
  // A small log is copied back from half its bound on, while the writer goes on, so that the
  // copy is mostly done before the log reaches its bound, where the writer waits for the rest.
  if (due || (small && pages >= bound / 2)) checkpointer->Request(file);
  if (!(due && small)) return SQLITE_OK;
  // Only the locking could throw here, and then the commit goes on without waiting.
  try {
    checkpointer->WaitForCheckpoint(file);
  } catch (const std::system_error&) {
  }
  return SQLITE_OK;
}

void Checkpointer::WaitForCheckpoint(int file) {
  engine::MutexLock lock(&mutex_);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kRestartWaitMs);
  while ((due_[file] || checkpointing_ == file) &&
         std::chrono::steady_clock::now() < deadline) {
    idle_.WaitUntil(&mutex_, deadline);
  }
}

void Checkpointer::Request(int file) {
  {
    engine::MutexLock lock(&mutex_);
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
  engine::MutexLock lock(&mutex_);
  while (!stopping_) {
    if (!due_[kTableFile] && !due_[kIndexFile]) {
      wake_.Wait(&mutex_);
      continue;
    }
    for (int file = 0; file < 2; ++file) {
      if (!due_[file]) continue;
      due_[file] = false;
      if (held_[file]) continue;
      checkpointing_ = file;
      mutex_.Unlock();
      Bound(file);
      mutex_.Lock();
      checkpointing_ = -1;
      idle_.SignalAll();
    }
  }
}

void Checkpointer::SetBound(int file) {
  struct stat st;
  const int64_t size = ::stat(path_[file].c_str(), &st) == 0 ? st.st_size : 0;
  const int64_t bytes = std::max(kMinLogBytes, size / kLogShare);
  bound_[file].store(static_cast<int>(std::min<int64_t>(bytes / pageSize_[file], INT32_MAX)),
                     std::memory_order_relaxed);
}

void Checkpointer::Bound(int file) {
  sqlite3* db = (file == kTableFile ? db_ : idx_).get();
  const int64_t bound = bound_[file].load(std::memory_order_relaxed);
  const int64_t rest = std::max(kRestartBytes / pageSize_[file], bound / kRestartShare);
  // Passive checkpoints copy what no reader still needs and never wait for a writer. Each copies
  // (and syncs) what the writer committed during the one before, so they grow shorter, until one
  // has copied at most `rest`. When one cannot finish (another program checkpoints, or reads an
  // old snapshot) the log is only longer for a while: the records are safe in it, and the next
  // commit asks again.
  int log = 0;
  int copied = 0;
  int copiedBefore = 0;
  for (int round = 0; round < kPassiveRounds; ++round) {
    if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied) !=
        SQLITE_OK) {
      break;
    }
    if (round > 0 && copied - copiedBefore <= rest) break;
    copiedBefore = copied;
  }
  sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  SetBound(file);
}

void Checkpointer::Hold(int file) {
  engine::MutexLock lock(&mutex_);
  held_[file] = true;
  while (checkpointing_ == file) idle_.Wait(&mutex_);
}

void Checkpointer::EmptyTableLog() {
  Hold(kTableFile);
  // What fails here (another program reads an old snapshot) leaves the log to the close, which
  // copies it back all the same.
  sqlite3_wal_checkpoint_v2(db_.get(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Checkpointer::CloseIndexFile() {
  Hold(kIndexFile);
  // A close that fails keeps the connection, which Close then tries again and reports.
  idx_.Close();
}

void Checkpointer::Stop() {
  if (!thread_.joinable()) return;
  {
    engine::MutexLock lock(&mutex_);
    stopping_ = true;
  }
  wake_.SignalAll();
  thread_.join();
}

engine::Status Checkpointer::Close() {
  engine::Status result;
  for (Connection* connection : {&db_, &idx_}) {
    const int code = connection->Close();
    if (code != SQLITE_OK && result.ok()) {
      result = Failure(*connection, code, "cannot close",
                       connection == &db_ ? files_.path() : files_.indexPath());
    }
  }
  return result;
}

}  // namespace quorvane::tablefiles
