/*
 * Decides whether an opened SQLite file has the schema this engine would have made. Each check
 * reads all the schema entries into a list, sorts out the optional ones, and compares the rest by
 * type and exact SQL text with the expected objects; the first mismatch ends it with an error
 * naming the object. A table file is checked in two steps, since the full set of expected objects
 * depends on the field definitions: first what is known without them, then the records table and
 * the indexes. An index file needs only one step.
 */
#include "tablefiles/OpenChecks.h"

#include <map>
#include <string_view>

#include "engine/SchemaRules.h"
#include "tablefiles/FileLayout.h"
#include "tablefiles/HistoryTables.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::Connection;
using sqlite::Statement;

// Only the prefix is known before the fields are read. An index whose name starts with it passes
// the first check and is matched by its full name and text in CheckRecordsTable.
constexpr std::string_view kAutoIncIndexPrefix = "records_autoinc_";

engine::Status NotOne(const std::string& notOne, const std::string& path, const std::string& why) {
  return engine::Status::Error(engine::StatusCode::kInvalid,
                               notOne + ": " + path + " (" + why + ")");
}

// SQLite's own tables, made by ANALYZE: they steer its choice of plan, and hold no SQL.
bool IsStatisticsTable(const SchemaObject& object) {
  // The type counts as well as the name, so that a view or index under one of these names is not
  // taken for statistics.
  return object.type == "table" && (object.name == "sqlite_stat1" || object.name == "sqlite_stat4");
}

// Every entry of the SQL schema of the file open as "main", in the order SQLite keeps them.
engine::Status ReadObjects(const Connection& db, const std::string& path, const std::string& notOne,
                           std::vector<SchemaObject>* objects) {
  Statement stmt;
  int code = stmt.Prepare(db.get(), "SELECT type, name, sql FROM main.sqlite_schema");
  if (code != SQLITE_OK) return NotOne(notOne, path, db.ErrorText(code));
  while ((code = stmt.Step()) == SQLITE_ROW) {
    // Entries are appended and the list is not cleared first, so callers pass an empty one. After
    // a failure it may hold part of the schema and must not be used.
    objects->push_back({stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnText(2)});
  }
  // The loop also ends on an error, and only SQLITE_DONE proves that the whole schema was read.
  // Without this test a read that broke off would pass for a shorter schema.
  if (code != SQLITE_DONE) return NotOne(notOne, path, db.ErrorText(code));
  return engine::Status::Ok();
}

// "" when `found` is `expected`; otherwise why not.
std::string Difference(const SchemaObject& found, const SchemaObject& expected) {
  // Names are not compared here: callers pair the two objects by name first. The type goes first
  // because it gives the plainer reason, such as "x is a view, not a table".
  if (found.type != expected.type) {
    return found.name + " is a " + found.type + ", not a " + expected.type;
  }
  // The texts must match byte for byte, so even another spacing in the declaration is a
  // difference.
  if (found.sql != expected.sql) {
    return expected.type + " " + expected.name + " is not declared as this engine declares it";
  }
  return std::string();
}

// True for an object that a file of ours may hold or lack: the statistics, the identity table
// (which the first open gives a file made before it existed) and the history tables (which the
// first import makes, HistoryTables.h; in a table file only); *why then says what is wrong with
// it, or is empty.
bool IsOptional(const SchemaObject& object, std::string* why, bool tableFile = true) {
  // True says only that the name is an optional one. The object may still be declared wrongly, so
  // a caller must look at *why too, unless an earlier check has done so.
  why->clear();
  if (IsStatisticsTable(object)) return true;
  std::vector<SchemaObject> optional;
  if (tableFile) optional = HistoryTableObjects();
  optional.push_back(IdentityTableObject());
  for (const SchemaObject& known : optional) {
    if (object.name != known.name) continue;
    *why = Difference(object, known);
    return true;
  }
  return false;
}

std::string Foreign(const SchemaObject& object) {
  return "it holds the " + object.type + " " + object.name + ", which this engine does not make";
}

// The objects by name, so that comparing two schemas costs O(n log n).
using ObjectsByName = std::map<std::string_view, const SchemaObject*>;

// The map holds views of the names and pointers into the vector, so the vector must outlive it and
// stay unchanged. Of two entries with one name, emplace keeps the first.
ObjectsByName ByName(const std::vector<SchemaObject>& objects) {
  ObjectsByName byName;
  for (const SchemaObject& object : objects) byName.emplace(object.name, &object);
  return byName;
}

const SchemaObject* Named(const ObjectsByName& objects, std::string_view name) {
  const auto at = objects.find(name);
  return at == objects.end() ? nullptr : at->second;
}

// Why the columns of the records table do not keep the fields, or "" when they do by name,
// order and affinity (what the declaration says beyond that is left to the comparison of texts).
std::string ColumnDifference(const Connection& db, const std::vector<engine::FieldDef>& fields) {
  Statement stmt;
  int code = stmt.Prepare(db.get(),
                          "SELECT name, type, hidden FROM pragma_table_xinfo('records', 'main') "
                          "ORDER BY cid");
  // table_xinfo lists generated columns too, which table_info leaves out, so they are counted and
  // can be refused below.
  struct Column {
    std::string name;
    std::string type;
    int64_t hidden;
  };
  std::vector<Column> columns;
  if (code == SQLITE_OK) {
    while ((code = stmt.Step()) == SQLITE_ROW) {
      columns.push_back({stmt.ColumnText(0), stmt.ColumnText(1), stmt.ColumnInt(2)});
    }
  }
  // A failed Prepare skips the loop and keeps its code, so failures of both Prepare and Step end
  // up here.
  if (code != SQLITE_DONE) return "its records table cannot be read: " + db.ErrorText(code);
  if (columns.empty() || columns[0].name != engine::kRecordNumberColumn) {
    return "its records table does not begin with the record number column " +
           std::string(engine::kRecordNumberColumn);
  }
  // The record number column comes before the fields: 3 fields need 4 columns, and 5 columns are
  // reported as "4 columns for 3 fields". Past this test columns[i + 1] is in range for every
  // field.
  if (columns.size() != fields.size() + 1) {
    return "its records table has " + std::to_string(columns.size() - 1) + " columns for " +
           std::to_string(fields.size()) + " fields";
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const engine::FieldDef& field = fields[i];
    const Column& column = columns[i + 1];
    if (column.name != field.name) {
      return "column " + std::to_string(i + 1) + " of its records table is " + column.name +
             ", not the field " + field.name;
    }
    if (column.hidden != 0) return "column " + field.name + " of its records table is generated";
    const std::string affinity = ColumnAffinity(field.type);
    // The declared type is compared with the affinity's own name, not with the affinity SQLite
    // would derive from it.
    if (!engine::SameName(column.type, affinity)) {
      return "its records table keeps field " + field.name + " (" +
             std::string(engine::FieldTypeKeyword(field.type)) + ") in a column of type " +
             (column.type.empty() ? "none" : column.type) + ", not " + affinity;
    }
  }
  return std::string();
}

}  // namespace

engine::Status CheckTableFileObjects(const Connection& db, const std::string& path) {
  const std::string notOne = "not a table file";
  std::vector<SchemaObject> objects;
  if (engine::Status s = ReadObjects(db, path, notOne, &objects); !s.ok()) return s;
  const SchemaObject fields = FieldsTableObject();
  for (const SchemaObject& object : objects) {
    std::string why;
    if (IsOptional(object, &why)) {
      if (!why.empty()) return NotOne(notOne, path, why);
      continue;
    }
    if (object.name == fields.name) {
      if (std::string why = Difference(object, fields); !why.empty()) {
        return NotOne(notOne, path, why);
      }
    } else if (object.name == "records") {
      // Its declaration is compared once the fields it must keep are known.
      if (std::string why = Difference(object, {"table", "records", object.sql}); !why.empty()) {
        return NotOne(notOne, path, why);
      }
    } else if (object.type != "index" ||
               object.name.compare(0, kAutoIncIndexPrefix.size(), kAutoIncIndexPrefix) != 0) {
      return NotOne(notOne, path, Foreign(object));
    }
  }
  return engine::Status::Ok();
}

engine::Status CheckRecordsTable(const Connection& db, const std::string& path,
                                 const std::vector<engine::FieldDef>& fields) {
  const std::string notOne = "not a table file";
  std::vector<SchemaObject> objects;
  if (engine::Status s = ReadObjects(db, path, notOne, &objects); !s.ok()) return s;
  const std::vector<SchemaObject> expectedList = TableFileObjects(fields);
  const ObjectsByName found = ByName(objects);
  const ObjectsByName expected = ByName(expectedList);
  if (Named(found, "records") == nullptr) return NotOne(notOne, path, "it has no records table");
  // Runs before the texts are compared, so that a mismatch in a column is reported with its field
  // rather than as a declaration that differs.
  if (std::string why = ColumnDifference(db, fields); !why.empty()) {
    return NotOne(notOne, path, why);
  }
  for (const SchemaObject& want : expectedList) {
    const SchemaObject* object = Named(found, want.name);
    if (object == nullptr) {
      return NotOne(notOne, path, "it lacks the " + want.type + " " + want.name);
    }
    if (std::string why = Difference(*object, want); !why.empty()) {
      return NotOne(notOne, path, why);
    }
  }
  for (const SchemaObject& object : objects) {
    std::string why;
    // The reason in `why` is not used: CheckTableFileObjects, which must have passed, has already
    // refused an optional object that is declared wrongly. This loop finds what the one above
    // cannot, such as an auto-increment index that belongs to none of the fields.
    if (!IsOptional(object, &why) && Named(expected, object.name) == nullptr) {
      return NotOne(notOne, path, Foreign(object));
    }
  }
  return engine::Status::Ok();
}

engine::Status CheckIndexFileObjects(const Connection& db, const std::string& path) {
  const std::string notOne = "not an index file";
  std::vector<SchemaObject> objects;
  if (engine::Status s = ReadObjects(db, path, notOne, &objects); !s.ok()) return s;
  const std::vector<SchemaObject> expectedList = IndexFileObjects();
  const ObjectsByName found = ByName(objects);
  const ObjectsByName expected = ByName(expectedList);
  for (const SchemaObject& object : objects) {
    std::string why;
    // With false, the history tables are not optional, so in an index file they are looked up
    // among the expected objects like any other entry.
    if (IsOptional(object, &why, false)) {
      if (!why.empty()) return NotOne(notOne, path, why);
      continue;
    }
    const SchemaObject* want = Named(expected, object.name);
    if (want == nullptr) return NotOne(notOne, path, Foreign(object));
    if (std::string why = Difference(object, *want); !why.empty()) {
      return NotOne(notOne, path, why);
    }
  }
  // The loop above sees only what the file holds; an expected object that is absent shows up only
  // when going through the expected list.
  for (const SchemaObject& want : expectedList) {
    if (Named(found, want.name) == nullptr) {
      return NotOne(notOne, path, "it lacks the " + want.type + " " + want.name);
    }
  }
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
