// A table of our engine on a PostgreSQL server: its layout in the database's table catalog and
// its records in a table of their own, in the columns ColumnForm.h describes (TableCatalog.h has
// the layout of the database). The same shape and the same promises as tablefiles::TableFile:
//  - Append stores a record whole or not at all, also if the process is killed at any instant.
//  - A record whose Append returned is committed (visible to other connections, kept if the
//    process is killed) within at most 100 ms, and at the latest by Commit or Close.
//  - Other terminals may open and append to the same table at the same time; record numbers are
//    given by the server in order of arrival.
//  - While open, the table holds its advisory lock shared (TableLock.h), so that a replace or
//    restore elsewhere can tell that it is in use.
//  - Each index tag is an index of the server, kept by the server with every record.
//  - Names reach SQL only as quoted identifiers, our tables' qualified with our schema
//    (PgConnection::Qualified); values only as COPY data or bound parameters.
//  - Each group of appended records is one transaction that the server must say stored every
//    row of (CopyGroupWriter.h); NotStored tells, after a failure, what is not or may not be.
// A PgTable holds a connection of its own and is used from one thread at a time (its writer
// thread aside). Error texts name the table and the server, never a password.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/ImportEntry.h"
#include "engine/KeyMatches.h"
#include "engine/Mutex.h"
#include "engine/Status.h"
#include "engine/ThreadAnnotations.h"
#include "engine/Value.h"
#include "pgstore/PgHistory.h"

namespace quorvane::pgstore {

using engine::Status;
using engine::TableSchema;
using engine::Value;

class PgConnection;
class CopyGroupWriter;

class PgTable {
 public:
  // Makes a blank table named `name` in the database of conninfo, from the schema. Refuses
  // (kAlreadyExists) when the name is taken; refuses (kInvalid) a schema the engine refuses or
  // names longer than the server keeps.
  static Status Create(const std::string& conninfo, const std::string& name,
                       const TableSchema& schema);

  // Opens an existing table, shared. kNotFound names the missing table; kIoError names the
  // server that could not be reached; kInUse when a replace holds it for longer than the wait;
  // kInvalid for a catalog whose field ordinals leave a gap, or a records table that a trigger,
  // rule, policy or row-level security acts on (TableCatalog.h's CheckRecordsTable).
  // Requires: table != nullptr.
  static Status Open(const std::string& conninfo, const std::string& name,
                     std::unique_ptr<PgTable>* table);

  PgTable(const PgTable&) = delete;
  PgTable& operator=(const PgTable&) = delete;
  ~PgTable();  // closes; a failure to commit at that point is lost, so callers Close() first

  const std::string& name() const { return name_; }
  const TableSchema& schema() const { return schema_; }

  // Append, Commit, Close, RecordCount and ForEachRecord keep tablefiles::TableFile's contracts
  // (TableFile.h says them), with one refusal more: a text holding a NUL byte, which no text
  // column of the server can hold. The auto-increment number comes from the server.
  Status Append(const std::vector<Value>& record);
  Status Commit();
  Status Close();
  Status RecordCount(int64_t* count) const;
  // Requires: visit does not use this table.
  Status ForEachRecord(const std::function<bool(const std::vector<Value>&)>& visit) const;

  // Verifies the table: the columns as the layout says, an index of the server for every tag,
  // every record of the right form in every field. kCorrupt with the reason otherwise.
  Status Check() const;

  // The unfinished mark that a replace sets on the table it makes (PgTableSet.h): whether it is
  // set, and clearing it once an import into the table has completed.
  Status IsUnfinished(bool* unfinished) const;

  // Of the records appended since the open, those not stored and those of unknown fate (a
  // commit that got no answer), as engine::Table::NotStored; kept after Close.
  void NotStored(int64_t* waiting, int64_t* unknown) const;
  Status MarkFinished();

  // The import history (engine/Table.h, PgHistory.h): the entry is written with the import's
  // first record, and every group of records after it records its range.
  Status BeginImport(const engine::ImportStart& start);
  Status EndImport(int64_t lines, const std::string& outcome);
  Status History(std::vector<engine::ImportEntry>* entries) const;
  // Update by key (engine/Table.h): lookups and reads see what is committed; updates wait in
  // groups of at most kUpdateGroup records or kUpdateAge, each written in one transaction with
  // its history (and by Commit, Close and EndImport).
  static constexpr size_t kUpdateGroup = 1000;
  // The matcher of many keys at once (PgKeyMatch.h), on this table's connection.
  Status MatchKeys(size_t field, std::unique_ptr<engine::KeyMatches>* matches);
  Status ReadRecord(int64_t record, std::vector<Value>* values);
  // Table::SetFields: waits with the updates, the record read when its group is written.
  Status SetFields(int64_t record, const std::vector<bool>& set, const std::vector<Value>& values);
  Status UpdateCounts(int64_t* changed, int64_t* unchanged);

 private:
  PgTable(std::string name, std::unique_ptr<PgConnection> db, TableSchema schema);
  // Reads every record with its record number, in record order.
  Status Scan(const std::function<Status(int64_t, const std::vector<Value>&)>& visit) const;
  Status Closed() const;

  const std::string name_;
  const std::string what_;  // "cannot append to table customer"
  // One statement on the connection at a time: the writer thread's COPY of a group, or a
  // reading call of the table's user.
  mutable engine::Mutex connectionMutex_;
  std::unique_ptr<PgConnection> db_ GUARDED_BY(connectionMutex_);
  const TableSchema schema_;
  std::unique_ptr<CopyGroupWriter> writer_;
  bool closed_ = false;
  // The import begun (BeginImport) and its entry once written (0: none yet).
  bool started_ = false;
  engine::ImportStart start_;
  int64_t entry_ = 0;
  // Updates not yet written, and when the first of them came.
  std::vector<RecordChange> updates_;
  std::chrono::steady_clock::time_point firstUpdate_;
  int64_t changed_ = 0;    // records SetFields changed
  int64_t unchanged_ = 0;  // and left as they were
  // Writes the entry of the import begun where it is not written yet.
  Status BeforeWrite();
  Status FlushUpdates();
  // Takes a change (set empty: every field) into the group waiting to be written.
  Status QueueChange(int64_t record, const std::vector<bool>& set,
                     const std::vector<Value>& values);
  int64_t appended_ = 0;  // records taken by Append since the open
  // After Close: what its flush left of appended_ unstored and of unknown fate.
  int64_t closedWaiting_ = 0;
  int64_t closedUnknown_ = 0;
  std::string row_;  // the row being encoded, kept to reuse its memory
};

}  // namespace quorvane::pgstore
