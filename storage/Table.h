// The table interface that the database components hold: one open table of the engine, whichever
// engine keeps it (the table files of a data directory, or a database server), and the data
// source that opens and makes the tables. Every implementation keeps the promises that
// TableFile.h states for Append, Commit, Close, RecordCount, ForEachRecord and Check: a record
// stored whole or not at all, committed within 100 ms of its Append and by Commit and Close,
// tables shared with other programs, error texts that name the table and never a password.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/FieldDef.h"
#include "storage/Status.h"
#include "storage/Value.h"

namespace quorvane::storage {

class Table {
 public:
  virtual ~Table() = default;  // closes; a failure to commit then is lost, so Close() first

  virtual const TableSchema& schema() const = 0;

  // The values are read, never kept or changed: the record is left as given.
  virtual Status Append(const std::vector<Value>& record) = 0;
  virtual Status Commit() = 0;
  // Commits and closes; afterwards only the destructor may be called.
  virtual Status Close() = 0;
  virtual Status RecordCount(int64_t* count) const = 0;
  // Requires: visit does not use this table.
  virtual Status ForEachRecord(
      const std::function<bool(const std::vector<Value>&)>& visit) const = 0;
  virtual Status Check() const = 0;

  // What the open mended, for check to say ("" when nothing).
  virtual const std::string& RepairNote() const = 0;

  // Commits and closes as Close does, and clears the unfinished mark that replace mode sets on
  // the fresh table, with no replace or restore coming in between: what a completed import does.
  // A failure after every record is committed says so.
  virtual Status Finish() = 0;

  // Of the records appended through this handle, those not known to be stored after a failure:
  // *waiting were not stored (they wait, or a failed Close dropped them), *unknown may or may not
  // be (their commit got no answer). Both 0 where every appended record is stored once Append or
  // Commit returned Ok, as in the table files.
  virtual void NotStored(int64_t* waiting, int64_t* unknown) const {
    *waiting = 0;
    *unknown = 0;
  }
};

// Where the tables are. Table names are those of the table file set ("customer.adt", the
// template "bcustomer.adt", the backup "customer.xdt"); a source that keeps its tables under
// other names maps them.
class DataSource {
 public:
  virtual ~DataSource() = default;

  // Where the tables are, for messages (a folder, or a database and its server without a
  // password).
  virtual const std::string& Description() const = 0;

  // Ok when the tables can be reached; the reason why not otherwise (the text a connection
  // error shows).
  virtual Status Connect() = 0;

  // Opens the named table, shared and read-write. Requires: table != nullptr.
  virtual Status Open(const std::string& tableName, std::unique_ptr<Table>* table) = 0;

  // Makes a blank table from the schema; kAlreadyExists when the name is taken.
  virtual Status Create(const std::string& tableName, const TableSchema& schema) = 0;

  // The fields of the named table, changing nothing and holding nothing open (ReadTableSchema's
  // promises). Requires: schema != nullptr.
  virtual Status ReadLayout(const std::string& tableName, TableSchema* schema) = 0;

  // What the user reads as the name of a table: the name as given for a table file
  // ("customer.adt"), the server's table and its database for a server.
  virtual std::string TableLabel(const std::string& tableName) const = 0;

  // Where the named table is kept, for a listing: (what, where) pairs, such as ("table file",
  // "customer.adt") and ("index file", "customer.adi").
  virtual std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const = 0;

  // Whether the named table carries the unfinished mark of a replace whose import has not
  // completed. Requires: unfinished != nullptr.
  virtual Status IsUnfinished(const std::string& tableName, bool* unfinished) = 0;

  // Replace mode and restore of the tables of one base name ("customer"). A source that moves
  // its table sets itself (a server, in one transaction) does it in ReplaceTables and
  // RestoreTables; for the table files of a folder, MovesTableSets() is false and the import's
  // own reset of the file set (import/ResetTableFiles.h, RestoreTableFiles.h) does it, as it
  // needs the file services and the component errors of the layers above.
  virtual bool MovesTableSets() const = 0;
  // The reset before a replace-mode import: the working table becomes the backup and a fresh one
  // is made from the blank template, marked unfinished (Finish clears the mark). Changes nothing
  // when it stops.
  virtual Status ReplaceTables(const std::string& baseName) = 0;
  // Undoes the last replace; *done says what was done, for the user.
  virtual Status RestoreTables(const std::string& baseName, std::string* done) = 0;

  // Grants a role of the database server what a till needs on the tables (PgDataSource.h); *done
  // says what was granted. Refused where there are no roles, as for the table files.
  virtual Status GrantTill(const std::string& role, std::string* done) {
    (void)role;
    (void)done;
    return Status::Error(StatusCode::kInvalid, "the table files of a folder have no roles");
  }
};

}  // namespace quorvane::storage
