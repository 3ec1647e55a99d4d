// Every record of a table, read through the engine, for comparing what a program stored with
// what it should have: from a table that is open (of whichever engine: the table files or a
// server), or from the table files at a path, opened and closed again for the read. The
// framework-free core: each test layer reports a failed read its own way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Status.h"
#include "engine/Table.h"
#include "engine/Value.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {

using ValueRecords = std::vector<std::vector<engine::Value>>;

// Appends every record of the open table to *records, in record order; the engine's failure
// otherwise (the records read before it are kept). AnyTable is a table of either engine
// (tablefiles::TableFile, pgstore::PgTable): anything with their ForEachRecord.
// Requires: records != nullptr.
template <typename AnyTable>
engine::Status CollectRecords(const AnyTable& table, ValueRecords* records) {
  return table.ForEachRecord([records](const std::vector<engine::Value>& record) {
    records->push_back(record);
    return true;
  });
}

// Every record of the table files at path, read by an open of its own and closed again; the
// first failure of the open, the read or the close otherwise.
// Requires: records != nullptr.
inline engine::Status ReadEveryRecord(const std::string& path, ValueRecords* records) {
  std::unique_ptr<tablefiles::TableFile> table;
  engine::Status status = tablefiles::TableFile::Open(path, &table);
  if (!status.ok()) return status;
  status = CollectRecords(*table, records);
  const engine::Status closed = table->Close();
  return status.ok() ? closed : status;
}

// Every record of the named table of a data source (either engine), read by an open of its own
// and closed again; the first failure of the open, the read or the close otherwise.
// Requires: records != nullptr.
inline engine::Status ReadSourceRecords(engine::DataSource& source, const std::string& table,
                                        ValueRecords* records) {
  std::unique_ptr<engine::Table> open;
  engine::Status status = source.Open(table, &open);
  if (!status.ok()) return status;
  status = CollectRecords(*open, records);
  const engine::Status closed = open->Close();
  return status.ok() ? closed : status;
}

}  // namespace quorvane::testing
