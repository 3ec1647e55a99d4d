// A table of our engine: a table file ("customer.adt") holding the field definitions and the
// records, and beside it its index file ("customer.adi") holding the index tags and their keys.
// Both are SQLite databases; their formats are described at the top of FileLayout.cpp.
//
// Guarantees:
//  - Append stores a record whole or not at all, also if the process is killed at any instant.
//  - A record whose Append returned is committed (visible to other programs, kept if the
//    process is killed) within at most 100 ms, and at the latest by Commit or Close.
//  - Tables are opened shared and read-write: other processes may open and append to the same
//    table at the same time. Another program's short write makes us wait, not fail.
//  - While open, the table holds a shared advisory lock (flock) on its table file and its index
//    file, so that other code can tell that the files are in use.
//  - The index is in step with the records after every open (the open brings it up to date,
//    and rebuilds an index that belongs to another table or another copy of this one).
//  - While open, the table holds its set's lock shared (TableSetLock.h), so that no replace or
//    restore moves its files meanwhile.
//  - Names from a schema reach SQL only as quoted identifiers; values only as bound parameters.
// A TableFile is used from one thread at a time (its own writer and checkpointer threads aside).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/ImportEntry.h"
#include "engine/KeyMatches.h"
#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane::tablefiles {

// The index file that belongs to a table file: the same path with ".adi" in place of the
// extension (or appended when the name has none); a backup table's (".xdt") is its ".xdi".
std::string IndexPathFor(const std::string& tablePath);

class TableFile {
 public:
  // Creates a blank table file and its index file from the schema. Refuses (kAlreadyExists) when
  // either file exists; refuses (kInvalid) a schema with no fields, duplicate field names, a tag
  // on an unknown field or a bad type/length.
  static engine::Status Create(const std::string& tablePath, const engine::TableSchema& schema);

  // Opens an existing table and its index, shared and read-write. kNotFound names the missing
  // file; kInvalid says the file is not a table of ours, and why (OpenChecks.h: nothing of a
  // file is run or read before its SQL objects are known to be ours); kIoError for a file that
  // cannot be written, refused before it is read; kInvalid too for a table file with a second
  // name (a hard link). An exchange of the table or index with its backup that a killed restore
  // left half done (platform/FileServices.h, where the file system has no exchange in one step)
  // is finished or undone first, and repairNote() says so. A failed open leaves *table empty and
  // nothing of the table open. Close fails when the file under the table's name is no longer the
  // one it opened.
  // Requires: table != nullptr.
  static engine::Status Open(const std::string& tablePath, std::unique_ptr<TableFile>* table);

  // Brings a closed table to a settled state: nothing of it stands in a journal or log file
  // beside it, so the table and index files alone hold every committed record and may be moved
  // or copied. Fails (kInUse) when any program holds the table open.
  static engine::Status Settle(const std::string& tablePath);

  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;
  ~TableFile();  // closes; a failure to commit at that point is lost, so callers Close() first

  const std::string& path() const;
  const engine::TableSchema& schema() const;

  // Appends one record: one value per field in record order. An auto-increment field's value is
  // ignored; the engine numbers the record (one more than the highest number in the table).
  // Values of the wrong form for a field's type (ValueForm.h says which forms each type takes)
  // are refused with kArgument. A failed Append stores nothing of its record; it also fails when
  // earlier records could not be committed, until a Commit succeeds.
  // The values are copied; the record is left as given.
  engine::Status Append(const std::vector<engine::Value>& record);

  // Commits every appended record now.
  engine::Status Commit();

  // Commits and closes; afterwards only the destructor may be called.
  engine::Status Close();

  engine::Status RecordCount(int64_t* count) const;

  // Calls visit for every record in record order, with the values in field order (in their
  // stored forms, see ValueForm.h); stops early when visit returns false. Commits first.
  // Requires: visit does not use this table.
  engine::Status ForEachRecord(
      const std::function<bool(const std::vector<engine::Value>&)>& visit) const;

  // Verifies the table and its index: every record whole (one value of the right form per field)
  // and every record's keys in the index, and nothing else. kCorrupt with the reason otherwise.
  engine::Status Check() const;

  // What the open mended, for check to say ("" when nothing): an index that belonged to another
  // table, or to another copy of this one, rebuilt from the records (TableIdentity.h).
  const std::string& repairNote() const;

  // The table's unfinished mark (TableIdentity.h) as the open found it. Only a replace sets the
  // mark, on fresh copies, holding the set's lock alone; so while the table is open, holding
  // that lock shared, the mark is set only if it was set at the open.
  bool unfinished() const;

  // The import history and update by key (Table.h says what each does; TableHistory.h how).
  engine::Status BeginImport(const engine::ImportStart& start, int64_t* entry);
  engine::Status EndImport(int64_t lines, const std::string& outcome);
  engine::Status History(std::vector<engine::ImportEntry>* entries) const;
  engine::Status MatchKeys(size_t field, std::unique_ptr<engine::KeyMatches>* matches);
  engine::Status ReadRecord(int64_t record, std::vector<engine::Value>* values);
  // Table::SetFields: set names the fields to change (nullptr: all of them).
  engine::Status UpdateRecord(int64_t record, const std::vector<bool>* set,
                              const std::vector<engine::Value>& values);
  engine::Status UpdateCounts(int64_t* changed, int64_t* unchanged);
  // Undoes the last import not undone yet (DataSource::UndoLastImport says what it does and
  // refuses). Requires: the table set's lock held alone by this process (TableSetLock.h),
  // taken before the open; replace and done not null.
  engine::Status UndoLastImport(bool* replace, std::string* done);

 private:
  class Impl;
  explicit TableFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::tablefiles
