/*
 * Describes the SQLite objects of a table file and its index file, each as a type, a name and its
 * CREATE statement; nothing is executed here. SQLite stores such a statement almost as written, so
 * even a change of spacing makes the text differ from that in files already created.
 */
#include "storage/FileLayout.h"

#include <cassert>
#include <string_view>

#include "storage/SchemaRules.h"
#include "storage/Sqlite.h"

namespace quorvane::storage {

// A type without an entry gets TEXT, as do the stored kinds that have no case of their own.
const char* ColumnAffinity(FieldType type) {
  const FieldTypeInfo* info = FindFieldType(type);
  if (info == nullptr) return "TEXT";
  switch (StoredKindOf(info->form)) {
    case StoredKind::kInteger:
      return "INTEGER";
    case StoredKind::kReal:
      return "REAL";
    case StoredKind::kBlob:
      return "BLOB";
    default:
      return "TEXT";
  }
}

SchemaObject FieldsTableObject() {
  return {"table", "fields",
          "CREATE TABLE fields (ordinal INTEGER PRIMARY KEY, name TEXT NOT NULL, "
          "type INTEGER NOT NULL, length INTEGER NOT NULL, decimals INTEGER NOT NULL)"};
}

std::vector<SchemaObject> TableFileObjects(const std::vector<FieldDef>& fields) {
  // An INTEGER PRIMARY KEY column is SQLite's own row key, so finding a record by number needs no
  // further index.
  std::string columns = sqlite::QuoteIdentifier(kRecordNumberColumn) + " INTEGER PRIMARY KEY";
  for (const FieldDef& field : fields) {
    columns += ", " + sqlite::QuoteIdentifier(field.name) + " " + ColumnAffinity(field.type);
  }
  std::vector<SchemaObject> objects = {
      FieldsTableObject(), {"table", "records", "CREATE TABLE records (" + columns + ")"}};
  // The index is named by the field's position: an auto-increment field at position 2 gives
  // records_autoinc_2. Being unique, it makes SQLite refuse a second record with the same value.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type != FieldType::kAutoInc) continue;
    const std::string name = "records_autoinc_" + std::to_string(i);
    objects.push_back({"index", name,
                       "CREATE UNIQUE INDEX " + name + " ON records (" +
                           sqlite::QuoteIdentifier(fields[i].name) + ")"});
  }
  return objects;
}

// The rows of ordered lie sorted by tag, present, key and record; ending with the record lets
// equal keys stand side by side. The key column has no type, so SQLite keeps each value's own. An
// update or delete there sets verify for the tags it touches, both of them when a row moves from
// tag 1 to tag 2, while an insert sets nothing. The triggers follow ordered because SQLite needs
// the table to exist first.
std::vector<SchemaObject> IndexFileObjects() {
  return {
      {"table", "tags",
       "CREATE TABLE tags (tag INTEGER PRIMARY KEY, name TEXT NOT NULL, field TEXT NOT NULL)"},
      {"table", "ordered",
       "CREATE TABLE ordered (tag INTEGER NOT NULL, present INTEGER NOT NULL, "
       "\"key\" NOT NULL, record INTEGER NOT NULL, "
       "PRIMARY KEY (tag, present, \"key\", record)) WITHOUT ROWID"},
      {"table", "merged",
       "CREATE TABLE merged (tag INTEGER PRIMARY KEY, upto INTEGER NOT NULL, "
       "verify INTEGER NOT NULL)"},
      {"trigger", "ordered_updated",
       "CREATE TRIGGER ordered_updated AFTER UPDATE ON ordered BEGIN "
       "UPDATE merged SET verify = 1 WHERE tag IN (OLD.tag, NEW.tag); END"},
      {"trigger", "ordered_deleted",
       "CREATE TRIGGER ordered_deleted AFTER DELETE ON ordered BEGIN "
       "UPDATE merged SET verify = 1 WHERE tag = OLD.tag; END"},
  };
}

SchemaObject IdentityTableObject() {
  return {"table", "identity",
          "CREATE TABLE identity (id TEXT NOT NULL, generation TEXT NOT NULL, "
          "unfinished INTEGER NOT NULL)"};
}

// Only the name decides whether SQLite skips the creation: an existing table with other columns
// stays as it is.
std::string CreateTableIfMissing(const SchemaObject& object) {
  assert(object.type == "table");
  constexpr std::string_view kCreate = "CREATE TABLE ";
  assert(object.sql.compare(0, kCreate.size(), kCreate) == 0);
  // SQLite keeps the statement without the clause, so the object compares equal either way.
  return "CREATE TABLE IF NOT EXISTS " + object.sql.substr(kCreate.size());
}

}  // namespace quorvane::storage
