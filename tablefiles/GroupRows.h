// The records of a group as rows that the record writer's INSERT reads where they lie: a table of
// the writer's connection alone (ServedRows.h, named kName), with one column per field, whose rows
// are the records of the group being written. The INSERT ... SELECT takes each value from its
// cell as it is, where binding the values of a statement's rows would cost a call and a copy into
// the statement per value, the larger part of storing a record of texts.
//
// Guarantees:
//  - The rows are the group's records in order, each value in its cell's storage class (a text
//    as a text, bytes as a blob, an empty cell as NULL): what binding them would store.
//  - Outside a Serve the table has no rows. It can be named only by a statement of the connection
//    itself, never from a trigger or view another program may have put into the file.
//
// Threads: the connection's rule (RecordWriter.h).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

#include "tablefiles/RecordGroup.h"
#include "tablefiles/ServedRows.h"

namespace quorvane::tablefiles {

class GroupRows {
 public:
  static constexpr char kName[] = "quorvane_group_rows";

  GroupRows() = default;
  GroupRows(const GroupRows&) = delete;
  GroupRows& operator=(const GroupRows&) = delete;

  // Makes the table on `db`, with `fields` columns named c0, c1, ...
  // Requires: the rows outlive the connection's statements that read them.
  int Register(sqlite3* db, size_t fields);
  // "c0, c1, ..." for a SELECT of every column in field order.
  std::string Columns() const;

  // The group whose records the table's rows are, until Serve(nullptr).
  // Requires: the group stays unchanged while a statement reads it.
  void Serve(const RecordGroup* group) { rows_.Serve(group); }

 private:
  ServedRows<RecordGroup> rows_;
  size_t fields_ = 0;
};

}  // namespace quorvane::tablefiles
