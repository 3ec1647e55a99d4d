// Reads the field definitions (or the import history) of a table file without changing anything: no
// file is created, written, renamed or removed, neither the table and index files nor the journal
// and log files the engine keeps beside them. For programs that only look, such as a check of a
// list against the table it would be imported into.
//
// Guarantees:
//  - A table that no program holds open is read while holding its exclusive advisory lock
//    (FileLock), so no program of ours can open it meanwhile; its file alone is read.
//  - A table that another program holds open is read through the log that program keeps beside
//    it, as a reader among its writers; the read sees its committed field definitions.
//  - The refusals are those of TableFile::Open for the same causes, with the same texts: a
//    missing table or index file, a file that is not a table of ours, a bad field definition.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/ImportEntry.h"
#include "engine/Status.h"

namespace quorvane::tablefiles {

// On success schema->fields holds the table's fields in record order; schema->tags is left
// empty (the tags live in the index file, which is only checked for presence). kInUse when the
// table is left with a journal or log beside it that only an open for writing can settle, or
// when other programs keep opening and closing it while it is read.
// Requires: schema != nullptr.
engine::Status ReadTableSchema(const std::string& tablePath, engine::TableSchema* schema);

// The table's import history (HistoryTables.h), newest first, read the same way and with the
// same refusals; none for a table made before the history existed. Requires: entries != nullptr.
engine::Status ReadTableHistory(const std::string& tablePath,
                                std::vector<engine::ImportEntry>* entries);

}  // namespace quorvane::tablefiles
