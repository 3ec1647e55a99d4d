// The table engine: a table file and its index file, both SQLite databases.
//
// Table file ("customer.adt"):
//   PRAGMA application_id = 0x51564154 ("QVAT"), PRAGMA user_version = 1 (the format version).
//   fields (ordinal INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL,
//           length INTEGER NOT NULL, decimals INTEGER NOT NULL)
//     One row per field, ordinals 0 .. n-1 in record order; type is the engine type code 1..17,
//     length and decimals as SchemaRules.h describes them.
//   records ("_recno" INTEGER PRIMARY KEY, "<field 0>" <affinity>, "<field 1>" <affinity>, ...)
//     One row per record in record order (the record number is one more than the highest); one
//     column per field, named after it, in field order. Column affinities follow the stored forms
//     of ValueForm.h: INTEGER (logical, integer, shortint, autoinc), REAL (numeric, double,
//     currency), TEXT (date, compactdate, time, timestamp, character, memo, varchar), BLOB (blob,
//     image, raw). An empty field is NULL.
//   "records_autoinc_<ordinal>": a unique index on each auto-increment column.
//   Nothing else but SQLite's statistics tables: open refuses a file that holds other objects or
//   ours declared otherwise (OpenChecks.h; the statements are in FileLayout.h).
//
// Index file ("customer.adi"):
//   PRAGMA application_id = 0x51564149 ("QVAI"), PRAGMA user_version = 3.
//   tags (tag INTEGER PRIMARY KEY, name TEXT NOT NULL, field TEXT NOT NULL)
//     One row per index tag: its name and the name of the field it keys.
//   ordered (tag INTEGER NOT NULL, present INTEGER NOT NULL, "key" NOT NULL,
//            record INTEGER NOT NULL, PRIMARY KEY (tag, present, "key", record)) WITHOUT ROWID
//     The keys in key order (empty fields first, by record), for the records up to merged.upto:
//     present is 0 for an empty field, whose "key" is then 0 (a key of a table without rowids
//     cannot be NULL), and 1 with the field's value otherwise.
//   merged (tag INTEGER PRIMARY KEY, upto INTEGER NOT NULL, verify INTEGER NOT NULL)
//     Per tag: `ordered` holds exactly the tag's keys of the records numbered up to `upto`.
//     `verify` is 1 when ordered rows were changed or removed other than by a merge (the
//     triggers ordered_updated and ordered_deleted set it, also for changes made by other SQLite
//     tools), so that the next open builds the tag's order anew.
//   Nothing else but SQLite's statistics tables here either (OpenChecks.h).
//   The keys of the records above `upto` are put into `ordered` in bulk, sorted, when the table
//   is closed, and when it is opened after a process died before its Close; never record by
//   record: keys arrive in no order, and putting each into its place would touch a page of the
//   tree per record. While records are appended, the writer keeps their keys in a KeySorter
//   (memory, then sorted runs in an unnamed temporary file), so that Close only merges them.
//   Version 2 had a table `keys` (the keys in record order); opening such a file drops it and
//   makes the file version 3. Version 1 is refused with a message that says to make the table
//   anew: only test tables had it.
//
// Both files also hold the table's identity (TableIdentity.h): which table, which copy of it, and
// whether a replace-mode import has finished filling it.
//
// Both files are kept in write-ahead-log mode with synchronous NORMAL, each through a connection
// of its own. Appended records wait in memory and are written in groups: a group is handed to the
// writer thread when its first record is kGroupAge old, or when it holds as many records as can
// be written in kFlushBudget or kMaxGroupBytes of values, and the writer commits it while Append
// fills the next (Append waits when that one is full before the writer is done); Commit and
// Close write what is left and wait for it. Writing a group takes the write lock of the table
// file, inserts the records (up to 64 to a statement; SQLite numbers each one above the highest)
// and commits; once committed the records are stored, and their keys go to the tag's KeySorter.
// The index file is not written while records are appended.
//
// Open brings the index in step, in one transaction on both files (write locks on the table file,
// then the index file, as every program takes them): rows of tags that are gone are removed; a
// tag without its row in merged, with `verify` set, or whose `ordered` count differs from the
// count of records up to `upto`, is ordered anew from every record; then the keys of the records
// above `upto` are read from the records, sorted and merged into `ordered`. Close merges the
// tail in one transaction of the index file, from the sorter when it holds exactly the keys of
// the records above `upto` (the usual case: this table alone appended since the last merge),
// else from the records; a kill leaves either the old `upto` or the new one, never half a merge.
//
// Durability is against the death of the process, not of the machine: a committed transaction is
// in the system's file cache once its log frames are written, which a killed process cannot
// undo; synchronous NORMAL adds syncs at checkpoints so that a power loss may lose the last
// commits but does not damage the file.
#include "storage/TableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "storage/ExceptionStatus.h"
#include "storage/FileLayout.h"
#include "storage/FileLock.h"
#include "storage/KeySorter.h"
#include "storage/OpenChecks.h"
#include "storage/RecordGroup.h"
#include "storage/SchemaRules.h"
#include "storage/Sqlite.h"
#include "storage/TableHeader.h"
#include "storage/TableIdentity.h"
#include "storage/TableSetLock.h"
#include "storage/ValueForm.h"

namespace quorvane::storage {

namespace {

using Clock = std::chrono::steady_clock;
using sqlite::Connection;
using sqlite::Failure;
using sqlite::QuoteIdentifier;
using sqlite::Statement;

constexpr int kIndexFormatVersion = 3;
// The index file format that had `keys`; it is brought to the current one on open.
constexpr int kKeysIndexFormatVersion = 2;
// Memory the keys of appended records may take before they are sorted into a run on disk, shared
// by the tags of a table.
constexpr size_t kKeySortMemory = size_t{3} << 20;
constexpr size_t kMinKeySortMemory = size_t{256} << 10;
// How long another program's write may keep us waiting before a write or open fails.
constexpr int kBusyTimeoutMs = 5000;
// A group of appended records is committed when its first record is this old. The promise is
// 100 ms; the rest is left for the commit itself and for the scheduler.
constexpr auto kGroupAge = std::chrono::milliseconds(50);
// A group is also committed once it holds as many records as can be written in this time, as
// measured on the group before, so that a fast caller cannot make one commit last too long.
constexpr auto kFlushBudget = std::chrono::milliseconds(25);
constexpr double kFirstRowNanoseconds = 20000;  // the guess before the first measurement
constexpr size_t kMinGroup = 64;
constexpr size_t kMaxGroup = 65536;
// ... and at most this many bytes of values, so that memory does not grow with the input (two
// groups are in memory while one is written and the next filled).
constexpr size_t kMaxGroupBytes = size_t{2} << 20;

// The settings of every connection: write-ahead log, synced at checkpoints only, 4 MB of cache
// (appends touch the right edge of each tree only; four connections per table). Log pages are
// copied back into the file by a thread of the table's own (the checkpointer), so that the syncs
// of a checkpoint do not hold up appending; the writing connections do none.
constexpr const char* kSetUp =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-4096;"
    "PRAGMA wal_autocheckpoint=0";
// The index file is written by the merge only, in key order at the right edge of its tree, so
// that a small cache serves, and memory does not grow with the number of keys.
constexpr const char* kIndexCache = "PRAGMA cache_size=-1024";
// The checkpointer copies a log back once it holds this many bytes of pages: each checkpoint
// syncs the file, so fewer and larger ones cost less than one every few commits.
constexpr int64_t kCheckpointBytes = int64_t{80} << 20;
// The page sizes of new files. Records are appended at the right edge of one tree, where large
// pages mean fewer pages to write to the log, to copy back and to split; keys are merged into
// theirs in bulk, where 4 KB measured fastest.
constexpr int kTablePageSize = 65536;
constexpr int kIndexPageSize = 4096;

const char* const kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// Binds one row of `ordered` (tag, present, key, record) at parameters first .. first + 3, without
// copying: the key's bytes must stay until the statement has run.
int BindOrderedRow(sqlite3_stmt* insert, int first, int64_t tag, const SortedKey& key) {
  int rc = sqlite3_bind_int64(insert, first, tag);
  if (rc == SQLITE_OK) {
    rc = sqlite3_bind_int(insert, first + 1, key.kind == SortedKey::Kind::kNull ? 0 : 1);
  }
  // An empty field's key is 0: a key of a table without rowids cannot be NULL.
  if (rc == SQLITE_OK) {
    rc = key.kind == SortedKey::Kind::kNull ? sqlite3_bind_int(insert, first + 2, 0)
                                            : BindKeyValue(insert, first + 2, key);
  }
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(insert, first + 3, key.record);
  return rc;
}

// Rows written by one run of a batch insert statement.
constexpr size_t kRowsPerInsert = 64;
// Statements' worth of keys handed over at a time by the merge.
constexpr size_t kStatementsPerBatch = 16;

// "(?, ?), (?, ?)": the parameters of `rows` rows of `perRow` values.
std::string RowsOfParameters(size_t rows, size_t perRow) {
  std::string row = "(?";
  for (size_t i = 1; i < perRow; ++i) row += ", ?";
  row += ")";
  std::string all = row;
  for (size_t i = 1; i < rows; ++i) all += ", " + row;
  return all;
}

// Creates the schema of one new, empty file in one transaction, with pages of pageSize bytes.
Status BuildFile(const std::string& path, const std::string& role, int pageSize,
                 const std::vector<std::string>& statements,
                 const std::function<Status(Connection&)>& fill) {
  Connection db;
  int code = db.Open(path, false);
  if (code != SQLITE_OK) return Failure(db, code, "cannot create " + role, path);
  // The page size is fixed once the file has its first table and is in WAL mode.
  code = sqlite::Exec(db.get(), ("PRAGMA page_size=" + std::to_string(pageSize)).c_str());
  if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "PRAGMA journal_mode=WAL");
  if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "BEGIN IMMEDIATE");
  for (const std::string& sql : statements) {
    if (code == SQLITE_OK) code = sqlite::Exec(db.get(), sql.c_str());
  }
  if (code != SQLITE_OK) return Failure(db, code, "cannot create " + role, path);
  if (Status status = fill(db); !status.ok()) return status;
  code = sqlite::Exec(db.get(), "COMMIT");
  if (code != SQLITE_OK) return Failure(db, code, "cannot create " + role, path);
  code = db.Close();
  if (code != SQLITE_OK) return Failure(db, code, "cannot close " + role, path);
  return Status::Ok();
}

// Runs SQL with integer parameters ?1, ?2, ...; on SQLITE_OK *value (when given) is the first
// column of the first row, nullopt when there is no row or it is NULL.
int RunInts(sqlite3* db, std::string_view sql, std::initializer_list<int64_t> parameters,
            std::optional<int64_t>* value = nullptr) {
  Statement stmt;
  int code = stmt.Prepare(db, sql);
  int index = 1;
  for (int64_t parameter : parameters) {
    if (code == SQLITE_OK) code = stmt.BindInt(index++, parameter);
  }
  if (code != SQLITE_OK) return code;
  code = stmt.Step();
  if (value != nullptr) {
    *value = std::nullopt;
    if (code == SQLITE_ROW && sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL) {
      *value = stmt.ColumnInt(0);
    }
  }
  while (code == SQLITE_ROW) code = stmt.Step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Ok when the connection may write its file: neither the file's mode nor its format (a file of a
// newer SQLite format is read-only to this one, known once its header has been read) forbids it.
Status RequireWritable(const Connection& db, const std::string& role, const std::string& path) {
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    return Status::Error(StatusCode::kIoError, "cannot open " + role + " for writing: " + path);
  }
  return Status::Ok();
}

void RemoveWithJournals(const std::string& path) {
  ::unlink(path.c_str());
  for (const char* suffix : kJournalSuffixes) ::unlink((path + suffix).c_str());
}

}  // namespace

std::string IndexPathFor(const std::string& tablePath) {
  const size_t slash = tablePath.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = tablePath.rfind('.');
  if (dot == std::string::npos || dot <= base) return tablePath + ".adi";
  // A backup table (".xdt") has its index beside it as ".xdi".
  if (tablePath.compare(dot, std::string::npos, ".xdt") == 0)
    return tablePath.substr(0, dot) + ".xdi";
  return tablePath.substr(0, dot) + ".adi";
}

class TableFile::Impl {
 public:
  explicit Impl(std::string path) : path_(std::move(path)), indexPath_(IndexPathFor(path_)) {}
  ~Impl() {
    // A failure here has no one to go to; callers that care Close() first.
    if (!closed_) Close();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  Status OpenFiles();
  Status Append(const std::vector<Value>& record);
  Status Commit();
  Status Close();
  Status RecordCount(int64_t* count);
  Status ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit);
  Status Check();

  const std::string& path() const { return path_; }
  const TableSchema& schema() const { return schema_; }
  const std::string& repairNote() const { return repairNote_; }
  bool unfinished() const { return unfinished_; }

 private:
  Status ReadFields();
  Status ReadTags();
  Status Prepare();
  Status Reconcile();
  // Brings an index file of the format with `keys` to the current one.
  Status UpgradeIndex();
  // Merges the keys of the records above `upto` into `ordered` and records the new upto (and
  // verify 0); with `rewrite` the tag's row in merged is written also when no key was merged.
  // The keys come from the tag's sorter when `fromSorter` and it holds exactly those records,
  // else from the records (the sorter is emptied either way).
  // Requires: a write transaction on the index file, a read or write one on the table file.
  Status MergeTail(size_t tag, int64_t upto, bool rewrite, bool fromSorter,
                   const std::string& what);
  // Puts the sorter's keys into `ordered` for the tag, emptying the sorter; with keepHeld a key
  // that is there already is kept, else it fails the insert (*failure is SQLite's code).
  Status InsertSorted(int64_t tagId, KeySorter& sorter, bool keepHeld, const std::string& what,
                      int* failure);
  // Merges every tag's tail in one transaction of the index file.
  Status MergeAll();
  // The same, at Close: asks for the table file's checkpoint first, and turns what the merge
  // throws into its failure, with nothing of it kept.
  Status MergeAllGuarded();
  // Puts the tag's keys of the records in (above, upto] into `sorter`, emptied first.
  Status SortRecordKeys(KeySorter& sorter, size_t tag, int64_t above, int64_t upto);
  // Check's work, in its transactions; what it throws is Check's to handle.
  Status CheckFiles();
  // Ok when `ordered` holds exactly the tag's keys up to its merged mark; kCorrupt otherwise.
  // Requires: read transactions on both files.
  Status CheckOrder(size_t tag);
  // Writes and commits one group. Runs without the mutex, by the one thread that holds the
  // writer's turn (writing_), which alone uses the write connections meanwhile. On a failure
  // nothing of the group is stored, and it is left to be tried again.
  Status WriteGroup(RecordGroup& group, double* nanoseconds);
  // Takes the writer's turn and writes inFlight_; gives the turn back and records the outcome
  // (deferred_, the measured speed). On a failure the group is kept, and the status says how
  // many appended records are not stored yet. Requires: the lock held, no turn taken, a group
  // in flight.
  Status WriteInFlight(std::unique_lock<std::mutex>& lock) noexcept;
  // Waits for the writer's turn, then writes what is in flight and what is waiting, in this
  // thread; stops at the first failure. Requires: the lock held.
  Status WriteAll(std::unique_lock<std::mutex>& lock);
  void UpdateGroupLimit() {
    const double fit =
        std::chrono::duration<double, std::nano>(kFlushBudget).count() / rowNanoseconds_;
    groupLimit_ = fit <= kMinGroup   ? kMinGroup
                  : fit >= kMaxGroup ? kMaxGroup
                                     : static_cast<size_t>(fit);
  }
  // Starts a write transaction on both files (the table file first, as every program does).
  Status Begin(const std::string& what);
  // Rolls back what is open on either file; gives `failure`, with the rollback's own failure.
  Status Rollback(Status failure);
  void TimerLoop() noexcept;
  void WriteUntilStopped();
  Status SqlFailure(int code, const std::string& what) const {
    return Failure(db_, code, what, path_);
  }

  std::string path_;
  std::string indexPath_;
  TableSchema schema_;
  std::vector<int> tagField_;  // the ordinal of each tag's field
  std::vector<int64_t> tagId_;
  std::vector<int> autoIncFields_;
  // Per tag, the keys of the records stored since the last merge; used by whoever holds the
  // writer's turn, and by Close and Open.
  std::vector<std::unique_ptr<KeySorter>> sorters_;
  std::vector<int64_t> groupRecords_;  // the record numbers of the group being written

  std::string repairNote_;   // what the open mended (an index of another table rebuilt)
  bool unfinished_ = false;  // the unfinished mark as the open found it
  // Declared before the connection so that they are released after it is closed.
  std::shared_ptr<TableSetLock> setLock_;
  std::shared_ptr<FileLock> tableLock_;
  std::shared_ptr<FileLock> indexLock_;
  Connection db_;   // the table file
  Connection idx_;  // the index file
  // One record, and recordsPerInsert_ records at once (a statement run per row costs more than
  // the row itself); the same for keys.
  Statement insertRecord_;
  Statement insertRecords_;
  size_t recordsPerInsert_ = 1;
  // Per [keepHeld]: plain, and "OR IGNORE" to keep a key that is in its place already.
  Statement insertOrdered_[2];
  Statement insertOrderedRows_[2];
  std::vector<Statement> maxAutoInc_;

  int maxLength_ = 0;  // the longest text or blob a record may hold

  // Groups are written by the writer thread (TimerLoop) while Append fills the next one, so at
  // most two groups are in memory: the one filling (pending_) and the one being written
  // (inFlight_). The write connections and statements are used by whoever holds the writer's
  // turn (writing_ set under the mutex), or else by a thread holding the mutex with no turn
  // taken; Commit and Close take the turn themselves once the writer has given it back.
  std::mutex mutex_;                     // guards everything below
  std::condition_variable writerWake_;   // the writer: a group to write or to watch
  std::condition_variable writtenWake_;  // the others: the writer gave its turn back
  RecordGroup pending_;                  // not yet handed to the writer
  RecordGroup inFlight_;                 // being written, or kept after a failed write
  Clock::time_point groupStart_;
  Clock::time_point retryAt_;                     // when the writer tries a failed group again
  bool writing_ = false;                          // the writer's turn is taken
  double rowNanoseconds_ = kFirstRowNanoseconds;  // time to write one record, as last measured
  size_t groupLimit_ = 0;                         // records in a group that fit kFlushBudget
  Status deferred_;  // the last write's failure, told by every Append until a write succeeds
  bool stopping_ = false;
  bool closed_ = true;
  bool ready_ = false;  // the open went through: the table may be appended to and merged
  std::thread timer_;

  // The checkpointer: its own connections to both files, woken when a log has grown.
  void CheckpointLoop() noexcept;
  void CheckpointUntilStopped();
  // Asks the checkpointer to copy the log of the table file (0) or index file (1) back. Close asks
  // for the table file's while it merges the keys, so that closing finds little left to copy.
  void StartCheckpoint(int file);
  static int OnWalCommit(void* self, sqlite3* db, const char* schema, int pages);
  Connection checkpointDb_;
  Connection checkpointIdx_;
  std::mutex checkpointMutex_;  // guards the three members below
  std::condition_variable checkpointWake_;
  bool checkpointDue_[2] = {false, false};  // table file, index file
  int checkpointPages_[2] = {1, 1};         // kCheckpointBytes in pages of each file, set at open
  bool checkpointStopping_ = false;
  std::thread checkpointer_;
};

Status TableFile::Impl::OpenFiles() {
  if (Status s = CheckFilePresent(path_, "table file", "not a table file"); !s.ok()) return s;
  if (Status s = TableSetLock::Shared(path_, &setLock_); !s.ok()) return s;
  if (Status s = FileLock::Shared(path_, "table file", &tableLock_); !s.ok()) return s;
  closed_ = false;

  int code = db_.Open(path_, false);
  if (code != SQLITE_OK) return SqlFailure(code, "cannot open table file");
  // Before anything is read: a read-only connection to a file in WAL mode would leave a log and
  // its index beside it that only it could use, and no later open for writing could.
  if (Status s = RequireWritable(db_, "table file", path_); !s.ok()) return s;
  sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_.get(), 1);
  if (Status s = CheckHeader(db_, "main", kTableApplicationId, kTableFormatVersion, path_,
                             "table file", "not a table file");
      !s.ok()) {
    return s;
  }
  if (Status s = RequireWritable(db_, "table file", path_); !s.ok()) return s;
  if (Status s = CheckFilePresent(indexPath_, "index file", "not an index file"); !s.ok()) {
    return s;
  }
  if (Status s = FileLock::Shared(indexPath_, "index file", &indexLock_); !s.ok()) return s;
  code = idx_.Open(indexPath_, false);
  if (code != SQLITE_OK) return Failure(idx_, code, "cannot open index file", indexPath_);
  if (Status s = RequireWritable(idx_, "index file", indexPath_); !s.ok()) return s;
  sqlite3_busy_timeout(idx_.get(), kBusyTimeoutMs);
  sqlite3_extended_result_codes(idx_.get(), 1);
  if (Status s = UpgradeIndex(); !s.ok()) return s;
  if (Status s = CheckHeader(idx_, "main", kIndexApplicationId, kIndexFormatVersion, indexPath_,
                             "index file", "not an index file");
      !s.ok()) {
    return s;
  }
  if (Status s = RequireWritable(idx_, "index file", indexPath_); !s.ok()) return s;
  if (Status s = CheckIndexFileObjects(idx_, indexPath_); !s.ok()) return s;
  code = sqlite::Exec(db_.get(), kSetUp);
  if (code != SQLITE_OK) return SqlFailure(code, "cannot set up table file");
  code = sqlite::Exec(idx_.get(), kSetUp);
  if (code == SQLITE_OK) code = sqlite::Exec(idx_.get(), kIndexCache);
  if (code != SQLITE_OK) return Failure(idx_, code, "cannot set up index file", indexPath_);

  if (Status s = ReadFields(); !s.ok()) return s;
  if (Status s = ReadTags(); !s.ok()) return s;
  if (Status s = Prepare(); !s.ok()) return s;
  if (Status s = MatchIndexToTable(db_.get(), path_, idx_.get(), indexPath_, &repairNote_);
      !s.ok()) {
    return s;
  }
  TableIdentity identity;
  if (Status s = ReadIdentity(db_.get(), path_, &identity); !s.ok()) return s;
  unfinished_ = identity.unfinished;
  const std::string sortDirectory = indexPath_.rfind('/') == std::string::npos
                                        ? "."
                                        : indexPath_.substr(0, indexPath_.rfind('/'));
  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    sorters_.push_back(std::make_unique<KeySorter>(
        sortDirectory, std::max(kMinKeySortMemory, kKeySortMemory / tagId_.size())));
  }
  if (Status s = Reconcile(); !s.ok()) return s;
  UpdateGroupLimit();
  maxLength_ = sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, -1);
  for (Connection* connection : {&checkpointDb_, &checkpointIdx_}) {
    const std::string& file = connection == &checkpointDb_ ? path_ : indexPath_;
    code = connection->Open(file, false);
    if (code != SQLITE_OK) return Failure(*connection, code, "cannot open", file);
    sqlite3_busy_timeout(connection->get(), kBusyTimeoutMs);
    code = sqlite::Exec(connection->get(), kSetUp);
    if (code != SQLITE_OK) return Failure(*connection, code, "cannot set up", file);
  }
  for (int file = 0; file < 2; ++file) {
    std::optional<int64_t> pageSize;
    code = RunInts(file == 0 ? db_.get() : idx_.get(), "PRAGMA page_size", {}, &pageSize);
    if (code != SQLITE_OK) return SqlFailure(code, "cannot set up table file");
    checkpointPages_[file] =
        static_cast<int>(kCheckpointBytes / std::max<int64_t>(pageSize.value_or(4096), 512));
  }
  sqlite3_wal_hook(db_.get(), OnWalCommit, this);
  sqlite3_wal_hook(idx_.get(), OnWalCommit, this);
  try {
    checkpointer_ = std::thread([this] { CheckpointLoop(); });
    timer_ = std::thread([this] { TimerLoop(); });
  } catch (const std::system_error&) {
    return StatusOfCurrentException("cannot open table file", path_);
  }
  ready_ = true;
  return Status::Ok();
}

Status TableFile::Impl::UpgradeIndex() {
  std::optional<int64_t> id;
  std::optional<int64_t> version;
  // A file that cannot be read so is left to the header check, which says what it is.
  if (RunInts(idx_.get(), "PRAGMA application_id", {}, &id) != SQLITE_OK ||
      RunInts(idx_.get(), "PRAGMA user_version", {}, &version) != SQLITE_OK ||
      id != kIndexApplicationId || version != kKeysIndexFormatVersion ||
      sqlite3_db_readonly(idx_.get(), "main") == 1) {
    return Status::Ok();
  }
  // `ordered` and `merged` mean what they meant; the keys in record order are no longer kept
  // (dropping the table drops its triggers).
  const int code = sqlite::Exec(idx_.get(),
                                "BEGIN IMMEDIATE; DROP TABLE IF EXISTS keys; "
                                "PRAGMA user_version=3; COMMIT");
  if (code != SQLITE_OK) {
    sqlite::Exec(idx_.get(), "ROLLBACK");
    return Failure(idx_, code, "cannot bring index file to format version 3", indexPath_);
  }
  return Status::Ok();
}

Status TableFile::Impl::ReadFields() {
  if (Status s = ReadFieldDefs(db_, path_, &schema_.fields); !s.ok()) return s;
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    if (schema_.fields[i].type == FieldType::kAutoInc) {
      autoIncFields_.push_back(static_cast<int>(i));
    }
  }
  return Status::Ok();
}

Status TableFile::Impl::ReadTags() {
  Statement stmt;
  int code = stmt.Prepare(idx_.get(), "SELECT tag, name, field FROM tags ORDER BY tag");
  if (code != SQLITE_OK) {
    return Status::Error(
        StatusCode::kInvalid,
        "not an index file: " + indexPath_ + " (no index tags: " + idx_.ErrorText(code) + ")");
  }
  const NameIndex fields = NameIndex::OfFields(schema_.fields);
  while ((code = stmt.Step()) == SQLITE_ROW) {
    if (tagId_.size() == kMaxTagCount) {
      return Status::Error(StatusCode::kInvalid, "index file " + indexPath_ + " has more than " +
                                                     std::to_string(kMaxTagCount) + " tags");
    }
    IndexTag tag{stmt.ColumnText(1), stmt.ColumnText(2)};
    const std::optional<size_t> found = fields.Find(tag.field);
    const int ordinal = found ? static_cast<int>(*found) : -1;
    if (ordinal < 0) {
      return Status::Error(StatusCode::kInvalid, "index file " + indexPath_ + ": tag " + tag.name +
                                                     " keys a field " + tag.field +
                                                     " that the table has not");
    }
    tag.field = schema_.fields[static_cast<size_t>(ordinal)].name;
    tagId_.push_back(stmt.ColumnInt(0));
    tagField_.push_back(ordinal);
    schema_.tags.push_back(std::move(tag));
  }
  if (code != SQLITE_DONE) {
    return Failure(idx_, code, "cannot read the tags of index file", indexPath_);
  }
  return Status::Ok();
}

Status TableFile::Impl::Prepare() {
  // The record number is left to the engine, which gives one above the highest and appends to
  // the end of the tree without looking for the place.
  std::string columns;
  for (const FieldDef& field : schema_.fields) {
    columns += (columns.empty() ? "" : ", ") + QuoteIdentifier(field.name);
  }
  const size_t perRecord = schema_.fields.size();
  const auto maxParameters =
      static_cast<size_t>(sqlite3_limit(db_.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  recordsPerInsert_ = std::clamp<size_t>(maxParameters / perRecord, 1, kRowsPerInsert);
  const std::string insertRecords = "INSERT INTO main.records (" + columns + ") VALUES ";
  int code = insertRecord_.Prepare(db_.get(), insertRecords + RowsOfParameters(1, perRecord));
  if (code == SQLITE_OK) {
    code = insertRecords_.Prepare(db_.get(),
                                  insertRecords + RowsOfParameters(recordsPerInsert_, perRecord));
  }
  // A key already in its place (left there by a damaged mark) is kept, not refused.
  for (int keepHeld = 0; keepHeld < 2 && code == SQLITE_OK; ++keepHeld) {
    const std::string insertOrdered = std::string("INSERT ") + (keepHeld ? "OR IGNORE " : "") +
                                      "INTO ordered (tag, present, \"key\", record) VALUES ";
    code = insertOrdered_[keepHeld].Prepare(idx_.get(), insertOrdered + RowsOfParameters(1, 4));
    if (code == SQLITE_OK) {
      code = insertOrderedRows_[keepHeld].Prepare(
          idx_.get(), insertOrdered + RowsOfParameters(kRowsPerInsert, 4));
    }
  }
  for (int ordinal : autoIncFields_) {
    if (code != SQLITE_OK) break;
    Statement stmt;
    code = stmt.Prepare(db_.get(),
                        "SELECT max(" +
                            QuoteIdentifier(schema_.fields[static_cast<size_t>(ordinal)].name) +
                            ") FROM main.records");
    maxAutoInc_.push_back(std::move(stmt));
  }
  if (code != SQLITE_OK) {
    return Status::Error(StatusCode::kInvalid,
                         "table file " + path_ + " or its index file has a bad layout (" +
                             db_.ErrorText(code) + "; " + idx_.ErrorText(code) + ")");
  }
  return Status::Ok();
}

Status TableFile::Impl::SortRecordKeys(KeySorter& sorter, size_t tag, int64_t above, int64_t upto) {
  const std::string& field = schema_.fields[static_cast<size_t>(tagField_[tag])].name;
  Statement records;
  int code =
      records.Prepare(db_.get(), "SELECT _recno, " + QuoteIdentifier(field) +
                                     " FROM main.records WHERE _recno > ?1 AND _recno <= ?2");
  if (code == SQLITE_OK) code = records.BindInt(1, above);
  if (code == SQLITE_OK) code = records.BindInt(2, upto);
  if (code != SQLITE_OK) return SqlFailure(code, "cannot read the keys of table file");
  sorter.Clear();
  while ((code = records.Step()) == SQLITE_ROW) {
    if (Status s = sorter.Add(records.Column(1), records.ColumnInt(0)); !s.ok()) return s;
  }
  if (code != SQLITE_DONE) return SqlFailure(code, "cannot read the keys of table file");
  return Status::Ok();
}

Status TableFile::Impl::CheckOrder(size_t tag) {
  const int64_t id = tagId_[tag];
  const std::string where = "index file " + indexPath_ + ": tag " + schema_.tags[tag].name;
  const auto fail = [&](int code) {
    return Failure(idx_, code, "cannot check index file", indexPath_);
  };
  std::optional<int64_t> upto;
  int code = RunInts(idx_.get(), "SELECT upto FROM merged WHERE tag = ?1", {id}, &upto);
  if (code != SQLITE_OK) return fail(code);
  if (!upto) return Status::Error(StatusCode::kCorrupt, where + " has no merged mark");
  // Both in key order: `ordered` as it is kept, the records' keys up to upto sorted the same way.
  KeySorter expected(sorters_[tag]->directory(), kKeySortMemory);
  if (Status s = SortRecordKeys(expected, tag, 0, *upto); !s.ok()) return s;
  Statement ordered;
  code = ordered.Prepare(idx_.get(),
                         "SELECT CASE WHEN present THEN \"key\" END, record FROM ordered "
                         "WHERE tag = ?1 ORDER BY present, \"key\", record");
  if (code == SQLITE_OK) code = ordered.BindInt(1, id);
  if (code != SQLITE_OK) return fail(code);
  // What `ordered` holds that is not a record's key, at the first place where the two differ.
  const auto extra = [&](int64_t record) {
    if (record > *upto) {
      return Status::Error(StatusCode::kCorrupt, where + " holds record " + std::to_string(record) +
                                                     " in key order beyond its keys up to record " +
                                                     std::to_string(*upto));
    }
    return Status::Error(StatusCode::kCorrupt, where + " holds a wrong key for record " +
                                                   std::to_string(record) + " in key order");
  };
  Value held;
  int64_t heldRecord = 0;
  int step = SQLITE_ROW;
  const auto next = [&] {
    step = ordered.Step();
    if (step == SQLITE_ROW) {
      held = ordered.Column(0);
      heldRecord = ordered.ColumnInt(1);
    }
  };
  next();
  Status result = expected.Drain([&](const SortedKey& key) -> Status {
    if (step != SQLITE_ROW && step != SQLITE_DONE) return fail(step);
    if (step == SQLITE_ROW) {
      const SortedKey heldKey = SortedKey::Of(held, heldRecord);
      if (heldKey.SameAs(key)) {
        next();
        return Status::Ok();
      }
      if (CompareKeys(heldKey, key) < 0) return extra(heldRecord);
    }
    return Status::Error(StatusCode::kCorrupt, where + " does not hold the key of record " +
                                                   std::to_string(key.record) + " in key order");
  });
  if (!result.ok()) return result;
  if (step == SQLITE_ROW) return extra(heldRecord);
  if (step != SQLITE_DONE) return fail(step);
  return Status::Ok();
}

Status TableFile::Impl::Begin(const std::string& what) {
  int code = sqlite::Exec(db_.get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return SqlFailure(code, what);
  code = sqlite::Exec(idx_.get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return Rollback(Failure(idx_, code, what, indexPath_));
  return Status::Ok();
}

Status TableFile::Impl::Rollback(Status failure) {
  for (Connection* connection : {&idx_, &db_}) {
    if (!connection->isOpen() || sqlite3_get_autocommit(connection->get()) != 0) continue;
    const int code = sqlite::Exec(connection->get(), "ROLLBACK");
    if (code != SQLITE_OK) {
      failure = Status::Error(
          failure.ok() ? StatusCode::kIoError : failure.code(),
          failure.text() + "; the rollback failed too (" + connection->ErrorText(code) + ")");
    }
  }
  return failure;
}

Status TableFile::Impl::Reconcile() {
  // Both files are locked for writing, so that no other program's commit falls between the
  // reading of the records and of the index.
  const std::string what = "cannot bring the index up to date for table file";
  if (Status s = Begin(what); !s.ok()) return s;
  const auto indexFailure = [&](int code) {
    return Rollback(Failure(idx_, code, what, indexPath_));
  };
  // Rows of tags that are gone. The tags present are found by seeking from one to the next, so
  // that this costs a few lookups, not a pass over every key.
  for (const char* table : {"ordered", "merged"}) {
    std::vector<int64_t> strays;
    std::optional<int64_t> tag = INT64_MIN;
    for (;;) {
      const int64_t after = *tag;
      int code =
          RunInts(idx_.get(),
                  std::string("SELECT tag FROM ") + table + " WHERE tag > ?1 ORDER BY tag LIMIT 1",
                  {after}, &tag);
      if (code != SQLITE_OK) return indexFailure(code);
      if (!tag) break;
      // A damaged tree may give a tag again or go back; the seek would then never end.
      if (*tag <= after) {
        return Rollback(Status::Error(
            StatusCode::kCorrupt,
            "index file " + indexPath_ + " is damaged: its " + table + " rows are out of order"));
      }
      if (std::find(tagId_.begin(), tagId_.end(), *tag) == tagId_.end()) strays.push_back(*tag);
    }
    for (int64_t stray : strays) {
      int code =
          RunInts(idx_.get(), std::string("DELETE FROM ") + table + " WHERE tag = ?1", {stray});
      if (code != SQLITE_OK) return indexFailure(code);
    }
  }

  std::optional<int64_t> recordMax;
  int code = RunInts(db_.get(), "SELECT max(_recno) FROM main.records", {}, &recordMax);
  if (code != SQLITE_OK) return Rollback(SqlFailure(code, what));
  std::optional<int64_t> recordCount;  // of the records up to each tag's mark, when needed
  int64_t countedUpto = -1;

  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    const int64_t id = tagId_[tag];
    std::optional<int64_t> upto;
    std::optional<int64_t> verify;
    code = RunInts(idx_.get(), "SELECT upto FROM merged WHERE tag = ?1", {id}, &upto);
    if (code == SQLITE_OK) {
      code = RunInts(idx_.get(), "SELECT verify FROM merged WHERE tag = ?1", {id}, &verify);
    }
    if (code != SQLITE_OK) return indexFailure(code);
    // A tag without its row in merged, or marked, is ordered anew from every record; so is one
    // whose order holds more or fewer keys than there are records up to its mark (rows put into
    // `ordered` by other tools, records removed from the table).
    bool rebuild = !upto || !verify || *verify != 0;
    if (!rebuild) {
      std::optional<int64_t> orderedCount;
      code =
          RunInts(idx_.get(), "SELECT count(*) FROM ordered WHERE tag = ?1", {id}, &orderedCount);
      if (code != SQLITE_OK) return indexFailure(code);
      if (countedUpto != *upto) {
        code = *upto >= recordMax.value_or(0)
                   ? RunInts(db_.get(), "SELECT count(*) FROM main.records", {}, &recordCount)
                   : RunInts(db_.get(), "SELECT count(*) FROM main.records WHERE _recno <= ?1",
                             {*upto}, &recordCount);
        if (code != SQLITE_OK) return Rollback(SqlFailure(code, what));
        countedUpto = *upto;
      }
      rebuild = orderedCount != recordCount;
    }
    if (rebuild) {
      code = RunInts(idx_.get(), "DELETE FROM ordered WHERE tag = ?1", {id});
      if (code != SQLITE_OK) return indexFailure(code);
      upto = 0;
    }
    if (Status s = MergeTail(tag, *upto, rebuild, false, what); !s.ok()) return Rollback(s);
  }
  code = sqlite::Exec(idx_.get(), "COMMIT");
  if (code != SQLITE_OK) return indexFailure(code);
  return Rollback(Status::Ok());  // the table file was only read
}

Status TableFile::Impl::InsertSorted(int64_t tagId, KeySorter& sorter, bool keepHeld,
                                     const std::string& what, int* failure) {
  // The keys come in batches of whole statements' rows (the last batch may be short); the
  // sorter merges the next batch meanwhile.
  return sorter.DrainInBatches(
      kRowsPerInsert * kStatementsPerBatch, [&](const std::vector<SortedKey>& keys) -> Status {
        for (size_t first = 0; first < keys.size();) {
          const bool whole = keys.size() - first >= kRowsPerInsert;
          Statement& insert = whole ? insertOrderedRows_[keepHeld] : insertOrdered_[keepHeld];
          const size_t rows = whole ? kRowsPerInsert : 1;
          int rc = SQLITE_OK;
          for (size_t row = 0; row < rows && rc == SQLITE_OK; ++row) {
            rc = BindOrderedRow(insert.get(), static_cast<int>(row) * 4 + 1, tagId,
                                keys[first + row]);
          }
          if (rc == SQLITE_OK) rc = insert.Step();
          insert.Reset();
          if (rc != SQLITE_DONE) {
            *failure = rc;
            return Failure(idx_, rc, what, indexPath_);
          }
          first += rows;
        }
        return Status::Ok();
      });
}

Status TableFile::Impl::MergeTail(size_t tag, int64_t upto, bool rewrite, bool fromSorter,
                                  const std::string& what) {
  const int64_t id = tagId_[tag];
  KeySorter& sorter = *sorters_[tag];
  std::optional<int64_t> last;
  int code = RunInts(db_.get(), "SELECT max(_recno) FROM main.records", {}, &last);
  if (code != SQLITE_OK) return SqlFailure(code, what);
  const int64_t high = last.value_or(0);
  if (high > upto) {
    // The sorter serves when it holds the keys of every record number above the mark: as
    // many keys as numbers, all in that range, no number twice (each record is added once).
    // Records another program removed meanwhile show at the next open, whose count of the
    // records up to the mark then differs from the keys in order, and the order is built anew.
    const bool useSorter = fromSorter && !sorter.failed() && sorter.lowestRecord() == upto + 1 &&
                           sorter.highestRecord() == high &&
                           static_cast<int64_t>(sorter.count()) == high - upto;
    Status inserted;
    if (useSorter) {
      // Above the mark `ordered` holds nothing, unless the mark was damaged while the table was
      // open: a key found in its place then undoes this tag's merge, which is done again from
      // the records, keeping the keys that are there.
      int failure = SQLITE_OK;
      code = sqlite::Exec(idx_.get(), "SAVEPOINT merge_tail");
      if (code != SQLITE_OK) return Failure(idx_, code, what, indexPath_);
      inserted = InsertSorted(id, sorter, false, what, &failure);
      if (!inserted.ok() && (failure & 0xff) == SQLITE_CONSTRAINT) {
        code = sqlite::Exec(idx_.get(), "ROLLBACK TO merge_tail");
        if (code != SQLITE_OK) return Failure(idx_, code, what, indexPath_);
        if (Status s = SortRecordKeys(sorter, tag, upto, high); !s.ok()) return s;
        inserted = InsertSorted(id, sorter, true, what, &failure);
      }
      code = sqlite::Exec(idx_.get(), "RELEASE merge_tail");
      if (inserted.ok() && code != SQLITE_OK) return Failure(idx_, code, what, indexPath_);
    } else {
      if (Status s = SortRecordKeys(sorter, tag, upto, high); !s.ok()) return s;
      int failure = SQLITE_OK;
      inserted = InsertSorted(id, sorter, true, what, &failure);
    }
    if (!inserted.ok()) return inserted;
  }
  sorter.Clear();
  // Nothing is written when nothing changes, so that an open and a close leave the file as it
  // was.
  if (rewrite || high > upto) {
    code =
        RunInts(idx_.get(), "INSERT OR REPLACE INTO merged (tag, upto, verify) VALUES (?1, ?2, 0)",
                {id, std::max(upto, high)});
    if (code != SQLITE_OK) return Failure(idx_, code, what, indexPath_);
  }
  return Status::Ok();
}

Status TableFile::Impl::MergeAll() {
  if (tagId_.empty()) return Status::Ok();
  const std::string what = "cannot put the keys in order in index file";
  int code = sqlite::Exec(idx_.get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return Failure(idx_, code, what, indexPath_);
  // The records are read in one snapshot; other programs may append meanwhile, above it.
  code = sqlite::Exec(db_.get(), "BEGIN");
  if (code != SQLITE_OK) return Rollback(SqlFailure(code, what));
  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    std::optional<int64_t> upto;
    code = RunInts(idx_.get(), "SELECT upto FROM merged WHERE tag = ?1", {tagId_[tag]}, &upto);
    if (code != SQLITE_OK) return Rollback(Failure(idx_, code, what, indexPath_));
    // Without its row the tag waits for the next open, which orders it whole.
    if (!upto) {
      sorters_[tag]->Clear();
      continue;
    }
    if (Status s = MergeTail(tag, *upto, false, true, what); !s.ok()) return Rollback(s);
  }
  code = sqlite::Exec(idx_.get(), "COMMIT");
  if (code != SQLITE_OK) return Rollback(Failure(idx_, code, what, indexPath_));
  return Rollback(Status::Ok());  // the table file was only read
}

Status TableFile::Impl::MergeAllGuarded() {
  StartCheckpoint(0);
  Status status;
  try {
    status = MergeAll();
  } catch (...) {
    status = StatusOfCurrentException("cannot put the keys in order in index file", indexPath_);
    status = Guarded("cannot put the keys in order in index file", indexPath_,
                     [&] { return Rollback(status); });
  }
  return status;
}

Status TableFile::Impl::WriteGroup(RecordGroup& group, double* nanoseconds) {
  assert(!group.empty() && nanoseconds != nullptr);
  const Clock::time_point started = Clock::now();
  int code = sqlite::Exec(db_.get(), "BEGIN IMMEDIATE");
  if (code != SQLITE_OK) return SqlFailure(code, "cannot write to table file");
  std::vector<int64_t> next;
  for (Statement& stmt : maxAutoInc_) {
    code = stmt.Step();
    if (code != SQLITE_ROW)
      return Rollback(SqlFailure(code, "cannot number a record of table file"));
    next.push_back(stmt.ColumnInt(0) + 1);
    stmt.Reset();
  }
  // The engine numbers each record one above the highest, so the group's numbers follow the
  // highest now; that they did is checked below.
  std::optional<int64_t> highest;
  code = RunInts(db_.get(), "SELECT max(_recno) FROM main.records", {}, &highest);
  if (code != SQLITE_OK) return Rollback(SqlFailure(code, "cannot number a record of table file"));
  int64_t recno = highest.value_or(0);
  groupRecords_.clear();
  for (size_t record = 0; record < group.size(); ++record) {
    for (size_t i = 0; i < autoIncFields_.size(); ++i) {
      if (next[i] > INT32_MAX) {
        return Rollback(Status::Error(
            StatusCode::kArgument,
            "cannot append to table file: " + path_ + " (the auto-increment field " +
                schema_.fields[static_cast<size_t>(autoIncFields_[i])].name + " is full)"));
      }
      group.SetInteger(record, static_cast<size_t>(autoIncFields_[i]), next[i]++);
    }
    groupRecords_.push_back(++recno);
  }
  // Full batches of records through the batch statement, the rest one by one.
  const size_t batched = group.size() - group.size() % recordsPerInsert_;
  for (size_t first = 0; first < group.size();) {
    const bool inBatch = first < batched;
    Statement& insert = inBatch ? insertRecords_ : insertRecord_;
    const size_t rows = inBatch ? recordsPerInsert_ : 1;
    int parameter = 1;
    code = SQLITE_OK;
    for (size_t row = first; row < first + rows && code == SQLITE_OK; ++row) {
      for (size_t i = 0; i < schema_.fields.size() && code == SQLITE_OK; ++i) {
        code = group.Bind(insert.get(), parameter++, row, i);
      }
    }
    if (code == SQLITE_OK) code = insert.Step();
    insert.Reset();
    if (code != SQLITE_DONE) return Rollback(SqlFailure(code, "cannot append to table file"));
    first += rows;
  }
  if (sqlite3_last_insert_rowid(db_.get()) != recno) {
    return Rollback(Status::Error(
        StatusCode::kIoError,
        "cannot append to table file: " + path_ + " (the records were not numbered in order)"));
  }
  code = sqlite::Exec(db_.get(), "COMMIT");
  if (code != SQLITE_OK) return Rollback(SqlFailure(code, "cannot commit to table file"));
  // The records are stored. Their keys wait in the sorters for the merge at Close; a sorter
  // that cannot keep them (its run file cannot be written) leaves the merge to read them from
  // the records.
  for (size_t tag = 0; tag < sorters_.size(); ++tag) {
    KeySorter& sorter = *sorters_[tag];
    const size_t field = static_cast<size_t>(tagField_[tag]);
    for (size_t i = 0; i < group.size() && !sorter.failed(); ++i) {
      (void)sorter.Add(group.Key(i, field, groupRecords_[i]));
    }
  }
  *nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - started).count();
  return Status::Ok();
}

Status TableFile::Impl::WriteInFlight(std::unique_lock<std::mutex>& lock) noexcept {
  assert(lock.owns_lock() && !writing_ && !inFlight_.empty());
  writing_ = true;
  lock.unlock();
  double nanoseconds = 0;
  Status status;
  try {
    status = WriteGroup(inFlight_, &nanoseconds);
  } catch (...) {
    // Memory ran out before the commit (after it nothing throws): nothing of the group is stored.
    status = StatusOfCurrentException("cannot append to table file", path_);
    status = Guarded("cannot append to table file", path_, [&] { return Rollback(status); });
  }
  const size_t written = inFlight_.size();
  lock.lock();
  writing_ = false;
  if (status.ok()) {
    if (written >= kMinGroup) {
      rowNanoseconds_ = (rowNanoseconds_ + nanoseconds / static_cast<double>(written)) / 2;
      UpdateGroupLimit();
    }
    inFlight_.clear();
    deferred_ = Status::Ok();  // a failure is over once its group is written
    writtenWake_.notify_all();
    return status;
  }
  if (!stopping_) {
    // The caller was told those records were posted, and they are not in the table: they are
    // tried again by the writer a little later, or by the next commit.
    retryAt_ = Clock::now() + kGroupAge;
    status = Guarded("cannot append to table file", path_, [&] {
      return Status::Error(status.code(), status.text() + "; " +
                                              std::to_string(inFlight_.size() + pending_.size()) +
                                              " appended records are not stored yet");
    });
  }
  // The failure is sticky until a write succeeds; when even its copy finds no memory, the short
  // text stands for it.
  deferred_ = Guarded("cannot append to table file", path_, [&] { return status; });
  writtenWake_.notify_all();
  return status;
}

Status TableFile::Impl::WriteAll(std::unique_lock<std::mutex>& lock) {
  assert(lock.owns_lock());
  writtenWake_.wait(lock, [this] { return !writing_; });
  while (!inFlight_.empty() || !pending_.empty()) {
    if (inFlight_.empty()) inFlight_.swap(pending_);
    if (Status s = WriteInFlight(lock); !s.ok()) return s;
  }
  return Status::Ok();
}

int TableFile::Impl::OnWalCommit(void* self, sqlite3* db, const char*, int pages) {
  auto* impl = static_cast<Impl*>(self);
  const int file = db == impl->db_.get() ? 0 : 1;
  if (pages >= impl->checkpointPages_[file]) impl->StartCheckpoint(file);
  return SQLITE_OK;
}

void TableFile::Impl::StartCheckpoint(int file) {
  {
    std::lock_guard<std::mutex> lock(checkpointMutex_);
    checkpointDue_[file] = true;
  }
  checkpointWake_.notify_one();
}

void TableFile::Impl::CheckpointLoop() noexcept {
  // Only the locking could throw here; a checkpointer that stops leaves the log longer until the
  // table is closed, which copies it back.
  try {
    CheckpointUntilStopped();
  } catch (const std::system_error&) {
  }
}

void TableFile::Impl::CheckpointUntilStopped() {
  std::unique_lock<std::mutex> lock(checkpointMutex_);
  while (!checkpointStopping_) {
    if (!checkpointDue_[0] && !checkpointDue_[1]) {
      checkpointWake_.wait(lock);
      continue;
    }
    for (int file = 0; file < 2; ++file) {
      if (!checkpointDue_[file]) continue;
      checkpointDue_[file] = false;
      Connection& connection = file == 0 ? checkpointDb_ : checkpointIdx_;
      lock.unlock();
      // A passive checkpoint copies what no reader still needs and never waits for a writer.
      // When it cannot finish (another program checkpoints, or reads an old snapshot) the log
      // is only longer for a while: the records are safe in it, and the next commit asks again.
      sqlite3_wal_checkpoint_v2(connection.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                nullptr);
      lock.lock();
    }
  }
}

void TableFile::Impl::TimerLoop() noexcept {
  // Writing a group turns every failure into deferred_; only the locking could throw here, and
  // then the group is left to Commit and Close, which write it in their own thread.
  try {
    WriteUntilStopped();
  } catch (const std::system_error&) {
  }
}

void TableFile::Impl::WriteUntilStopped() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const Clock::time_point now = Clock::now();
    if (writing_) {
      // Commit has the turn; it gives it back when done.
      writtenWake_.wait(lock);
      continue;
    }
    if (!inFlight_.empty()) {
      if (now < retryAt_ && !deferred_.ok()) {
        writerWake_.wait_until(lock, retryAt_);
        continue;
      }
      WriteInFlight(lock);  // a failure is kept in deferred_ for the next Append or Commit
      continue;
    }
    if (pending_.empty()) {
      writerWake_.wait(lock);
      continue;
    }
    const Clock::time_point due = groupStart_ + kGroupAge;
    if (now < due) {
      writerWake_.wait_until(lock, due);
      continue;
    }
    inFlight_.swap(pending_);
  }
}

Status TableFile::Impl::Append(const std::vector<Value>& record) {
  if (closed_) return Status::Error(StatusCode::kArgument, "table is closed: " + path_);
  if (record.size() != schema_.fields.size()) {
    return Status::Error(StatusCode::kArgument, "cannot append to table file: " + path_ + " (" +
                                                    std::to_string(record.size()) + " values for " +
                                                    std::to_string(schema_.fields.size()) +
                                                    " fields)");
  }
  // Every value is checked before the record is taken, so that a refused record leaves nothing.
  for (size_t i = 0; i < record.size(); ++i) {
    const FieldDef& def = schema_.fields[i];
    if (def.type == FieldType::kAutoInc) continue;
    // The usual value, a text that fits its character field, needs no more than this.
    if (const auto* text = std::get_if<std::string>(&record[i]);
        text != nullptr && def.type == FieldType::kCharacter &&
        text->size() <=
            std::min(static_cast<size_t>(def.length), static_cast<size_t>(maxLength_))) {
      continue;
    }
    if (Status s = CheckValueForm(def, record[i]); !s.ok()) {
      return Status::Error(s.code(),
                           "cannot append to table file: " + path_ + " (" + s.text() + ")");
    }
    size_t size = 0;
    if (const auto* text = std::get_if<std::string>(&record[i])) size = text->size();
    if (const auto* bytes = std::get_if<Bytes>(&record[i])) size = bytes->data.size();
    if (size > static_cast<size_t>(maxLength_)) {
      return Status::Error(StatusCode::kArgument, "cannot append to table file: " + path_ +
                                                      " (field " + def.name +
                                                      " holds more bytes than a record may)");
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!deferred_.ok()) return deferred_;
  // A group that has grown old is taken by the writer itself, at its due time or as soon as it
  // has written the one before; here only the size of a group is watched.
  if (!pending_.empty() && (pending_.size() >= groupLimit_ || pending_.bytes() >= kMaxGroupBytes)) {
    // The group is full: hand it to the writer, once the one before it is written.
    writtenWake_.wait(lock, [this] { return (inFlight_.empty() && !writing_) || !deferred_.ok(); });
    if (!deferred_.ok()) return deferred_;
    inFlight_.swap(pending_);
    writerWake_.notify_one();
  }
  if (pending_.empty()) {
    groupStart_ = Clock::now();
    writerWake_.notify_one();
  }
  pending_.Add(schema_.fields, record);
  return Status::Ok();
}

Status TableFile::Impl::Commit() {
  if (closed_) return Status::Error(StatusCode::kArgument, "table is closed: " + path_);
  std::unique_lock<std::mutex> lock(mutex_);
  return WriteAll(lock);
}

Status TableFile::Impl::Close() {
  if (closed_) return Status::Ok();
  if (timer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    writerWake_.notify_all();
    writtenWake_.notify_all();
    timer_.join();
  }
  Status result;
  // After a failed open nothing was appended, and nothing is merged: the tags and their sorters
  // may be half read.
  if (ready_) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (Status s = WriteAll(lock); !s.ok()) {
      const size_t lost = inFlight_.size() + pending_.size();
      result = Status::Error(
          s.code(), s.text() + "; " + std::to_string(lost) + " appended records were not stored");
      inFlight_.clear();
      pending_.clear();
    } else if (Status m = MergeAllGuarded(); !m.ok()) {
      // The records and their keys are stored; only their place in key order waits.
      result = Status::Error(m.code(), m.text() + "; every record is stored, and the next open " +
                                           "puts their keys in order");
    }
  }
  if (checkpointer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(checkpointMutex_);
      checkpointStopping_ = true;
    }
    checkpointWake_.notify_all();
    checkpointer_.join();
  }
  for (Connection* connection : {&checkpointDb_, &checkpointIdx_}) {
    const int code = connection->Close();
    if (code != SQLITE_OK && result.ok()) {
      result = Failure(*connection, code, "cannot close",
                       connection == &checkpointDb_ ? path_ : indexPath_);
    }
  }
  insertRecord_ = Statement();
  insertRecords_ = Statement();
  for (int keepHeld = 0; keepHeld < 2; ++keepHeld) {
    insertOrdered_[keepHeld] = Statement();
    insertOrderedRows_[keepHeld] = Statement();
  }
  maxAutoInc_.clear();
  // The last connection to each file closes it: the index file's copies its log back and syncs,
  // the table file's removes the log that the checkpointer copied back. Neither waits for the
  // other, so the table file is closed beside, in a thread of its own where one can be had.
  int tableCode = SQLITE_OK;
  std::thread tableCloser;
  try {
    tableCloser = std::thread([this, &tableCode] { tableCode = db_.Close(); });
  } catch (const std::system_error&) {
  }
  int code = idx_.Close();
  if (tableCloser.joinable()) {
    tableCloser.join();
  } else {
    tableCode = db_.Close();
  }
  if (code != SQLITE_OK && result.ok()) {
    result = Failure(idx_, code, "cannot close index file", indexPath_);
  }
  if (tableCode != SQLITE_OK && result.ok()) {
    result = SqlFailure(tableCode, "cannot close table file");
  }
  // Only now, with no connection left, may the lock descriptors be closed.
  tableLock_.reset();
  indexLock_.reset();
  setLock_.reset();
  closed_ = true;
  ready_ = false;
  return result;
}

Status TableFile::Impl::RecordCount(int64_t* count) {
  assert(count != nullptr);
  if (Status s = Commit(); !s.ok()) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt;
  int code = stmt.Prepare(db_.get(), "SELECT count(*) FROM main.records");
  if (code == SQLITE_OK) code = stmt.Step();
  if (code != SQLITE_ROW) return SqlFailure(code, "cannot count the records of table file");
  *count = stmt.ColumnInt(0);
  return Status::Ok();
}

Status TableFile::Impl::ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit) {
  if (Status s = Commit(); !s.ok()) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string columns;
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    columns += (i > 0 ? ", " : "") + QuoteIdentifier(schema_.fields[i].name);
  }
  Statement stmt;
  int code = stmt.Prepare(db_.get(), "SELECT " + columns + " FROM main.records ORDER BY _recno");
  if (code != SQLITE_OK) return SqlFailure(code, "cannot read the records of table file");
  std::vector<Value> values(schema_.fields.size());
  while ((code = stmt.Step()) == SQLITE_ROW) {
    for (size_t i = 0; i < values.size(); ++i) values[i] = stmt.Column(static_cast<int>(i));
    if (!visit(values)) return Status::Ok();
  }
  if (code != SQLITE_DONE) return SqlFailure(code, "cannot read the records of table file");
  return Status::Ok();
}

Status TableFile::Impl::Check() {
  if (Status s = Commit(); !s.ok()) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    return CheckFiles();
  } catch (...) {
    Status status = StatusOfCurrentException("cannot check table file", path_);
    return Guarded("cannot check table file", path_, [&] { return Rollback(status); });
  }
}

Status TableFile::Impl::CheckFiles() {
  // Write transactions keep other programs' commits out while both files are read.
  if (Status s = Begin("cannot check table file"); !s.ok()) return s;
  int code = SQLITE_OK;
  const auto corrupt = [this](const std::string& text) {
    return Rollback(Status::Error(StatusCode::kCorrupt, text));
  };

  const std::pair<Connection*, const std::string*> files[] = {{&db_, &path_}, {&idx_, &indexPath_}};
  for (const auto& [connection, filePath] : files) {
    // The table file's only indexes are those of the auto-increment fields, from whose highest
    // number the writer numbers new records; where there are any, the full check compares them
    // with the records too (the quick one checks only that each tree is whole).
    const bool full = connection == &db_ && !autoIncFields_.empty();
    Statement stmt;
    code = stmt.Prepare(connection->get(), full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
    std::string verdict;
    while (code == SQLITE_OK && stmt.Step() == SQLITE_ROW) {
      if (!verdict.empty()) verdict += "; ";
      verdict += stmt.ColumnText(0);
    }
    if (code != SQLITE_OK) {
      return Rollback(Failure(*connection, code, "cannot check file", *filePath));
    }
    if (verdict != "ok") return corrupt("file " + *filePath + " is damaged: " + verdict);
  }

  std::string columns = "_recno";
  for (const FieldDef& field : schema_.fields) columns += ", " + QuoteIdentifier(field.name);
  Statement records;
  code = records.Prepare(db_.get(), "SELECT " + columns + " FROM main.records ORDER BY _recno");
  if (code != SQLITE_OK) return Rollback(SqlFailure(code, "cannot check table file"));
  while ((code = records.Step()) == SQLITE_ROW) {
    const int64_t recno = records.ColumnInt(0);
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
      const FieldDef& def = schema_.fields[i];
      const Value value = records.Column(static_cast<int>(i + 1));
      std::string fault;
      if (def.type == FieldType::kAutoInc) {
        const auto* number = std::get_if<int64_t>(&value);
        if (number == nullptr || *number < 1 || *number > INT32_MAX) {
          fault = "field " + def.name + " (autoinc) holds no record number";
        }
      } else if (Status s = CheckValueForm(def, value); !s.ok()) {
        fault = s.text();
      } else if (StoredForm(def, value).index() != value.index()) {
        fault = "field " + def.name + " (" + std::string(FieldTypeKeyword(def.type)) +
                ") holds a value in the wrong storage class";
      }
      if (!fault.empty()) {
        return corrupt("record " + std::to_string(recno) + " of " + path_ + ": " + fault);
      }
    }
  }
  if (code != SQLITE_DONE) return Rollback(SqlFailure(code, "cannot check table file"));

  for (size_t tag = 0; tag < tagId_.size(); ++tag) {
    if (Status s = CheckOrder(tag); !s.ok()) return Rollback(s);
  }
  Statement orphans;
  code = orphans.Prepare(idx_.get(),
                         "SELECT count(*) FROM ordered WHERE tag NOT IN (SELECT tag FROM tags)");
  if (code == SQLITE_OK) code = orphans.Step();
  if (code != SQLITE_ROW) {
    return Rollback(Failure(idx_, code, "cannot check index file", indexPath_));
  }
  if (orphans.ColumnInt(0) != 0) {
    return corrupt("index file " + indexPath_ + ": keys of no tag");
  }
  return Rollback(Status::Ok());  // nothing was written
}

// ---------------------------------------------------------------------------------------------

TableFile::TableFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TableFile::~TableFile() = default;

const std::string& TableFile::path() const { return impl_->path(); }
const TableSchema& TableFile::schema() const { return impl_->schema(); }
Status TableFile::Append(const std::vector<Value>& record) {
  // A record that finds no memory is refused whole; the records before it are kept.
  return Guarded("cannot append to table file", impl_->path(),
                 [&] { return impl_->Append(record); });
}
Status TableFile::Commit() { return impl_->Commit(); }
Status TableFile::Close() { return impl_->Close(); }
Status TableFile::RecordCount(int64_t* count) const { return impl_->RecordCount(count); }
Status TableFile::ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit) const {
  return impl_->ForEachRecord(visit);
}
Status TableFile::Check() const { return impl_->Check(); }
const std::string& TableFile::repairNote() const { return impl_->repairNote(); }

bool TableFile::unfinished() const { return impl_->unfinished(); }

Status TableFile::Open(const std::string& tablePath, std::unique_ptr<TableFile>* table) {
  assert(table != nullptr);
  auto impl = std::make_unique<Impl>(tablePath);
  if (Status s = Guarded("cannot open table file", tablePath, [&] { return impl->OpenFiles(); });
      !s.ok()) {
    impl->Close();
    return s;
  }
  table->reset(new TableFile(std::move(impl)));
  return Status::Ok();
}

Status TableFile::Create(const std::string& tablePath, const TableSchema& schemaIn) {
  if (Status s = CheckSchema(schemaIn); !s.ok()) {
    return Status::Error(StatusCode::kInvalid,
                         "cannot create table file " + tablePath + ": " + s.text());
  }
  TableSchema schema = schemaIn;
  const NameIndex fields = NameIndex::OfFields(schema.fields);
  for (IndexTag& tag : schema.tags) tag.field = schema.fields[*fields.Find(tag.field)].name;
  const std::string indexPath = IndexPathFor(tablePath);
  const std::pair<std::string, std::string> files[] = {{tablePath, "table file"},
                                                       {indexPath, "index file"}};
  for (const auto& [path, role] : files) {
    if (Exists(path)) return Status::Error(StatusCode::kAlreadyExists, role + " exists: " + path);
    for (const char* suffix : kJournalSuffixes) {
      if (Exists(path + suffix)) {
        return Status::Error(
            StatusCode::kAlreadyExists,
            "a log of an earlier " + role + " lies beside " + path + ": " + path + suffix);
      }
    }
  }
  std::vector<std::string> created;
  Status result;
  // Both files carry it, so that an index is known as this table's.
  const TableIdentity identity = TableIdentity::New();
  for (const auto& [path, role] : files) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      result =
          Status::Error(error == EEXIST ? StatusCode::kAlreadyExists : StatusCode::kIoError,
                        "cannot create " + role + ": " + path + " (" + std::strerror(error) + ")");
      break;
    }
    created.push_back(path);
    // SQLite writes a whole page at a time, and a write cut short (by a file-size limit, say)
    // reaches it without the system's reason: a file that may not grow to one page is refused
    // here, with the reason.
    const off_t page = &path == &files[0].first ? kTablePageSize : kIndexPageSize;
    const bool grows = ::ftruncate(fd, page) == 0 && ::ftruncate(fd, 0) == 0;
    const int error = errno;
    ::close(fd);
    if (!grows) {
      result = Status::Error(StatusCode::kIoError, "cannot create " + role + ": " + path + " (" +
                                                       std::strerror(error) + ")");
      break;
    }
  }

  if (result.ok()) {
    std::vector<std::string> statements = {
        "PRAGMA application_id=" + std::to_string(kTableApplicationId),
        "PRAGMA user_version=" + std::to_string(kTableFormatVersion)};
    for (const SchemaObject& object : TableFileObjects(schema.fields)) {
      statements.push_back(object.sql);
    }
    result = BuildFile(tablePath, "table file", kTablePageSize, statements, [&](Connection& db) {
      Statement insert;
      int code = insert.Prepare(db.get(),
                                "INSERT INTO fields (ordinal, name, type, length, decimals) "
                                "VALUES (?1, ?2, ?3, ?4, ?5)");
      for (size_t i = 0; i < schema.fields.size() && code == SQLITE_OK; ++i) {
        const FieldDef& field = schema.fields[i];
        insert.BindInt(1, static_cast<int64_t>(i));
        insert.BindText(2, field.name);
        insert.BindInt(3, static_cast<int>(field.type));
        insert.BindInt(4, field.length);
        insert.BindInt(5, field.decimals);
        code = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
        insert.Reset();
      }
      if (code != SQLITE_OK) return Failure(db, code, "cannot create table file", tablePath);
      return WriteIdentity(db.get(), tablePath, identity);
    });
  }
  if (result.ok()) {
    std::vector<std::string> statements = {
        "PRAGMA application_id=" + std::to_string(kIndexApplicationId),
        "PRAGMA user_version=" + std::to_string(kIndexFormatVersion)};
    for (const SchemaObject& object : IndexFileObjects()) statements.push_back(object.sql);
    result = BuildFile(indexPath, "index file", kIndexPageSize, statements, [&](Connection& db) {
      Statement insert;
      Statement merged;
      int code =
          insert.Prepare(db.get(), "INSERT INTO tags (tag, name, field) VALUES (?1, ?2, ?3)");
      if (code == SQLITE_OK) {
        code = merged.Prepare(db.get(), "INSERT INTO merged (tag, upto, verify) VALUES (?1, 0, 0)");
      }
      for (size_t i = 0; i < schema.tags.size() && code == SQLITE_OK; ++i) {
        insert.BindInt(1, static_cast<int64_t>(i + 1));
        insert.BindText(2, schema.tags[i].name);
        insert.BindText(3, schema.tags[i].field);
        code = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
        insert.Reset();
        if (code != SQLITE_OK) break;
        merged.BindInt(1, static_cast<int64_t>(i + 1));
        code = merged.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
        merged.Reset();
      }
      if (code != SQLITE_OK) return Failure(db, code, "cannot create index file", indexPath);
      return WriteIdentity(db.get(), indexPath, identity);
    });
  }
  if (!result.ok()) {
    for (const std::string& path : created) RemoveWithJournals(path);
  }
  return result;
}

Status TableFile::Settle(const std::string& tablePath) {
  const std::string indexPath = IndexPathFor(tablePath);
  if (Status s = CheckFilePresent(tablePath, "table file", "not a table file"); !s.ok()) return s;
  std::vector<std::pair<std::string, std::string>> files = {{tablePath, "table file"}};
  if (Exists(indexPath)) files.emplace_back(indexPath, "index file");

  std::vector<std::shared_ptr<FileLock>> locks;
  for (const auto& [path, role] : files) {
    std::shared_ptr<FileLock> lock;
    if (Status s = FileLock::Exclusive(path, role, &lock); !s.ok()) return s;
    locks.push_back(std::move(lock));
  }
  for (const auto& [path, role] : files) {
    bool journaled = false;
    for (const char* suffix : kJournalSuffixes) journaled = journaled || Exists(path + suffix);
    if (!journaled) continue;
    // Opening and reading replays or rolls back what a journal holds; closing the last
    // connection checkpoints a log into the file and removes it.
    Connection db;
    int code = db.Open(path, false);
    // As in an open: a file that cannot be written is not read, so no log index is left of it.
    if (code == SQLITE_OK && sqlite3_db_readonly(db.get(), "main") == 1) {
      return Status::Error(StatusCode::kIoError,
                           "cannot settle " + role + ": " + path + " (it cannot be written)");
    }
    if (code == SQLITE_OK) sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "SELECT count(*) FROM sqlite_schema");
    if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    if (code != SQLITE_OK) return Failure(db, code, "cannot settle " + role, path);
    code = db.Close();
    if (code != SQLITE_OK) return Failure(db, code, "cannot settle " + role, path);
    for (const char* suffix : kJournalSuffixes) {
      if (Exists(path + suffix)) {
        return Status::Error(StatusCode::kInUse, "cannot settle " + role + ": " + path + " (" +
                                                     path + suffix +
                                                     " remains; another program may hold it)");
      }
    }
  }
  return Status::Ok();
}

}  // namespace quorvane::storage
