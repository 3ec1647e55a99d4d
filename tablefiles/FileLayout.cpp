// The formats of the table engine's files: a table file and its index file, both SQLite databases.
//
// Table file ("customer.adt"):
//   PRAGMA application_id = 0x51564154 ("QVAT"), PRAGMA user_version = 1 (the format version).
//   fields (ordinal INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL,
//           length INTEGER NOT NULL, decimals INTEGER NOT NULL)
//     One row per field, ordinals 0 .. n-1 in record order; type is the engine type code 1..17,
//     length and decimals as SchemaRules.h describes them.
//   records ("_recno" INTEGER PRIMARY KEY, "<field 0>" <affinity>, "<field 1>" <affinity>, ...)
//     One row per record in record order (the record number is one more than the highest); one
//     column per field, named after it, in field order. Column affinities follow the stored forms
//     of ValueForm.h: INTEGER (logical, integer, shortint, autoinc), REAL (numeric, double,
//     currency), TEXT (date, compactdate, time, timestamp, character, memo, varchar), BLOB (blob,
//     image, raw). An empty field is NULL.
//   "records_autoinc_<ordinal>": a unique index on each auto-increment column.
//   Nothing else but SQLite's statistics tables: open refuses a file that holds other objects or
//   ours declared otherwise (OpenChecks.h; the statements are below).
//
// Index file ("customer.adi"):
//   PRAGMA application_id = 0x51564149 ("QVAI"), PRAGMA user_version = 3.
//   tags (tag INTEGER PRIMARY KEY, name TEXT NOT NULL, field TEXT NOT NULL)
//     One row per index tag: its name and the name of the field it keys.
//   ordered (tag INTEGER NOT NULL, present INTEGER NOT NULL, "key" NOT NULL,
//            record INTEGER NOT NULL, PRIMARY KEY (tag, present, "key", record)) WITHOUT ROWID
//     The keys in key order (empty fields first, by record), for the records up to merged.upto:
//     present is 0 for an empty field, whose "key" is then 0 (a key of a table without rowids
//     cannot be NULL), and 1 with the field's value otherwise.
//   merged (tag INTEGER PRIMARY KEY, upto INTEGER NOT NULL, verify INTEGER NOT NULL)
//     Per tag: `ordered` holds exactly the tag's keys of the records numbered up to `upto`.
//     `verify` is 1 when ordered rows were changed or removed other than by this engine (the
//     triggers ordered_updated and ordered_deleted set it, also for changes made by other SQLite
//     tools), so that the next open builds the tag's order anew. The engine's own removals (an
//     order made anew, an undo taking its records' keys out) drop ordered_deleted for their one
//     statement and make it again in the same transaction (KeyIndex::DeleteOrdered).
//   Nothing else but SQLite's statistics tables here either (OpenChecks.h).
//   The keys of the records above `upto` are put into `ordered` in bulk, sorted, when the table
//   is closed, and when it is opened after a process died before its Close; never record by
//   record: keys arrive in no order, and putting each into its place would touch a page of the
//   tree per record. While records are appended, the writer keeps their keys in a KeySorter
//   (memory, then sorted runs in an unnamed temporary file), so that Close only merges them.
//   Version 2 had a table `keys` (the keys in record order); opening such a file drops it and
//   makes the file version 3. Version 1 is refused with a message that says to make the table
//   anew: only test tables had it.
//
// Both files also hold the table's identity (TableIdentity.h): which table, which copy of it, and
// whether a replace-mode import has finished filling it.
//
// A new table is made by CreateTableFiles: each file is created empty with O_EXCL, its schema is
// made in one transaction with the page size set first (it is fixed once the file has its first
// table and is in WAL mode), and a failure removes what was made.
#include "tablefiles/FileLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/SchemaRules.h"
#include "tablefiles/CompanionFiles.h"
#include "tablefiles/OpenChecks.h"
#include "tablefiles/Sqlite.h"
#include "tablefiles/TableHeader.h"
#include "tablefiles/TableIdentity.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::Connection;
using sqlite::Failure;
using sqlite::Statement;

// Creates the schema of one new, empty file in one transaction, with pages of pageSize bytes.
engine::Status BuildFile(const std::string& path, const std::string& role, int pageSize,
                         const std::vector<std::string>& statements,
                         const std::function<engine::Status(Connection&)>& fill) {
  Connection db;
  int code = db.Open(path, false);
  if (code != SQLITE_OK) return Failure(db, code, "cannot create " + role, path);
  // The page size is fixed once the file has its first table and is in WAL mode.
  code = sqlite::Exec(db.get(), ("PRAGMA page_size=" + std::to_string(pageSize)).c_str());
  if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "PRAGMA journal_mode=WAL");
  if (code == SQLITE_OK) code = sqlite::Exec(db.get(), "BEGIN IMMEDIATE");
  for (const std::string& sql : statements) {
    if (code == SQLITE_OK) code = sqlite::Exec(db.get(), sql.c_str());
  }
  if (code != SQLITE_OK) return Failure(db, code, "cannot create " + role, path);
  if (engine::Status status = fill(db); !status.ok()) return status;
  code = sqlite::Exec(db.get(), "COMMIT");
  if (code != SQLITE_OK) return Failure(db, code, "cannot create " + role, path);
  code = db.Close();
  if (code != SQLITE_OK) return Failure(db, code, "cannot close " + role, path);
  return engine::Status::Ok();
}

}  // namespace

const char* ColumnAffinity(engine::FieldType type) {
  const engine::FieldTypeInfo* info = engine::FindFieldType(type);
  if (info == nullptr) return "TEXT";
  switch (engine::StoredKindOf(info->form)) {
    case engine::StoredKind::kInteger:
      return "INTEGER";
    case engine::StoredKind::kReal:
      return "REAL";
    case engine::StoredKind::kBlob:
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

std::vector<SchemaObject> TableFileObjects(const std::vector<engine::FieldDef>& fields) {
  std::string columns =
      sqlite::QuoteIdentifier(engine::kRecordNumberColumn) + " INTEGER PRIMARY KEY";
  for (const engine::FieldDef& field : fields) {
    columns += ", " + sqlite::QuoteIdentifier(field.name) + " " + ColumnAffinity(field.type);
  }
  std::vector<SchemaObject> objects = {
      FieldsTableObject(), {"table", "records", "CREATE TABLE records (" + columns + ")"}};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type != engine::FieldType::kAutoInc) continue;
    const std::string name = "records_autoinc_" + std::to_string(i);
    objects.push_back({"index", name,
                       "CREATE UNIQUE INDEX " + name + " ON records (" +
                           sqlite::QuoteIdentifier(fields[i].name) + ")"});
  }
  return objects;
}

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

std::string CreateTableIfMissing(const SchemaObject& object) {
  assert(object.type == "table");
  constexpr std::string_view kCreate = "CREATE TABLE ";
  assert(object.sql.compare(0, kCreate.size(), kCreate) == 0);
  // SQLite keeps the statement without the clause, so the object compares equal either way.
  return "CREATE TABLE IF NOT EXISTS " + object.sql.substr(kCreate.size());
}

engine::Status CreateTableFiles(const std::string& tablePath, const std::string& indexPath,
                                const engine::TableSchema& schemaIn) {
  if (engine::Status s = engine::CheckSchema(schemaIn); !s.ok()) {
    return engine::Status::Error(engine::StatusCode::kInvalid,
                                 "cannot create table file " + tablePath + ": " + s.text());
  }
  engine::TableSchema schema = schemaIn;
  const engine::NameIndex fields = engine::NameIndex::OfFields(schema.fields);
  for (engine::IndexTag& tag : schema.tags) tag.field = schema.fields[*fields.Find(tag.field)].name;
  const std::pair<std::string, std::string> files[] = {{tablePath, "table file"},
                                                       {indexPath, "index file"}};
  for (const auto& [path, role] : files) {
    if (Exists(path))
      return engine::Status::Error(engine::StatusCode::kAlreadyExists, role + " exists: " + path);
    for (Companion companion : kEngineCompanionOrder) {
      if (Exists(CompanionPath(path, companion))) {
        return engine::Status::Error(engine::StatusCode::kAlreadyExists,
                                     "a log of an earlier " + role + " lies beside " + path + ": " +
                                         CompanionPath(path, companion));
      }
    }
  }
  std::vector<std::string> created;
  engine::Status result;
  // Both files carry it, so that an index is known as this table's.
  const TableIdentity identity = TableIdentity::New();
  for (const auto& [path, role] : files) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      result = engine::Status::Error(
          error == EEXIST ? engine::StatusCode::kAlreadyExists : engine::StatusCode::kIoError,
          "cannot create " + role + ": " + path + " (" + std::strerror(error) + ")");
      break;
    }
    created.push_back(path);
    // SQLite writes a whole page at a time, and a write cut short (by a file-size limit, say)
    // reaches it without the system's reason: a file that may not grow to one page is refused
    // here, with the reason.
    const off_t page = &path == &files[0].first ? kTablePageSize : kIndexPageSize;
    const bool grows = ::ftruncate(fd, page) == 0 && ::ftruncate(fd, 0) == 0;
    const int error = errno;
    ::close(fd);
    if (!grows) {
      result = engine::Status::Error(
          engine::StatusCode::kIoError,
          "cannot create " + role + ": " + path + " (" + std::strerror(error) + ")");
      break;
    }
  }

  if (result.ok()) {
    std::vector<std::string> statements = {
        "PRAGMA application_id=" + std::to_string(kTableApplicationId),
        "PRAGMA user_version=" + std::to_string(kTableFormatVersion)};
    for (const SchemaObject& object : TableFileObjects(schema.fields)) {
      statements.push_back(object.sql);
    }
    result = BuildFile(tablePath, "table file", kTablePageSize, statements, [&](Connection& db) {
      if (engine::Status s = WriteFieldDefs(db, tablePath, schema.fields); !s.ok()) return s;
      return WriteIdentity(db.get(), tablePath, identity);
    });
  }
  if (result.ok()) {
    std::vector<std::string> statements = {
        "PRAGMA application_id=" + std::to_string(kIndexApplicationId),
        "PRAGMA user_version=" + std::to_string(kIndexFormatVersion)};
    for (const SchemaObject& object : IndexFileObjects()) statements.push_back(object.sql);
    result = BuildFile(indexPath, "index file", kIndexPageSize, statements, [&](Connection& db) {
      if (engine::Status s = WriteTags(db, indexPath, schema.tags); !s.ok()) return s;
      return WriteIdentity(db.get(), indexPath, identity);
    });
  }
  if (!result.ok()) {
    for (const std::string& path : created) RemoveWithJournals(path);
  }
  return result;
}

engine::Status WriteFieldDefs(const Connection& db, const std::string& path,
                              const std::vector<engine::FieldDef>& fields) {
  Statement insert;
  int code = insert.Prepare(db.get(),
                            "INSERT INTO fields (ordinal, name, type, length, decimals) "
                            "VALUES (?1, ?2, ?3, ?4, ?5)");
  for (size_t i = 0; i < fields.size() && code == SQLITE_OK; ++i) {
    const engine::FieldDef& field = fields[i];
    insert.BindInt(1, static_cast<int64_t>(i));
    insert.BindText(2, field.name);
    insert.BindInt(3, static_cast<int>(field.type));
    insert.BindInt(4, field.length);
    insert.BindInt(5, field.decimals);
    code = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
    insert.Reset();
  }
  if (code != SQLITE_OK) return Failure(db, code, "cannot create table file", path);
  return engine::Status::Ok();
}

// Reads the field definitions of the table file open as "main", in record order.
engine::Status ReadFieldDefs(const Connection& db, const std::string& path,
                             std::vector<engine::FieldDef>* fields) {
  assert(fields != nullptr);
  // Nothing of the file is read before it is known to hold no SQL of others.
  if (engine::Status s = CheckTableFileObjects(db, path); !s.ok()) return s;
  Statement stmt;
  int code = stmt.Prepare(db.get(),
                          "SELECT ordinal, name, type, length, decimals FROM main.fields "
                          "ORDER BY ordinal");
  if (code != SQLITE_OK) {
    return engine::Status::Error(
        engine::StatusCode::kInvalid,
        "not a table file: " + path + " (no field definitions: " + db.ErrorText(code) + ")");
  }
  const auto bad = [&path](const std::string& why) {
    return engine::Status::Error(engine::StatusCode::kInvalid,
                                 "table file " + path + " has a bad field definition: " + why);
  };
  engine::TableSchema read;
  while ((code = stmt.Step()) == SQLITE_ROW) {
    const int64_t ordinal = stmt.ColumnInt(0);
    if (read.fields.size() == engine::kMaxFieldCount) {
      return bad("it has more than " + std::to_string(engine::kMaxFieldCount) + " fields");
    }
    if (ordinal != static_cast<int64_t>(read.fields.size())) {
      return engine::Status::Error(engine::StatusCode::kInvalid,
                                   "table file " + path + " has a gap in its field ordinals at " +
                                       std::to_string(read.fields.size()));
    }
    engine::FieldDef field;
    field.name = stmt.ColumnText(1);
    const int64_t type = stmt.ColumnInt(2);
    field.type = static_cast<engine::FieldType>(
        type < engine::kMinFieldType || type > engine::kMaxFieldType ? 0 : type);
    // Checked before they are made ints, so that no length is cut to one that passes.
    const int64_t length = stmt.ColumnInt(3);
    const int64_t decimals = stmt.ColumnInt(4);
    if (engine::Status s = engine::CheckFieldDef(field, length, decimals); !s.ok())
      return bad(s.text());
    field.length = static_cast<int>(length);
    field.decimals = static_cast<int>(decimals);
    read.fields.push_back(std::move(field));
  }
  if (code != SQLITE_DONE) return Failure(db, code, "cannot read the fields of table file", path);
  if (engine::Status s = engine::CheckSchema(read); !s.ok()) return bad(s.text());
  if (engine::Status s = CheckRecordsTable(db, path, read.fields); !s.ok()) return s;
  *fields = std::move(read.fields);
  return engine::Status::Ok();
}

engine::Status WriteTags(const Connection& db, const std::string& indexPath,
                         const std::vector<engine::IndexTag>& tags) {
  Statement insert;
  Statement merged;
  int code = insert.Prepare(db.get(), "INSERT INTO tags (tag, name, field) VALUES (?1, ?2, ?3)");
  if (code == SQLITE_OK) {
    code = merged.Prepare(db.get(), "INSERT INTO merged (tag, upto, verify) VALUES (?1, 0, 0)");
  }
  for (size_t i = 0; i < tags.size() && code == SQLITE_OK; ++i) {
    insert.BindInt(1, static_cast<int64_t>(i + 1));
    insert.BindText(2, tags[i].name);
    insert.BindText(3, tags[i].field);
    code = insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
    insert.Reset();
    if (code != SQLITE_OK) break;
    merged.BindInt(1, static_cast<int64_t>(i + 1));
    code = merged.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db.get());
    merged.Reset();
  }
  if (code != SQLITE_OK) return Failure(db, code, "cannot create index file", indexPath);
  return engine::Status::Ok();
}

engine::Status ReadTags(const Connection& db, const std::string& indexPath,
                        const std::vector<engine::FieldDef>& fields, std::vector<StoredTag>* tags) {
  assert(tags != nullptr);
  Statement stmt;
  int code = stmt.Prepare(db.get(), "SELECT tag, name, field FROM tags ORDER BY tag");
  if (code != SQLITE_OK) {
    return engine::Status::Error(
        engine::StatusCode::kInvalid,
        "not an index file: " + indexPath + " (no index tags: " + db.ErrorText(code) + ")");
  }
  const engine::NameIndex names = engine::NameIndex::OfFields(fields);
  while ((code = stmt.Step()) == SQLITE_ROW) {
    if (tags->size() == engine::kMaxTagCount) {
      return engine::Status::Error(engine::StatusCode::kInvalid,
                                   "index file " + indexPath + " has more than " +
                                       std::to_string(engine::kMaxTagCount) + " tags");
    }
    engine::IndexTag tag{stmt.ColumnText(1), stmt.ColumnText(2)};
    const std::optional<size_t> found = names.Find(tag.field);
    const int ordinal = found ? static_cast<int>(*found) : -1;
    if (ordinal < 0) {
      return engine::Status::Error(engine::StatusCode::kInvalid,
                                   "index file " + indexPath + ": tag " + tag.name +
                                       " keys a field " + tag.field + " that the table has not");
    }
    tag.field = fields[static_cast<size_t>(ordinal)].name;
    tags->push_back({stmt.ColumnInt(0), std::move(tag), ordinal});
  }
  if (code != SQLITE_DONE) {
    return Failure(db, code, "cannot read the tags of index file", indexPath);
  }
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
