// The SQL objects of a table file and of its index file (the formats are described at the top of
// TableFile.cpp): the statements that make them, in the order they are made. Create runs them;
// the open checks (OpenChecks.h) compare what a file holds with them, so both rest on one text.
#pragma once

#include <string>
#include <vector>

#include "storage/FieldDef.h"

namespace quorvane::storage {

// One entry of a file's SQL schema as SQLite keeps it: its kind ("table", "index", "trigger"),
// its name, and the statement that made it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
};

// The column affinity that keeps a field's stored form: the storage class of its type's form
// (FieldTypes.h), INTEGER, REAL, TEXT or BLOB.
const char* ColumnAffinity(FieldType type);

// The field definitions table of every table file.
SchemaObject FieldsTableObject();

// Every object of a table file with these fields: the field definitions, the records, and a
// unique index on each auto-increment column.
std::vector<SchemaObject> TableFileObjects(const std::vector<FieldDef>& fields);

// Every object of an index file: tags, ordered, merged, and the triggers that mark a tag for
// verification when its ordered rows are changed.
std::vector<SchemaObject> IndexFileObjects();

// The identity table of both files (TableIdentity.h); files made before it existed lack it until
// their next open gives them one.
SchemaObject IdentityTableObject();

// The statement that makes a table object only where it is missing ("CREATE TABLE IF NOT
// EXISTS ..."). Requires: object.type == "table".
std::string CreateTableIfMissing(const SchemaObject& object);

}  // namespace quorvane::storage
