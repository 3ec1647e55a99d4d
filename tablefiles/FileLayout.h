// The formats of a table file and of its index file, in one place (they are described at the top
// of FileLayout.cpp): the header values and versions that mark a file as one of ours, the page
// sizes of new files, the column affinities, the SQL objects of each file and the statements
// that make them, the making of a new table, and the writer and the reader of the `fields` and
// `tags` tables side by side. The open checks (OpenChecks.h) compare what a file holds with the
// statements here, so that Create and the checks rest on one text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Status.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

inline constexpr int kTableApplicationId = 0x51564154;  // "QVAT"
inline constexpr int kIndexApplicationId = 0x51564149;  // "QVAI"
inline constexpr int kTableFormatVersion = 1;
inline constexpr int kIndexFormatVersion = 3;
// The index file format that had `keys`; it is brought to the current one on open.
inline constexpr int kKeysIndexFormatVersion = 2;

// The page sizes of new files. Records are appended at the right edge of one tree, where large
// pages mean fewer pages to write to the log, to copy back and to split; keys are merged into
// theirs in bulk, where 4 KB measured fastest.
inline constexpr int kTablePageSize = 65536;
inline constexpr int kIndexPageSize = 4096;

// One entry of a file's SQL schema as SQLite keeps it: its kind ("table", "index", "trigger"),
// its name, and the statement that made it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
};

// The column affinity that keeps a field's stored form: the storage class of its type's form
// (FieldTypes.h), INTEGER, REAL, TEXT or BLOB.
const char* ColumnAffinity(engine::FieldType type);

// The field definitions table of every table file.
SchemaObject FieldsTableObject();

// Every object of a table file with these fields: the field definitions, the records, and a
// unique index on each auto-increment column.
std::vector<SchemaObject> TableFileObjects(const std::vector<engine::FieldDef>& fields);

// Every object of an index file: tags, ordered, merged, and the triggers that mark a tag for
// verification when its ordered rows are changed.
std::vector<SchemaObject> IndexFileObjects();

// The identity table of both files (TableIdentity.h); files made before it existed lack it until
// their next open gives them one.
SchemaObject IdentityTableObject();

// The statement that makes a table object only where it is missing ("CREATE TABLE IF NOT
// EXISTS ..."). Requires: object.type == "table".
std::string CreateTableIfMissing(const SchemaObject& object);

// Makes a blank table file and its index file from the schema (TableFile::Create, which says
// what it refuses). A failure leaves neither file behind.
engine::Status CreateTableFiles(const std::string& tablePath, const std::string& indexPath,
                                const engine::TableSchema& schema);

// Writes the field definitions, one row of `fields` per field in record order.
// Requires: a write transaction on db, whose `fields` table is empty.
engine::Status WriteFieldDefs(const sqlite::Connection& db, const std::string& path,
                              const std::vector<engine::FieldDef>& fields);

// Reads the field definitions of the table file open as "main" on db, in record order, and
// checks them against the layout rules; refuses, before reading them, a file that holds SQL
// objects that are not ours, and after, one whose records table does not keep exactly those
// fields (OpenChecks.h). Reads at most kMaxFieldCount + 1 definitions. Requires: fields != nullptr.
engine::Status ReadFieldDefs(const sqlite::Connection& db, const std::string& path,
                             std::vector<engine::FieldDef>* fields);

// One index tag as the index file keeps it: its number in `tags`, its name and field (the
// field's name as the table spells it), and the ordinal of that field.
struct StoredTag {
  int64_t id = 0;
  engine::IndexTag tag;
  int field = 0;
};

// Writes the tags, numbered 1, 2, ... in schema order, each with its row in `merged` (nothing
// merged yet). Requires: a write transaction on db, whose tables are empty.
engine::Status WriteTags(const sqlite::Connection& db, const std::string& indexPath,
                         const std::vector<engine::IndexTag>& tags);

// Reads the index file's tags in tag order and finds the field of each among `fields`; refuses
// (kInvalid) a file with no tags table, more than kMaxTagCount tags, or a tag on a field the
// table has not. Requires: tags != nullptr.
engine::Status ReadTags(const sqlite::Connection& db, const std::string& indexPath,
                        const std::vector<engine::FieldDef>& fields, std::vector<StoredTag>* tags);

}  // namespace quorvane::tablefiles
