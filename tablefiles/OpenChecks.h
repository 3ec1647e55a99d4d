// The checks that a table file and an index file hold the SQL objects of ours and nothing else,
// made before any statement of the engine reads or writes what they hold. A file that passes
// holds no trigger, view or other object whose SQL could run when the engine reads or appends,
// and its records table keeps every field in the column affinity of its stored form, so that a
// value is stored as given (a ZIP text "02134" stays a text).
//
// Each check reads the file's SQL schema once and compares each entry with the statement that
// Create runs for it (FileLayout.h); a refusal is kInvalid, "not a table file: PATH (why)" or
// "not an index file: PATH (why)", where why names the object and what is wrong with it.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Status.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

// Ok when the table file open as "main" holds its field definitions table exactly as Create
// makes it and, beside it, only a table `records`, indexes named for auto-increment columns and
// SQLite's own statistics tables: what can be known before the field definitions are read.
engine::Status CheckTableFileObjects(const sqlite::Connection& db, const std::string& path);

// Ok when the records table and the auto-increment indexes are exactly those that `fields`
// make: one column per field, named after it, in field order, with its stored form's affinity,
// and nothing else declared. Requires: CheckTableFileObjects passed.
engine::Status CheckRecordsTable(const sqlite::Connection& db, const std::string& path,
                                 const std::vector<engine::FieldDef>& fields);

// Ok when the index file open as "main" holds exactly the objects of ours (and, at most,
// SQLite's own statistics tables).
engine::Status CheckIndexFileObjects(const sqlite::Connection& db, const std::string& path);

}  // namespace quorvane::tablefiles
