// The import history of the tables on a server (storage/ImportEntry.h), in two tables beside
// the catalog (TableCatalog.h), made when the first import needs them:
//   quorvane_history (entry bigint identity PRIMARY KEY, table_name text REFERENCES
//     quorvane_tables (name) ON UPDATE CASCADE ON DELETE CASCADE, started, ended, source, size,
//     hash, page, mode, options, role, lines, outcome, process, undone)
//     One row per import: written with its first group of records, ended when it ends; role is
//     the connecting role, process the server process of the import's session (a row left
//     "running" by a session that is gone reads as "killed"). The rows follow their table when
//     a replace or restore renames it, and go with it when it is dropped.
//   quorvane_history_records (entry bigint REFERENCES quorvane_history ON DELETE CASCADE,
//     first bigint, last bigint)
//     The record numbers each group of an import added, inserted in the group's transaction.
//     Our writers take the table's group lock (GroupLockSql) around each group, so that a
//     group's numbers follow each other.
// Every statement of the history is here; each names our schema (PgConnection::Qualified).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pgstore/PgConnection.h"
#include "storage/ImportEntry.h"

namespace quorvane::pgstore {

// Makes the history tables where they are missing, in the caller's transaction.
// Requires: the catalog exists.
Status EnsureHistory(PgConnection& db);

// Writes the entry of an import into the table that starts, "running" for this session, in
// its own transaction; *entry is its number.
Status BeginHistoryEntry(PgConnection& db, const std::string& table,
                         const storage::ImportStart& start, int64_t* entry);
Status EndHistoryEntry(PgConnection& db, int64_t entry, int64_t lines, const std::string& outcome);

// Every entry of the table, newest first; none where there is no history yet.
Status ReadHistoryEntries(PgConnection& db, const std::string& table,
                          std::vector<storage::ImportEntry>* entries);

// What a group of appended records runs in its transaction: before its COPY the table's group
// lock ($1 the table's qualified name), after it the insert of its range ($1 the entry, $2 the
// number of records; table: the table as SQL text, PgConnection::Qualified).
std::string GroupLockSql();
std::string GroupRangeSql(const PgConnection& db, const std::string& table);

// What a till's role needs to record its imports (till: the role as SQL text). Requires: the
// history tables exist (EnsureHistory).
std::string HistoryGrantsSql(const PgConnection& db, const std::string& till);

// Undoes the append (the last entry of the table not undone) in the caller's transaction, which
// holds the table's lock alone: its records are removed and the entry marked undone. *done says
// what was done.
Status UndoHistoryEntry(PgConnection& db, const std::string& table,
                        const storage::ImportEntry& entry, std::string* done);

}  // namespace quorvane::pgstore
