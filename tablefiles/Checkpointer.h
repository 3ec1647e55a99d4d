// The checkpointer of an open table: a thread with connections of its own to the table file and
// the index file, which copies a file's write-ahead log back into the file and has the log start
// again from its beginning once it has grown to a bound, so that the log does not grow with what
// is appended (a log is reused from its start, not made longer, once all of it is copied back and
// no reader needs it). The bound is a share of the file's own size (kLogShare), at least
// kMinLogBytes, so that the disk an import takes stays within a fifth of the set's size.
//
// How a log is bounded without holding up appending for long: first passive checkpoints, which
// copy what is committed while the writer goes on, each what the writer added during the one
// before, until one has had little to copy (kRestartBytes or a kRestartShare-th of the bound);
// then one restarting checkpoint, which copies that
// rest and waits until no reader needs the log. It needs the write lock for that, which it gets
// between the writer's groups (tried every millisecond, for at most kRestartWaitMs), and the next
// transaction starts the log again. Where the bound is small (kWaitWholeBytes), the groups
// written while a checkpoint runs would add more than the bound itself: there the checkpoint is
// asked for from half the bound on, while the writer goes on, and the commit that reaches the
// bound waits in the commit hook, holding no lock, for the rest of it (at most kRestartWaitMs):
// a wait of a few milliseconds, within the record writer's promise of a commit within 100 ms
// (RecordWriter.h). The writing connections do no checkpoint and no sync of their own
// (FilePair.h).
//
// Guarantees:
//  - A checkpoint never waits for long: a passive one not at all, the restarting one at most
//    kRestartWaitMs for the writer's transaction and for other programs' readers; one that cannot
//    finish leaves the log longer for a while (the records are safe in it), and the next commit
//    asks again.
//  - A checkpointer that cannot run (its thread stops) leaves the log to grow until the table is
//    closed, which copies it back. No exception leaves it or its thread (ExceptionStatus.h).
//
// Threads: Open, Start, Stop and Close are called by the one thread that uses the table; Request
// by any (the commit hooks of the pair's connections call it from whoever commits).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/Mutex.h"
#include "engine/Status.h"
#include "engine/ThreadAnnotations.h"
#include "tablefiles/FilePair.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

class Checkpointer {
 public:
  // The file numbers of Request.
  static constexpr int kTableFile = 0;
  static constexpr int kIndexFile = 1;
  // A log is copied back and started again once it holds this share of its file's size in
  // pages (1/kLogShare), and at least kMinLogBytes: each checkpoint syncs the file, so that fewer
  // and larger ones cost less, and the disk taken beside the file stays a small share of it.
  static constexpr int64_t kLogShare = 16;
  static constexpr int64_t kMinLogBytes = int64_t{2} << 20;
  // The restarting checkpoint is made once a passive one has copied at most this, or a
  // kRestartShare-th of the bound (what the writer committed while it ran), and after at most
  // kPassiveRounds passive ones.
  static constexpr int64_t kRestartBytes = int64_t{256} << 10;
  static constexpr int64_t kRestartShare = 32;
  static constexpr int kPassiveRounds = 8;
  // How long the restarting checkpoint waits for the writer's transaction and for readers, and
  // a commit for the restarting checkpoint: with a group's age (40 ms) and its write (25 ms,
  // RecordWriter.h) within the promise of a commit within 100 ms.
  static constexpr int kRestartWaitMs = 20;
  // A log bound of at most this size is copied back from half of it on, and what is left of the
  // copy when the log reaches the bound is waited for by the commit that reached it (about 2 ms
  // each, 6 to 8 times in an import of 100,000 lines): the groups written meanwhile would
  // otherwise add more than the bound itself, at the sizes where a bound's share of the file is
  // small.
  static constexpr int64_t kWaitWholeBytes = int64_t{4} << 20;

  // Requires: files outlives the checkpointer.
  explicit Checkpointer(FilePair* files) : files_(*files) {}
  ~Checkpointer() { Stop(); }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Opens the checkpointer's own connections to both files, reads the files' page sizes and
  // hooks the commits of the pair's connections, so that a log that has grown asks for its
  // checkpoint. Requires: both connections of the pair open and set up.
  engine::Status Open();
  // Starts the thread; throws std::system_error when no thread can be had.
  void Start();
  // Asks for the log of the table file (kTableFile) or index file (kIndexFile) to be copied back
  // and started again (the commit hooks ask once a log has reached its bound).
  void Request(int file) EXCLUDES(mutex_);
  // Copies the table file's log back whole and empties it (its file cut to nothing), in the
  // caller's thread, once any checkpoint of it is done, so that the merge at Close runs beside
  // no log. Requires: no writer appends (the record writer is stopped).
  void EmptyTableLog() EXCLUDES(mutex_);
  // Closes the checkpointer's connection to the index file, once any checkpoint of it is done;
  // from then on the index file's log is left to the table's own connection, so that the merge
  // may write the index file through a rollback journal (KeyIndex::MergeAll), which it may only
  // while no other connection has the file open.
  void CloseIndexFile() EXCLUDES(mutex_);
  // Stops the thread, where one runs.
  void Stop() EXCLUDES(mutex_);
  // Closes the checkpointer's connections; the first failure. Requires: Stop done.
  engine::Status Close();

 private:
  static int OnWalCommit(void* self, sqlite3* db, const char* schema, int pages);
  // Waits, at most kRestartWaitMs, until the file's checkpoint asked for is done (a small
  // log's commit that reached the bound).
  void WaitForCheckpoint(int file) EXCLUDES(mutex_);
  void CheckpointLoop() noexcept;
  void CheckpointUntilStopped() EXCLUDES(mutex_);
  // Copies the file's log back and starts it again (see the top of this file), then sets the
  // file's bound from its size.
  void Bound(int file);
  void SetBound(int file);
  // Waits for any checkpoint of the file and keeps the thread from it until Release.
  void Hold(int file) EXCLUDES(mutex_);

  FilePair& files_;
  sqlite::Connection db_;   // the table file
  sqlite::Connection idx_;  // the index file
  // The paths and page sizes of both files: set by Open before the hooks are, and only read after.
  std::string path_[2];
  int64_t pageSize_[2] = {4096, 4096};
  // The bound of each file's log in pages: set by Open, then by the checkpointer's thread after
  // each checkpoint, and read by the commit hooks.
  std::atomic<int> bound_[2] = {1, 1};

  engine::Mutex mutex_;
  engine::CondVar wake_;
  engine::CondVar idle_;                             // a checkpoint is done
  bool due_[2] GUARDED_BY(mutex_) = {false, false};  // table file, index file
  int checkpointing_ GUARDED_BY(mutex_) = -1;        // the file being checkpointed, or -1
  // The file is the caller's (EmptyTableLog, CloseIndexFile): the thread leaves it alone.
  bool held_[2] GUARDED_BY(mutex_) = {false, false};
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace quorvane::tablefiles
