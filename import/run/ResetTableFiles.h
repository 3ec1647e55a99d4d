// Replace mode's reset, the import's step before it fills a fresh table: asks the data source to
// reset the tables of one base name (DataSource::ReplaceTables). The table files of a folder keep
// the table and index as the backups and put fresh copies of the blank templates in their place,
// moving their files under the set's lock (tablefiles/TableFilesReset.h says in which order and
// what a kill between two steps leaves); a server does the same in one transaction
// (pgstore/PgTableSet.h). Either way the import then fills an empty table marked unfinished, and
// no step deletes the only copy of a record. A reset that stops raises EADSDatabaseError naming
// the table object, "Replace stopped: " and why, having changed nothing or said what it put back.
#pragma once

#include <string>
#include <string_view>

#include "db/TAdsConnection.h"

namespace quorvane {

// What the reset did: whether the table became the backup, what it repaired first, and what
// holds the set until the fresh table is open (engine/Table.h).
using ResetOutcome = engine::ReplaceOutcome;

// The tables of the connection's data source. tableName is the table object's name, which opens
// the message of the error.
ResetOutcome ResetTableFiles(TAdsConnection& connection, std::string_view baseName,
                             std::string_view tableName = "AdsTable1");
// The table files of the working directory.
ResetOutcome ResetTableFiles(std::string_view baseName, std::string_view tableName = "AdsTable1");

// Raises what ResetTableFiles would raise before it settles or moves anything (for the table
// files: a blank template missing, not a file or not one the engine can open, the table or its
// index held open, a read-only file it would move or delete or a read-only folder, a hard link
// between the set's files), with the same messages, and changes nothing.
void CheckTableFilesReset(const TAdsConnection& connection, std::string_view baseName,
                          std::string_view tableName = "AdsTable1");
void CheckTableFilesReset(std::string_view baseName, std::string_view tableName = "AdsTable1");

}  // namespace quorvane
