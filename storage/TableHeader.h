// What every reader of a table file checks first: the header values that mark a file as one of
// ours (application id and format version) and the field definitions it holds. Shared by the
// table engine and the read-only schema reader, so both accept and refuse the same files with
// the same texts.
#pragma once

#include <string>
#include <vector>

#include "storage/FieldDef.h"
#include "storage/Sqlite.h"
#include "storage/Status.h"

namespace quorvane::storage {

inline constexpr int kTableApplicationId = 0x51564154;  // "QVAT"
inline constexpr int kIndexApplicationId = 0x51564149;  // "QVAI"
inline constexpr int kTableFormatVersion = 1;

// True when an entry of that name exists (a dangling link included).
bool Exists(const std::string& path);

// Ok when the file exists and is no directory; the texts name the file by its role ("table
// file", "not a table file").
Status CheckFilePresent(const std::string& path, const std::string& role,
                        const std::string& notOne);

// Reads and checks the application id and format version of an attached database ("main" or
// "idx"), and that SQLite can read its schema. `role` and `notOne` name the file in messages
// ("table file", "not a table file").
Status CheckHeader(const sqlite::Connection& db, const char* schemaName, int expectedId,
                   int expectedVersion, const std::string& path, const std::string& role,
                   const std::string& notOne);

// Reads the field definitions of the table file open as "main" on db, in record order, and
// checks them against the layout rules; refuses, before reading them, a file that holds SQL
// objects that are not ours, and after, one whose records table does not keep exactly those
// fields (OpenChecks.h). Reads at most kMaxFieldCount + 1 definitions. Requires: fields != nullptr.
Status ReadFieldDefs(const sqlite::Connection& db, const std::string& path,
                     std::vector<FieldDef>* fields);

}  // namespace quorvane::storage
