// One table of the connection's data source (the data directory or a database), opened shared and
// read-write through its connection. Holds the pending record between Append and Post; table errors
// are EADSDatabaseError with the message "<Name()>: <text>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/RecordFields.h"
#include "db/TField.h"
#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane {

namespace engine {
class Table;
}

class TAdsConnection;

class TAdsTable : public RecordFields {
 public:
  explicit TAdsTable(std::string name = "AdsTable1");
  ~TAdsTable() override;  // closes, dropping a pending record
  TAdsTable(const TAdsTable&) = delete;
  TAdsTable& operator=(const TAdsTable&) = delete;

  const std::string& Name() const { return name_; }

  // Binds the table to its connection; accepted only while closed. A connection that is
  // destroyed first closes and unbinds its tables.
  void SetAdsConnection(TAdsConnection* connection);
  TAdsConnection* AdsConnection() const { return connection_; }

  // Accepted only while closed; on an open table raises the table error
  // "Cannot perform this operation on an open dataset".
  void SetTableName(const std::string& tableName);
  const std::string& TableName() const { return tableName_; }

  bool Active() const;
  void SetActive(bool active);  // Open() or Close()
  // Opens the named table of the connection's data source (connecting first if needed) and
  // makes its fields available by ordinal. On failure the table stays closed.
  void Open();
  // Closes the table: a pending record is dropped, every posted record committed. A failure to
  // commit raises the table error with the engine's text; the table is closed either way. Does
  // nothing on a closed table.
  void Close();

  // Settles a pending record (posted if a field was assigned, else dropped) and moves to the
  // first record.
  void GotoTop();
  // Starts a pending record with every field empty; nothing is written.
  void Append();
  // Writes the pending record whole; afterwards nothing is pending. On failure the record stays
  // pending.
  void Post();
  // Drops the pending record, whatever its fields were given; nothing is written. Does nothing
  // when no record is pending.
  void Cancel();
  // Closes as Close does, and clears the unfinished mark of a table that replace mode made: what
  // a completed import does. Raises the table error with the engine's text when it fails (the
  // table is closed either way).
  void Finish();
  // Commits every posted record now, so that nothing posted waits for the engine's timer. Used
  // whenever an import ends, completed or failed. Does nothing on a closed table.
  void Commit();

  bool HasPending() const { return pending_; }

  // The open table of the engine, for what the components do not wrap (the import history and
  // update by key, engine/Table.h); raises the closed-dataset error when closed.
  engine::Table& Engine();
  // Raises the table error with the engine's text when status is a failure.
  void RaiseIfFailed(const engine::Status& status) const;
  // Of the records posted since the open, those not known to be stored (engine::Table's
  // NotStored); once closed, what its close left so, until the next open.
  void NotStored(int64_t* waiting, int64_t* unknown) const;

  // FieldCount and Fields(ordinal) (RecordFields) give the pending record's fields while
  // Active(); a closed table has none.

 private:
  friend class TAdsConnection;
  // Raises the table error "Cannot perform this operation on a closed dataset" when closed.
  void RequireActive() const;
  // Posts the pending record if a field was assigned, else drops it.
  void SettlePending();
  void DropPending();
  // Close (finish false) or Finish.
  void End(bool finish);
  // Closes without raising, for destructors: a failure to commit is written to stderr, the
  // only place left to report it.
  void Release() noexcept;

  std::string name_;
  std::string tableName_;
  TAdsConnection* connection_ = nullptr;
  std::unique_ptr<engine::Table> file_;  // the open table, of whichever engine
  // The pending record's values, one per field in record order: each field holds its value in
  // its slot here, so Post hands the record to the table file as it stands, without a copy.
  std::vector<engine::Value> record_;
  bool pending_ = false;
  // What the last close left not stored and of unknown fate (NotStored).
  int64_t closedWaiting_ = 0;
  int64_t closedUnknown_ = 0;
};

}  // namespace quorvane
