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

  // Ok when replace mode and restore may move this source's tables; the reason otherwise, before
  // anything is touched.
  virtual Status CanReplace() const = 0;
};

}  // namespace quorvane::storage
