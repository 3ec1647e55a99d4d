// The import history of a table file (ImportEntry.h), in three tables of the table file beside
// the records, written in the same transactions as the records they describe:
//   history (entry INTEGER PRIMARY KEY, started TEXT NOT NULL, ended TEXT NOT NULL,
//            source TEXT NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL, page TEXT NOT NULL,
//            mode TEXT NOT NULL, options TEXT NOT NULL, lines INTEGER NOT NULL,
//            outcome TEXT NOT NULL, process INTEGER NOT NULL, undone INTEGER NOT NULL)
//     One row per import, written when it starts (outcome "running", the process's id) and
//     again when it ends (ended, lines, outcome); a row left "running" by a process that is gone
//     reads as "killed". undone is 1 once an undo took the import back.
//   history_records (entry INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL,
//                    PRIMARY KEY (entry, first)) WITHOUT ROWID
//     The record numbers an import added, one row per group of records, inserted in the group's
//     own transaction (a group's numbers follow each other; other programs' groups may fall
//     between two groups of one import).
//   history_changes (entry INTEGER NOT NULL, record INTEGER NOT NULL, old BLOB NOT NULL,
//                    new BLOB NOT NULL, PRIMARY KEY (entry, record)) WITHOUT ROWID
//     The records an update by key changed: their values before and after (RecordImage.h),
//     inserted in the transaction of the change.
// Table files made before the history existed lack the three tables; the first import into such
// a table makes them (CREATE TABLE IF NOT EXISTS, in the transaction of its first entry), and
// the open checks accept a file with or without them (OpenChecks.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ImportEntry.h"
#include "engine/Status.h"
#include "tablefiles/FileLayout.h"

struct sqlite3;

namespace quorvane::tablefiles {

// The three tables, as Create would make them.
std::vector<SchemaObject> HistoryTableObjects();

// The statement that records one group's record numbers: ?1 entry, ?2 first, ?3 last.
inline constexpr const char* kInsertHistoryRange =
    "INSERT INTO main.history_records (entry, first, last) VALUES (?1, ?2, ?3)";
// The statement that records one changed record: ?1 entry, ?2 record, ?3 old, ?4 new (the first
// change of a record in one import keeps its old values).
inline constexpr const char* kInsertHistoryChange =
    "INSERT OR IGNORE INTO main.history_changes (entry, record, old, new) VALUES (?1, ?2, ?3, ?4)";

// Makes the tables where they are missing and writes a new entry, "running" for this process, in
// one transaction; *entry is its number. Requires: no transaction open on db.
engine::Status BeginHistoryEntry(sqlite3* db, const std::string& path,
                                 const engine::ImportStart& start, int64_t* entry);
// Writes how the entry ended (a transaction of its own).
engine::Status EndHistoryEntry(sqlite3* db, const std::string& path, int64_t entry, int64_t lines,
                               const std::string& outcome);
// Every entry, newest first, with what it added and changed; none for a file without the
// tables. Requires: entries != nullptr.
engine::Status ReadHistoryEntries(sqlite3* db, const std::string& path,
                                  std::vector<engine::ImportEntry>* entries);

// The ranges of record numbers the entry added, in order.
engine::Status ReadHistoryRanges(sqlite3* db, const std::string& path, int64_t entry,
                                 std::vector<std::pair<int64_t, int64_t>>* ranges);

// True when the process that wrote a "running" entry is still alive.
bool HistoryProcessAlive(int64_t process);

}  // namespace quorvane::tablefiles
