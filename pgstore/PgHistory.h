// The import history of the tables on a server (engine/ImportEntry.h), in tables beside
// the catalog (TableCatalog.h), made when the first import needs them:
//   quorvane_history (entry bigint identity PRIMARY KEY, table_name text REFERENCES
//     quorvane_tables (name) ON UPDATE CASCADE ON DELETE CASCADE, started, ended, source, size,
//     hash, page, mode, options, role, lines, outcome, process, undone)
//     One row per import: written with its first group of records, ended when it ends; role is
//     the connecting role, process the server process of the import's session (a row left
//     "running" by a session that is gone reads as "killed"). The rows follow their table when
//     a replace or restore renames it, and go with it when it is dropped. started and ended
//     are texts in UTC, "YYYY-MM-DD HH:MM:SS +0000", as the table files keep them.
//   quorvane_history_records (entry bigint REFERENCES quorvane_history ON DELETE CASCADE,
//     first bigint, last bigint)
//   quorvane_history_changes (entry bigint REFERENCES quorvane_history ON DELETE CASCADE,
//     record bigint, old bytea, new bytea, PRIMARY KEY (entry, record))
//     The records an update by key changed, their values before and after
//     (engine/RecordImage.h), inserted in the transaction of the change.
//     The record numbers each group of an import added, inserted in the group's transaction.
//     Our writers take the table's group lock (GroupLockSql) around each group, so that a
//     group's numbers follow each other.
//   quorvane_history_touched (table_name text REFERENCES quorvane_tables (name) ON UPDATE
//     CASCADE ON DELETE CASCADE, record bigint, PRIMARY KEY (table_name, record))
//     The records another role changed: the trigger quorvane_history_touch of each table (AFTER
//     UPDATE, for each row, so that an append costs nothing more) runs the function
//     quorvane_history_touch() as its owner, which notes the record's old and new number, except
//     in a transaction of ours that changes records for the history (an update by key, an
//     undo: the setting quorvane.own_changes, local to it). The table's owner makes the trigger
//     with its first import or undo (a till, which may only append, goes on without it). An
//     undo refuses an import whose records are noted there.
// Every statement of the history is here; each names our schema (PgConnection::Qualified).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/ImportEntry.h"
#include "engine/Value.h"
#include "pgstore/PgConnection.h"

namespace quorvane::pgstore {

// Makes the history tables where they are missing, in the caller's transaction.
// Requires: the catalog exists.
Status EnsureHistory(PgConnection& db);

// Writes the entry of an import into the table that starts, "running" for this session, in
// its own transaction; *entry is its number.
Status BeginHistoryEntry(PgConnection& db, const std::string& table,
                         const engine::ImportStart& start, int64_t* entry);
Status EndHistoryEntry(PgConnection& db, int64_t entry, int64_t lines, const std::string& outcome);

// Every entry of the table, newest first; none where there is no history yet.
Status ReadHistoryEntries(PgConnection& db, const std::string& table,
                          std::vector<engine::ImportEntry>* entries);

// What a group of appended records runs in its transaction: before its COPY the table's group
// lock ($1 the table's qualified name), after it the insert of its range ($1 the entry, $2 the
// number of records; table: the table as SQL text, PgConnection::Qualified).
std::string GroupLockSql();
std::string GroupRangeSql(const PgConnection& db, const std::string& table);

// What a till's role needs to record its imports (till: the role as SQL text). Requires: the
// history tables exist (EnsureHistory).
std::string HistoryGrantsSql(const PgConnection& db, const std::string& till);

// Update by key on the server's tables: the records whose field holds the value (through the
// server's index where the field has a tag), a record's values, and an import's changes of
// records written in one transaction with their values before and after.
Status FindRecordsWith(PgConnection& db, const std::string& table, const engine::FieldDef& def,
                       const engine::Value& value, std::vector<int64_t>* records);
Status ReadRecordValues(PgConnection& db, const std::string& table,
                        const engine::TableSchema& schema, int64_t record,
                        std::vector<engine::Value>* values);
// One change of a group: the record, its new values, and the fields that take them (Table::
// SetFields: the others keep the record's, and a record that would not change is left as it
// is), or none marked: every field.
struct RecordChange {
  int64_t record = 0;
  std::vector<engine::Value> values;
  std::vector<bool> set;
};
// The group's records read, changed and recorded in one transaction, a statement for each of
// the three whatever the group's size; the counts of SetFields' changes (changed, left) grow.
Status WriteRecordChanges(PgConnection& db, const std::string& table,
                          const engine::TableSchema& schema, int64_t entry,
                          const std::vector<RecordChange>& changes, int64_t* changed,
                          int64_t* unchanged);

// Undoes the import (the last entry of the table not undone, not a replace) in the caller's
// transaction, which holds the table's lock alone: its changed records get their old values
// back (refused, changing nothing, when one holds other values than the import left in it),
// its records are removed, and the entry is marked undone. *done says what was done.
Status UndoHistoryEntry(PgConnection& db, const std::string& table,
                        const engine::TableSchema& schema, const engine::ImportEntry& entry,
                        std::string* done);

}  // namespace quorvane::pgstore
