// The record writer of an open table: appended records wait in memory in groups (RecordGroup.h)
// and a thread of the writer's own commits each group to the table file while Append fills the
// next, so that a record is committed within 100 ms of its Append without a commit per record.
//
// Guarantees:
//  - A record is stored whole or not at all: a group is written in one transaction of the table
//    file, and its keys go to the key index (KeyIndex::AddKeys) once it is committed.
//  - A group is committed when its first record is kGroupAge old, or as soon as it holds as many
//    records as can be written in kFlushBudget (as measured on the group before) or
//    kMaxGroupBytes of values; Commit and WriteRemaining write what is left and wait for it. At
//    most two groups are in memory: the one filling and the one being written. A commit may wait
//    up to Checkpointer::kRestartWaitMs for the checkpoint that starts the table file's log
//    again (Checkpointer.h), within the 100 ms.
//  - A failed write is sticky: every Append and Commit gives it (with how many appended records
//    are not stored yet) until a write of the kept group succeeds; the writer tries it again
//    kGroupAge later, and so does every Commit.
//  - No exception leaves the writer or its thread (ExceptionStatus.h).
//
// Threads: Append, Commit, CommitThen, WriteRemaining and Stop are called by the one thread that
// uses the table. The table file's connection and the writer's statements are used by whoever
// holds the writer's turn (`turn_`, taken and given back under `mutex_` and told by `writing_`),
// or by a thread that holds `mutex_` with no turn taken; the writer thread holds the turn while
// it writes a group, without the mutex, so that Append goes on meanwhile.
// The group filling is handed over whole, not record by record: Append takes the mutex only for
// the first record of a group, when the group is full, or when the writer is taking the group
// (the hand-over below `filling_`); the other records are added without a lock, and without a
// fence where the system can give the writer its barrier (AsymmetricFence.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Mutex.h"
#include "engine/Status.h"
#include "engine/ThreadAnnotations.h"
#include "engine/Value.h"
#include "engine/ValueForm.h"
#include "tablefiles/AsymmetricFence.h"
#include "tablefiles/FilePair.h"
#include "tablefiles/GroupRows.h"
#include "tablefiles/KeyIndex.h"
#include "tablefiles/RecordGroup.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

class RecordWriter {
 public:
  // A group of appended records is committed when its first record is this old. The promise is
  // 100 ms; the rest is left for the commit itself (kFlushBudget), the checkpoint it may wait
  // for (Checkpointer::kRestartWaitMs) and the scheduler of a busy machine. A group handed over
  // by its size does not wait this long, so a fast caller's groups are the same as with 50 ms.
  static constexpr auto kGroupAge = std::chrono::milliseconds(40);
  // A group is also committed once it holds as many records as can be written in this time, as
  // measured on the group before, so that a fast caller cannot make one commit last too long.
  static constexpr auto kFlushBudget = std::chrono::milliseconds(25);
  static constexpr double kFirstRowNanoseconds = 20000;  // the guess before the first measurement
  static constexpr size_t kMinGroup = 64;
  static constexpr size_t kMaxGroup = 65536;
  // ... and at most this many bytes of values, so that memory does not grow with the input (two
  // groups are in memory while one is written and the next filled).
  static constexpr size_t kMaxGroupBytes = size_t{2} << 20;

  // Requires: files, fields and keys outlive the writer; fields hold the table's fields once
  // Prepare is called.
  RecordWriter(FilePair* files, const std::vector<engine::FieldDef>* fields, KeyIndex* keys)
      : files_(*files), fields_(*fields), keys_(*keys) {}
  ~RecordWriter() { Stop(); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Prepares the statements that number and insert records; SQLite's code.
  // Requires: the table file open, its fields read; no writer thread yet.
  int Prepare() EXCLUDES(mutex_);
  // Starts the writer thread; throws std::system_error when no thread can be had.
  // Requires: Prepare succeeded.
  void Start();

  // Appends one record (TableFile::Append, which says what is refused).
  engine::Status Append(const std::vector<engine::Value>& record) EXCLUDES(mutex_);
  // Commits every appended record now.
  engine::Status Commit() EXCLUDES(mutex_);
  // Commits, then runs work while no group is written, so that work may use the table file's
  // connection; gives the commit's failure, or work's status.
  engine::Status CommitThen(const std::function<engine::Status()>& work) EXCLUDES(mutex_);

  // From now on every group written records its record numbers as a range of the history entry
  // `entry` (HistoryTables.h) in the group's own transaction; 0 ends that. Commits first.
  // Requires: the history tables are made.
  engine::Status RecordRangesOf(int64_t entry) EXCLUDES(mutex_);

  // Stops the writer thread, where one runs; what is left is then written by WriteRemaining.
  void Stop() EXCLUDES(mutex_);
  // Writes what is left, in this thread. On a failure the records not stored are dropped, and
  // the status says how many. Requires: Stop done.
  engine::Status WriteRemaining() EXCLUDES(mutex_);
  // Finalizes the statements, before the connection closes. Requires: Stop done.
  void Close();

 private:
  using Clock = std::chrono::steady_clock;

  // Writes and commits one group. Runs without the mutex, by the one thread that holds the
  // writer's turn, which alone uses the write connection meanwhile. On a failure nothing of
  // the group is stored, and it is left to be tried again.
  engine::Status WriteGroup(RecordGroup& group, double* nanoseconds) REQUIRES(turn_);
  // Takes the writer's turn and writes inFlight_; gives the turn back and records the outcome
  // (deferred_, the measured speed). On a failure the group is kept, and the status says how
  // many appended records are not stored yet. Requires: no turn taken, a group in flight.
  engine::Status WriteInFlight() noexcept REQUIRES(mutex_);
  // Waits for the writer's turn, then writes what is in flight and what is waiting, in this
  // thread; stops at the first failure.
  engine::Status WriteAll() REQUIRES(mutex_);
  void UpdateGroupLimit() REQUIRES(mutex_);
  // Adds the record to the group filling without the mutex, where that group has a record, has
  // room and is not being taken, and no failure is kept; false where the mutex is needed.
  // Throws std::bad_alloc as RecordGroup::Add, leaving the group as it was.
  bool AddUnlocked(const std::vector<engine::Value>& record) EXCLUDES(mutex_);
  // Adds the record under the mutex: the first of a group, or once the group is full (after
  // handing it to the writer).
  engine::Status AddLocked(const std::vector<engine::Value>& record) REQUIRES(mutex_);
  // Hands the group filling to the writer. Requires: nothing in flight, no turn taken, and the
  // group filling held (`filling_`).
  void HandOver() REQUIRES(mutex_, filling_);
  // Holds the group filling from another thread than the one that appends: asks for it
  // (takeWanted_), then waits for an Append that did not see the asking to end. From the
  // appending thread itself it costs a fence and no wait.
  void AskForFilling() REQUIRES(mutex_) ACQUIRE(filling_);
  void LeaveFilling() REQUIRES(mutex_) RELEASE(filling_);
  void KeepFailure(engine::Status status) REQUIRES(mutex_);
  // Appends the worst commit wait to the file QUORVANE_COMMIT_WAIT_FILE names, where it is set.
  void TellWorstWait() EXCLUDES(mutex_);
  void WriterLoop() noexcept;
  void WriteUntilStopped() EXCLUDES(mutex_);

  FilePair& files_;
  const std::vector<engine::FieldDef>& fields_;
  std::vector<engine::StoredKind> storedKinds_;  // RecordGroup::KindsOf(fields_), set by Prepare
  KeyIndex& keys_;
  std::vector<int> autoIncFields_;  // the ordinals of the auto-increment fields
  int maxLength_ = 0;               // the longest text or blob a record may hold
  engine::FieldChecks checks_;      // the fields' rules, set by Prepare

  // The writer's turn (turn_) is the right to use the table file's connection and the writer's
  // statements (see the top of this file); a Role, so that the compiler checks that only its
  // holder uses them. Who may take it is the writer's rule: a thread that holds mutex_ and finds
  // writing_ unset, or the one thread before Start and after Stop.
  engine::Role turn_;
  // The writer thread changes this for every record it writes: declared apart from the mutex and
  // the groups below, which Append touches for every record, so that the two threads do not
  // share a cache line.
  std::vector<int64_t> groupRecords_ GUARDED_BY(turn_);  // the record numbers of the group
  // The records of the group being written, as rows the insert reads (GroupRows.h), and the
  // insert of all of them in one statement run.
  GroupRows groupRows_ GUARDED_BY(turn_);
  sqlite::Statement insertGroup_ GUARDED_BY(turn_);
  std::vector<sqlite::Statement> maxAutoInc_ GUARDED_BY(turn_);
  // The history entry whose ranges the groups record (0: none), and the insert of a range.
  int64_t historyEntry_ GUARDED_BY(turn_) = 0;
  sqlite::Statement insertRange_ GUARDED_BY(turn_);

  // Groups are written by the writer thread while Append fills the next one, so at most two
  // groups are in memory: the one filling (pending_) and the one being written (inFlight_, whose
  // records belong to the holder of the turn while it writes them). They start a cache line of
  // their own, and so does each group: Append changes the one filling for every record while
  // the writer reads the one in flight for every value, and on one line the two would take it
  // from each other's core for every value (a tenth of the import's time).
  alignas(64) engine::Mutex mutex_;
  engine::CondVar writerWake_;   // the writer: a group to write or to watch
  engine::CondVar writtenWake_;  // the others: the writer gave its turn back
  // The right to the group filling (pending_): held by the thread that uses the table while an
  // Append adds to it without the mutex, and by whoever holds the mutex once no such Append is
  // under way. An Append goes without the mutex only when it finds the group begun (groupOpen_),
  // not full and not asked for (takeWanted_), having told that it adds (appending_) first; the
  // writer, before it takes the group, asks for it and waits until no Append adds. The fence
  // between the two (AsymmetricFence.h) makes sure that one of them sees the other.
  engine::Role filling_;
  const AsymmetricFence fence_;
  // Set by the writer, under the mutex, while it takes the group filling.
  std::atomic<bool> takeWanted_{false};
  // Kept beside the mutex's failure (deferred_), so that Append sees it without the mutex.
  std::atomic<bool> failed_{false};
  std::atomic<size_t> groupLimit_{0};  // records in a group that fit kFlushBudget
  // Set by Append while it adds to the group filling without the mutex; on a line of its own,
  // since Append changes it for every record.
  alignas(64) std::atomic<bool> appending_{false};
  // Not yet handed to the writer.
  alignas(64) RecordGroup pending_ GUARDED_BY(filling_);
  // pending_ has a record: set and cleared only under the mutex, so that the writer can watch it.
  bool groupOpen_ GUARDED_BY(mutex_) = false;
  // The thread that appends waits for the writer with its group full (Append).
  bool fullWaiting_ GUARDED_BY(mutex_) = false;
  // Being written, or kept after a failed write.
  alignas(64) RecordGroup inFlight_ GUARDED_BY(mutex_);
  Clock::time_point groupStart_ GUARDED_BY(mutex_);
  Clock::time_point inFlightStart_ GUARDED_BY(mutex_);  // the first Append of the group in flight
  // The longest time from a group's first Append to its commit, and the groups committed: told at
  // Close where QUORVANE_COMMIT_WAIT_FILE names a file (bench/run reads it).
  Clock::duration worstWait_ GUARDED_BY(mutex_) = Clock::duration::zero();
  int64_t committedGroups_ GUARDED_BY(mutex_) = 0;
  Clock::time_point retryAt_ GUARDED_BY(mutex_);  // when the writer tries a failed group again
  bool writing_ GUARDED_BY(mutex_) = false;       // the writer's turn is taken
  // Time to write one record, as last measured.
  double rowNanoseconds_ GUARDED_BY(mutex_) = kFirstRowNanoseconds;
  // The last write's failure, told by every Append until a write succeeds.
  engine::Status deferred_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;  // the writer thread
};

}  // namespace quorvane::tablefiles
