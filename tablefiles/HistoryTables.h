// The import history of a table file (ImportEntry.h), in three tables of the table file beside
// the records, written in the same transactions as the records they describe:
//   history (entry INTEGER PRIMARY KEY, started TEXT NOT NULL, ended TEXT NOT NULL,
//            source TEXT NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL, page TEXT NOT NULL,
//            mode TEXT NOT NULL, options TEXT NOT NULL, lines INTEGER NOT NULL,
//            outcome TEXT NOT NULL, process INTEGER NOT NULL, undone INTEGER NOT NULL)
//     One row per import, written when it starts (outcome "running", the process's id) and
//     again when it ends (ended, lines, outcome); a row left "running" by a process that is gone
//     reads as "killed". undone is 1 once an undo took the import back. started and ended are
//     in UTC, "YYYY-MM-DD HH:MM:SS +0000" (HistoryTimeNow); the first versions wrote the local
//     time without an offset, which is read as it is.
//   history_records (entry INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL,
//                    PRIMARY KEY (entry, first)) WITHOUT ROWID
//     The record numbers an import added, one row per group of records, inserted in the group's
//     own transaction (a group's numbers follow each other; other programs' groups may fall
//     between two groups of one import).
//   history_changes (entry INTEGER NOT NULL, record INTEGER NOT NULL, old BLOB NOT NULL,
//                    new BLOB NOT NULL, PRIMARY KEY (entry, record)) WITHOUT ROWID
//     The records an update by key changed: their values before and after (RecordImage.h),
//     inserted in the transaction of the change.
//   history_touched (record INTEGER PRIMARY KEY)
//     The records that another program changed (an UPDATE of the records not made by an import's
//     own transaction), put there by the trigger history_touch as it changes them; an undo
//     refuses an import whose records are among them, and takes the rows of the records it
//     removes away. The records' own rows cost nothing more to append: the trigger fires on
//     UPDATE only.
//   history_writing (entry INTEGER NOT NULL)
//     A row only inside a transaction of ours that changes records for the history (an update
//     by key, an undo), so that the trigger leaves those changes out; never a row committed.
//   history_touch: AFTER UPDATE ON records, while history_writing is empty, the record's old
//     and new number into history_touched.
// A change made before the trigger was in the file (by the first versions of the history, which
// lacked the last two tables and the trigger) is not known.
// Table files made before the history existed lack the three tables; the first import into such
// a table makes them (CREATE TABLE IF NOT EXISTS, in the transaction of its first entry), and
// the open checks accept a file with or without them (OpenChecks.h); so for the last two and the
// trigger, in a file whose history was made without them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ImportEntry.h"
#include "engine/Status.h"
#include "tablefiles/FileLayout.h"

struct sqlite3;

namespace quorvane::tablefiles {

// The history's tables and trigger, as Create would make them.
std::vector<SchemaObject> HistoryTableObjects();

// The statement that records one group's record numbers: ?1 entry, ?2 first, ?3 last.
inline constexpr const char* kInsertHistoryRange =
    "INSERT INTO main.history_records (entry, first, last) VALUES (?1, ?2, ?3)";
// The statement that records one changed record: ?1 entry, ?2 record, ?3 old, ?4 new (the first
// change of a record in one import keeps its old values).
inline constexpr const char* kInsertHistoryChange =
    "INSERT OR IGNORE INTO main.history_changes (entry, record, old, new) VALUES (?1, ?2, ?3, ?4)";

// The statements that open and close a transaction's own changes of records for the history
// (history_writing above): ?1 the entry.
inline constexpr const char* kBeginOwnChanges =
    "INSERT INTO main.history_writing (entry) VALUES (?1)";
inline constexpr const char* kEndOwnChanges = "DELETE FROM main.history_writing";

// Makes the history's tables and trigger where they are missing, in the caller's write
// transaction; SQLite's code.
int MakeHistoryTables(sqlite3* db);

// *record is the first record numbered in `ranges` that another program changed since it was
// stored (history_touched), or 0 for none.
engine::Status FirstTouchedRecord(sqlite3* db, const std::string& path,
                                  const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                  int64_t* record);
// Takes the rows of the records numbered in `ranges` out of history_touched (the records are
// removed, and their numbers may be given again), in the caller's write transaction.
engine::Status ForgetTouchedRecords(sqlite3* db, const std::string& path,
                                    const std::vector<std::pair<int64_t, int64_t>>& ranges);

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
