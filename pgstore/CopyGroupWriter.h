// Appended records on their way to the server: rows of COPY text wait in memory and are written
// in groups, each group one COPY in a transaction of its own, so that a group is stored whole or
// not at all and a killed process leaves the groups before it. The writer thread writes a group
// once its first row is kGroupAge old (the promise is 100 ms from Add to commit) or as soon as it
// has grown to kMaxGroupBytes; Flush writes what waits at once. While the writer thread sends one
// group the next one fills, so that the server is kept busy while the records are made; an Add
// that finds the filling group full waits until the writer thread has taken it, so that memory
// stays at two groups however fast records come. Groups are written in the order they were
// filled: taking a group and writing it happen under the connection's mutex, which the table's
// readers take too.
//
// Each group is one transaction: BEGIN, the COPY, a check that the server stored as many rows as
// were sent (a trigger or rule could drop some without an error), COMMIT. A group that could not
// be written is stored not at all and stays, ahead of the rows added after it; Add then refuses
// with that failure, and the writer thread leaves it, until a Flush writes it. A group whose
// COMMIT got no answer (the connection was lost) may or may not be stored: it is counted apart
// and never written again, and every later write fails. So the writer knows at any time how many
// rows are committed, how many wait and how many are of unknown fate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "engine/Mutex.h"
#include "engine/ThreadAnnotations.h"
#include "pgstore/PgConnection.h"

namespace quorvane::pgstore {

class CopyGroupWriter {
 public:
  static constexpr auto kGroupAge = std::chrono::milliseconds(50);
  // When records come faster than the server stores them, a record waits for the writing of the
  // group before its own and then of its own: two groups of at most this size, each of which a
  // server on a busy machine stores in 20 to 40 ms.
  static constexpr size_t kMaxGroupBytes = size_t{512} << 10;

  // copySql is the "COPY table (columns) FROM STDIN" of the rows; `what` opens error texts
  // ("cannot append to table customer"). The connection is used by whoever holds
  // connectionMutex, the table's, which its readers take too.
  // Requires: db and connectionMutex outlive the writer.
  CopyGroupWriter(PgConnection* db, engine::Mutex* connectionMutex, std::string copySql,
                  std::string what);
  CopyGroupWriter(const CopyGroupWriter&) = delete;
  CopyGroupWriter& operator=(const CopyGroupWriter&) = delete;
  ~CopyGroupWriter();  // stops the thread; rows not flushed are dropped

  // Adds one row (its COPY text, newline included).
  Status Add(std::string_view row) EXCLUDES(mutex_);

  // Writes every row added so far, the failed group first; Ok once all are committed.
  Status Flush() EXCLUDES(mutex_, connectionMutex_);

  // From now on every group records its record numbers as a range of the history entry
  // (PgHistory.h) in its own transaction, under the table's group lock; 0 ends that. Writes
  // what waits first. table: the name the lock is keyed by; quoted: the table as SQL text
  // (PgConnection::Qualified).
  Status RecordRangesOf(int64_t entry, const std::string& table, const std::string& quoted)
      EXCLUDES(mutex_, connectionMutex_);

  // Rows added and not yet committed (of unknown fate aside).
  size_t waiting() const EXCLUDES(mutex_);
  // The rows committed so far and those whose commit got no answer; the failure of the last
  // group written, Ok when it was stored.
  Status Tally(int64_t* committed, int64_t* unknown) const EXCLUDES(mutex_);

 private:
  void ThreadLoop() EXCLUDES(mutex_, connectionMutex_);
  // Takes what waits and writes it as one group.
  Status WriteWaiting() REQUIRES(connectionMutex_) EXCLUDES(mutex_);
  // The history entry whose ranges the groups record (0: none), and the table's names.
  struct History {
    int64_t entry = 0;
    std::string table;
    std::string quoted;
  };
  // Writes count rows in one transaction (with their range in the history entry's, where there
  // is one); *unknown is set when its commit got no answer.
  Status WriteGroup(const std::string& rows, size_t count, const History& history, bool* unknown)
      REQUIRES(connectionMutex_);

  engine::Mutex* const connectionMutex_;
  PgConnection* const db_ PT_GUARDED_BY(connectionMutex_);
  const std::string copySql_;
  const std::string what_;

  mutable engine::Mutex mutex_;
  engine::CondVar wake_;   // for the writer thread: a group to write, or the end
  engine::CondVar taken_;  // for a waiting Add: the full group was taken (or failed)
  std::string waiting_ GUARDED_BY(mutex_);
  size_t waitingRows_ GUARDED_BY(mutex_) = 0;
  std::chrono::steady_clock::time_point groupStart_ GUARDED_BY(mutex_);
  // The failure of the last group written, until one is written.
  Status failure_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  History history_ GUARDED_BY(mutex_);
  size_t committed_ GUARDED_BY(mutex_) = 0;
  size_t unknown_ GUARDED_BY(mutex_) = 0;
  bool lost_ GUARDED_BY(mutex_) = false;  // a commit got no answer: nothing more is written

  std::thread thread_;
};

}  // namespace quorvane::pgstore
