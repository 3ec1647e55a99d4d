// Appended records wait in memory and are written in groups: a group is handed to the writer
// thread when its first record is kGroupAge old, or when it holds as many records as can be
// written in kFlushBudget or kMaxGroupBytes of values, and the writer commits it while Append
// fills the next (Append waits when that one is full before the writer is done); Commit and
// Close write what is left and wait for it. Writing a group takes the write lock of the table
// file, inserts the records (up to 64 to a statement; SQLite numbers each one above the highest)
// and commits; once committed the records are stored, and their keys go to the tag's KeySorter.
// The index file is not written while records are appended.
#include "tablefiles/RecordWriter.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/ExceptionStatus.h"
#include "engine/ValueForm.h"
#include "tablefiles/HistoryTables.h"

namespace quorvane::tablefiles {

using sqlite::QuoteIdentifier;
using sqlite::RunInts;
using sqlite::Statement;

int RecordWriter::Prepare() {
  storedKinds_ = RecordGroup::KindsOf(fields_);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].type == engine::FieldType::kAutoInc)
      autoIncFields_.push_back(static_cast<int>(i));
  }
  sqlite3* db = files_.db().get();
  // A commit may wait a few milliseconds for the checkpoint that starts the log again
  // (Checkpointer.h); tried every millisecond, it goes on as soon as that is done.
  sqlite::BusyWaitFine(db, sqlite::kBusyTimeoutMs);
  maxLength_ = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
  checks_ = engine::FieldChecks(fields_, static_cast<size_t>(maxLength_));
  {
    engine::MutexLock lock(&mutex_);
    UpdateGroupLimit();
  }
  turn_.Take();  // no writer thread runs yet
  // The record number is left to the engine, which gives one above the highest and appends to
  // the end of the tree without looking for the place.
  std::string columns;
  for (const engine::FieldDef& field : fields_) {
    columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(field.name);
  }
  int code = groupRows_.Register(db, fields_.size());
  if (code == SQLITE_OK) {
    code = insertGroup_.Prepare(db, "INSERT INTO main.records (" + columns + ") SELECT " +
                                        groupRows_.Columns() + " FROM " + GroupRows::kName);
  }
  for (int ordinal : autoIncFields_) {
    if (code != SQLITE_OK) break;
    Statement stmt;
    code = stmt.Prepare(db, "SELECT max(" +
                                QuoteIdentifier(fields_[static_cast<size_t>(ordinal)].name) +
                                ") FROM main.records");
    maxAutoInc_.push_back(std::move(stmt));
  }
  turn_.GiveBack();
  return code;
}

void RecordWriter::Start() {
  thread_ = std::thread([this] { WriterLoop(); });
}

void RecordWriter::UpdateGroupLimit() {
  const double fit =
      std::chrono::duration<double, std::nano>(kFlushBudget).count() / rowNanoseconds_;
  groupLimit_.store(fit <= kMinGroup   ? kMinGroup
                    : fit >= kMaxGroup ? kMaxGroup
                                       : static_cast<size_t>(fit),
                    std::memory_order_relaxed);
}

engine::Status RecordWriter::WriteGroup(RecordGroup& group, double* nanoseconds) {
  assert(!group.empty() && nanoseconds != nullptr);
  const Clock::time_point started = Clock::now();
  // A group whose rollback failed (out of memory, say) left its transaction open; it goes first,
  // so that this group fails, if it must, with its own cause and not "within a transaction".
  int code = SQLITE_OK;
  if (sqlite3_get_autocommit(files_.db().get()) == 0) {
    code = sqlite::Exec(files_.db().get(), "ROLLBACK");
  }
  if (code == SQLITE_OK) code = sqlite::Exec(files_.db().get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return files_.TableFailure(code, "cannot write to table file");
  std::vector<int64_t> next;
  for (Statement& stmt : maxAutoInc_) {
    code = stmt.Step();
    if (code != SQLITE_ROW)
      return files_.Rollback(files_.TableFailure(code, "cannot number a record of table file"));
    next.push_back(stmt.ColumnInt(0) + 1);
    stmt.Reset();
  }
  // The engine numbers each record one above the highest, so the group's numbers follow the
  // highest now; that they did is checked below.
  std::optional<int64_t> highest;
  code = RunInts(files_.db().get(), "SELECT max(_recno) FROM main.records", {}, &highest);
  if (code != SQLITE_OK)
    return files_.Rollback(files_.TableFailure(code, "cannot number a record of table file"));
  int64_t recno = highest.value_or(0);
  groupRecords_.clear();
  for (size_t record = 0; record < group.size(); ++record) {
    for (size_t i = 0; i < autoIncFields_.size(); ++i) {
      if (next[i] > INT32_MAX) {
        return files_.Rollback(engine::Status::Error(
            engine::StatusCode::kArgument,
            "cannot append to table file: " + files_.path() + " (the auto-increment field " +
                fields_[static_cast<size_t>(autoIncFields_[i])].name + " is full)"));
      }
      group.SetInteger(record, static_cast<size_t>(autoIncFields_[i]), next[i]++);
    }
    groupRecords_.push_back(++recno);
  }
  // Every record of the group in one run of the insert, each value read from its cell.
  groupRows_.Serve(&group);
  code = insertGroup_.Step();
  insertGroup_.Reset();
  groupRows_.Serve(nullptr);
  if (code != SQLITE_DONE)
    return files_.Rollback(files_.TableFailure(code, "cannot append to table file"));
  if (sqlite3_last_insert_rowid(files_.db().get()) != recno) {
    return files_.Rollback(engine::Status::Error(engine::StatusCode::kIoError,
                                                 "cannot append to table file: " + files_.path() +
                                                     " (the records were not numbered in order)"));
  }
  if (historyEntry_ != 0) {
    insertRange_.BindInt(1, historyEntry_);
    insertRange_.BindInt(2, recno - static_cast<int64_t>(group.size()) + 1);
    insertRange_.BindInt(3, recno);
    code = insertRange_.Step();
    insertRange_.Reset();
    if (code != SQLITE_DONE)
      return files_.Rollback(files_.TableFailure(code, "cannot record the import in table file"));
  }
  code = sqlite::Exec(files_.db().get(), "COMMIT");
  if (code != SQLITE_OK)
    return files_.Rollback(files_.TableFailure(code, "cannot commit to table file"));
  // The records are stored. Their keys wait in the sorters for the merge at Close; a sorter
  // that cannot keep them (its run file cannot be written) leaves the merge to read them from
  // the records.
  keys_.AddKeys(group, groupRecords_);
  *nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - started).count();
  return engine::Status::Ok();
}

engine::Status RecordWriter::WriteInFlight() noexcept {
  assert(!writing_ && !inFlight_.empty());
  writing_ = true;
  turn_.Take();
  // While writing_ is set, the group in flight is the turn's: nothing else touches inFlight_
  // until the turn is given back.
  RecordGroup* const group = &inFlight_;
  mutex_.Unlock();
  double nanoseconds = 0;
  engine::Status status;
  try {
    status = WriteGroup(*group, &nanoseconds);
  } catch (...) {
    // Memory ran out before the commit (after it nothing throws): nothing of the group is stored.
    status = engine::StatusOfCurrentException("cannot append to table file", files_.path());
    status = engine::Guarded("cannot append to table file", files_.path(),
                             [&] { return files_.Rollback(status); });
  }
  const size_t written = group->size();
  mutex_.Lock();
  turn_.GiveBack();
  writing_ = false;
  if (status.ok()) {
    if (written >= kMinGroup) {
      rowNanoseconds_ = (rowNanoseconds_ + nanoseconds / static_cast<double>(written)) / 2;
      UpdateGroupLimit();
    }
    inFlight_.clear();
    worstWait_ = std::max(worstWait_, Clock::duration(Clock::now() - inFlightStart_));
    ++committedGroups_;
    KeepFailure(engine::Status::Ok());  // a failure is over once its group is written
    writtenWake_.SignalAll();
    return status;
  }
  if (!stopping_) {
    // The caller was told those records were posted, and they are not in the table: they are
    // tried again by the writer a little later, or by the next commit.
    retryAt_ = Clock::now() + kGroupAge;
    AskForFilling();
    const size_t unstored = inFlight_.size() + pending_.size();
    LeaveFilling();
    status = engine::Guarded("cannot append to table file", files_.path(), [&] {
      return engine::Status::Error(status.code(), status.text() + "; " + std::to_string(unstored) +
                                                      " appended records are not stored yet");
    });
  }
  // The failure is sticky until a write succeeds; when even its copy finds no memory, the short
  // text stands for it.
  KeepFailure(
      engine::Guarded("cannot append to table file", files_.path(), [&] { return status; }));
  writtenWake_.SignalAll();
  return status;
}

void RecordWriter::KeepFailure(engine::Status status) {
  failed_.store(!status.ok(), std::memory_order_relaxed);
  deferred_ = std::move(status);
}

void RecordWriter::AskForFilling() {
  takeWanted_.store(true, std::memory_order_relaxed);
  // Either the Append under way saw the asking and leaves the group to the mutex, or this sees
  // that it adds and waits for it: one record's time.
  fence_.Heavy();
  while (appending_.load(std::memory_order_acquire)) std::this_thread::yield();
  filling_.Take();
}

void RecordWriter::LeaveFilling() {
  filling_.GiveBack();
  // An Append that sees the group no longer asked for sees what was done to it meanwhile.
  takeWanted_.store(false, std::memory_order_release);
}

engine::Status RecordWriter::WriteAll() {
  while (writing_) writtenWake_.Wait(&mutex_);
  // Called by the thread that appends, so that no Append adds meanwhile.
  filling_.Take();
  while (!inFlight_.empty() || !pending_.empty()) {
    if (inFlight_.empty()) HandOver();
    filling_.GiveBack();
    engine::Status s = WriteInFlight();
    filling_.Take();
    if (!s.ok()) {
      filling_.GiveBack();
      return s;
    }
  }
  filling_.GiveBack();
  return engine::Status::Ok();
}

void RecordWriter::WriterLoop() noexcept {
  // Writing a group turns every failure into deferred_; only the locking could throw here, and
  // then the group is left to Commit and Close, which write it in their own thread.
  try {
    WriteUntilStopped();
  } catch (const std::system_error&) {
  }
}

void RecordWriter::WriteUntilStopped() {
  engine::MutexLock lock(&mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    if (writing_) {
      // Commit has the turn; it gives it back when done.
      writtenWake_.Wait(&mutex_);
      continue;
    }
    if (!inFlight_.empty()) {
      if (now < retryAt_ && !deferred_.ok()) {
        writerWake_.WaitUntil(&mutex_, retryAt_);
        continue;
      }
      WriteInFlight();  // a failure is kept in deferred_ for the next Append or Commit
      continue;
    }
    if (fullWaiting_ && groupOpen_) {
      // The thread that appends waits in Append with its group full, touching no record: the
      // group is the mutex holder's.
      filling_.Take();
      HandOver();
      filling_.GiveBack();
      writtenWake_.SignalAll();
      continue;
    }
    if (!groupOpen_) {
      writerWake_.Wait(&mutex_);
      continue;
    }
    const Clock::time_point due = groupStart_ + kGroupAge;
    if (now < due) {
      writerWake_.WaitUntil(&mutex_, due);
      continue;
    }
    AskForFilling();
    HandOver();
    LeaveFilling();
  }
}

void RecordWriter::HandOver() {
  assert(inFlight_.empty() && !writing_);
  inFlight_.swap(pending_);
  inFlightStart_ = groupStart_;
  groupOpen_ = false;
}

engine::Status RecordWriter::Append(const std::vector<engine::Value>& record) {
  if (record.size() != fields_.size()) {
    return engine::Status::Error(engine::StatusCode::kArgument,
                                 "cannot append to table file: " + files_.path() + " (" +
                                     std::to_string(record.size()) + " values for " +
                                     std::to_string(fields_.size()) + " fields)");
  }
  // Every value is checked before the record is taken, so that a refused record leaves nothing.
  for (size_t i = 0; i < record.size(); ++i) {
    // The usual values need no more than this (an auto-increment field's value is the engine's).
    if (checks_.Takes(i, record[i])) continue;
    const engine::FieldDef& def = fields_[i];
    if (engine::Status s = engine::CheckValueForm(def, record[i]); !s.ok()) {
      return engine::Status::Error(
          s.code(), "cannot append to table file: " + files_.path() + " (" + s.text() + ")");
    }
    size_t size = 0;
    if (const auto* text = std::get_if<std::string>(&record[i])) size = text->size();
    if (const auto* bytes = std::get_if<engine::Bytes>(&record[i])) size = bytes->data.size();
    if (size > static_cast<size_t>(maxLength_)) {
      return engine::Status::Error(engine::StatusCode::kArgument,
                                   "cannot append to table file: " + files_.path() + " (field " +
                                       def.name + " holds more bytes than a record may)");
    }
  }
  if (AddUnlocked(record)) return engine::Status::Ok();
  engine::MutexLock lock(&mutex_);
  return AddLocked(record);
}

bool RecordWriter::AddUnlocked(const std::vector<engine::Value>& record) {
  appending_.store(true, std::memory_order_relaxed);
  fence_.Light();
  // Seen unset, the asking comes after this Append, and the writer waits for it to end; seen
  // set, the group is left to the mutex. Seen unset after a take, what the take did is seen.
  if (takeWanted_.load(std::memory_order_acquire)) {
    appending_.store(false, std::memory_order_release);
    return false;
  }
  filling_.Take();
  // A group that has grown old is taken by the writer itself, at its due time or as soon as it
  // has written the one before; here only the size of a group is watched. The first record of
  // a group goes under the mutex, which wakes the writer to watch its age.
  const bool room = !pending_.empty() &&
                    pending_.size() < groupLimit_.load(std::memory_order_relaxed) &&
                    pending_.bytes() < kMaxGroupBytes && !failed_.load(std::memory_order_relaxed);
  try {
    if (room) pending_.Add(storedKinds_, record);
  } catch (...) {
    filling_.GiveBack();
    appending_.store(false, std::memory_order_release);
    throw;
  }
  filling_.GiveBack();
  appending_.store(false, std::memory_order_release);
  return room;
}

engine::Status RecordWriter::AddLocked(const std::vector<engine::Value>& record) {
  if (!deferred_.ok()) return deferred_;
  // No Append adds without the mutex now: this is the thread that appends.
  filling_.Take();
  if (!pending_.empty() && (pending_.size() >= groupLimit_.load(std::memory_order_relaxed) ||
                            pending_.bytes() >= kMaxGroupBytes)) {
    // The group is full: hand it to the writer, once the one before it is written. A writer
    // done with that one takes the group itself (fullWaiting_), without waiting for this thread
    // to wake up and hand it over.
    filling_.GiveBack();
    fullWaiting_ = true;
    while (groupOpen_ && !(inFlight_.empty() && !writing_) && deferred_.ok()) {
      writtenWake_.Wait(&mutex_);
    }
    fullWaiting_ = false;
    if (!deferred_.ok()) return deferred_;
    filling_.Take();
    if (groupOpen_) {
      HandOver();
      writerWake_.Signal();
    }
  }
  const bool first = pending_.empty();
  const Clock::time_point now = first ? Clock::now() : Clock::time_point();
  pending_.Add(storedKinds_, record);
  filling_.GiveBack();
  if (first) {
    groupStart_ = now;
    groupOpen_ = true;
    writerWake_.Signal();
  }
  return engine::Status::Ok();
}

engine::Status RecordWriter::Commit() {
  engine::MutexLock lock(&mutex_);
  return WriteAll();
}

engine::Status RecordWriter::CommitThen(const std::function<engine::Status()>& work) {
  engine::MutexLock lock(&mutex_);
  if (engine::Status s = WriteAll(); !s.ok()) return s;
  return work();
}

engine::Status RecordWriter::RecordRangesOf(int64_t entry) {
  engine::MutexLock lock(&mutex_);
  if (engine::Status s = WriteAll(); !s.ok()) return s;
  turn_.Take();  // no group is written meanwhile
  historyEntry_ = entry;
  int code = SQLITE_OK;
  if (entry != 0 && insertRange_.get() == nullptr) {
    code = insertRange_.Prepare(files_.db().get(), kInsertHistoryRange);
  }
  turn_.GiveBack();
  if (code != SQLITE_OK) return files_.TableFailure(code, "cannot record the import in table file");
  return engine::Status::Ok();
}

void RecordWriter::Stop() {
  if (!thread_.joinable()) return;
  {
    engine::MutexLock lock(&mutex_);
    stopping_ = true;
  }
  writerWake_.SignalAll();
  writtenWake_.SignalAll();
  thread_.join();
}

engine::Status RecordWriter::WriteRemaining() {
  engine::MutexLock lock(&mutex_);
  engine::Status written = WriteAll();
  if (written.ok()) return written;
  filling_.Take();  // this is the thread that appends
  const size_t lost = inFlight_.size() + pending_.size();
  engine::Status result =
      engine::Status::Error(written.code(), written.text() + "; " + std::to_string(lost) +
                                                " appended records were not stored");
  inFlight_.clear();
  pending_.clear();
  groupOpen_ = false;
  filling_.GiveBack();
  return result;
}

void RecordWriter::TellWorstWait() {
  const char* file = std::getenv("QUORVANE_COMMIT_WAIT_FILE");
  if (file == nullptr || *file == '\0') return;
  double ms = 0;
  int64_t groups = 0;
  {
    engine::MutexLock lock(&mutex_);
    ms = std::chrono::duration<double, std::milli>(worstWait_).count();
    groups = committedGroups_;
  }
  // A measurement for the benchmark: a file that cannot be written is left out.
  if (FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%.2f %lld\n", ms, static_cast<long long>(groups));
    std::fclose(out);
  }
}

void RecordWriter::Close() {
  TellWorstWait();
  turn_.Take();  // the writer thread is stopped
  insertGroup_ = Statement();
  insertRange_ = Statement();
  maxAutoInc_.clear();
  turn_.GiveBack();
}

}  // namespace quorvane::tablefiles
