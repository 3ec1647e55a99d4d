// The checkpointer of an open table: a thread with connections of its own to the table file and
// the index file, which copies a file's write-ahead log back into the file once the log has
// grown by kCheckpointBytes, so that the syncs of a checkpoint do not hold up appending (the
// writing connections do none, FilePair.h).
//
// Guarantees:
//  - A checkpoint is passive: it copies what no reader still needs and never waits for a writer.
//    One that cannot finish leaves the log longer for a while; the records are safe in it.
//  - A checkpointer that cannot run (its thread stops) leaves the log to grow until the table is
//    closed, which copies it back. No exception leaves it or its thread (ExceptionStatus.h).
//
// Threads: Open, Start, Stop and Close are called by the one thread that uses the table; Request
// by any (the commit hooks of the pair's connections call it from whoever commits).
#pragma once

#include <cstdint>
#include <thread>

#include "tablefiles/FilePair.h"
#include "engine/Mutex.h"
#include "tablefiles/Sqlite.h"
#include "engine/Status.h"
#include "engine/ThreadAnnotations.h"

namespace quorvane::storage {

class Checkpointer {
 public:
  // The file numbers of Request.
  static constexpr int kTableFile = 0;
  static constexpr int kIndexFile = 1;
  // A log is copied back once it holds this many bytes of pages: each checkpoint syncs the file,
  // so fewer and larger ones cost less than one every few commits.
  static constexpr int64_t kCheckpointBytes = int64_t{80} << 20;

  // Requires: files outlives the checkpointer.
  explicit Checkpointer(FilePair* files) : files_(*files) {}
  ~Checkpointer() { Stop(); }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Opens the checkpointer's own connections to both files, reads the files' page sizes and
  // hooks the commits of the pair's connections, so that a log that has grown asks for its
  // checkpoint. Requires: both connections of the pair open and set up.
  Status Open();
  // Starts the thread; throws std::system_error when no thread can be had.
  void Start();
  // Asks for the log of the table file (kTableFile) or index file (kIndexFile) to be copied back.
  // Close asks for the table file's while it merges the keys, so that closing finds little left
  // to copy.
  void Request(int file) EXCLUDES(mutex_);
  // Stops the thread, where one runs.
  void Stop() EXCLUDES(mutex_);
  // Closes the checkpointer's connections; the first failure. Requires: Stop done.
  Status Close();

 private:
  static int OnWalCommit(void* self, sqlite3* db, const char* schema, int pages);
  void CheckpointLoop() noexcept;
  void CheckpointUntilStopped() EXCLUDES(mutex_);

  FilePair& files_;
  sqlite::Connection db_;   // the table file
  sqlite::Connection idx_;  // the index file
  // kCheckpointBytes in pages of each file: set by Open before the hooks are, and only read after.
  int pages_[2] = {1, 1};

  Mutex mutex_;
  CondVar wake_;
  bool due_[2] GUARDED_BY(mutex_) = {false, false};  // table file, index file
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace quorvane::storage
