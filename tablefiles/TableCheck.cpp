/*
 * Verifies an open table from the outside in: SQLite's own check of both files comes first, then
 * each record's values against the schema, then the keys of each tag, and last a search for keys
 * that belong to no tag. CheckFiles does this between the pair's Begin and a Rollback that every
 * later return goes through, so the first fault found ends the check and becomes its status.
 * CheckTable wraps it and turns an exception into a status, rolling back there too.
 */
#include "tablefiles/TableCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "engine/ExceptionStatus.h"
#include "engine/SchemaRules.h"
#include "engine/ValueForm.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {

namespace {

using sqlite::Connection;
using sqlite::Failure;
using sqlite::QuoteIdentifier;
using sqlite::Statement;

// Check's work, in its transactions; what it throws is CheckTable's to handle.
engine::Status CheckFiles(FilePair& pair, const engine::TableSchema& schema, KeyIndex& keys) {
  // Write transactions keep other programs' commits out while both files are read.
  if (engine::Status s = pair.Begin("cannot check table file"); !s.ok()) return s;
  int code = SQLITE_OK;
  // Serves faults in the data only; SQLite's own errors go through Failure, TableFailure or
  // IndexFailure, which take the result code.
  const auto corrupt = [&pair](const std::string& text) {
    return pair.Rollback(engine::Status::Error(engine::StatusCode::kCorrupt, text));
  };

  const bool hasAutoInc = std::any_of(
      schema.fields.begin(), schema.fields.end(),
      [](const engine::FieldDef& field) { return field.type == engine::FieldType::kAutoInc; });
  const std::pair<Connection*, const std::string*> files[] = {{&pair.db(), &pair.path()},
                                                              {&pair.idx(), &pair.indexPath()}};
  for (const auto& [connection, filePath] : files) {
    // The table file's only indexes are those of the auto-increment fields, from whose highest
    // number the writer numbers new records; where there are any, the full check compares them
    // with the records too (the quick one checks only that each tree is whole).
    const bool full = connection == &pair.db() && hasAutoInc;
    Statement stmt;
    code = stmt.Prepare(connection->get(), full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
    std::string verdict;
    // A sound file gives the single row "ok", while a damaged one gives a row per problem; two
    // rows "a" and "b" become "a; b", which fails the comparison with "ok" below.
    while (code == SQLITE_OK && stmt.Step() == SQLITE_ROW) {
      if (!verdict.empty()) verdict += "; ";
      verdict += stmt.ColumnText(0);
    }
    if (code != SQLITE_OK) {
      return pair.Rollback(Failure(*connection, code, "cannot check file", *filePath));
    }
    if (verdict != "ok") return corrupt("file " + *filePath + " is damaged: " + verdict);
  }

  // The record number takes column 0, so field i of the schema is read from column i + 1.
  std::string columns = "_recno";
  for (const engine::FieldDef& field : schema.fields) columns += ", " + QuoteIdentifier(field.name);
  Statement records;
  code =
      records.Prepare(pair.db().get(), "SELECT " + columns + " FROM main.records ORDER BY _recno");
  if (code != SQLITE_OK) return pair.Rollback(pair.TableFailure(code, "cannot check table file"));
  while ((code = records.Step()) == SQLITE_ROW) {
    const int64_t recno = records.ColumnInt(0);
    for (size_t i = 0; i < schema.fields.size(); ++i) {
      const engine::FieldDef& def = schema.fields[i];
      const engine::Value value = records.Column(static_cast<int>(i + 1));
      std::string fault;
      if (def.type == engine::FieldType::kAutoInc) {
        const auto* number = std::get_if<int64_t>(&value);
        // A null or text value leaves number null; 1 and 2147483647 pass, 0 and 2147483648 do not.
        if (number == nullptr || *number < 1 || *number > INT32_MAX) {
          fault = "field " + def.name + " (autoinc) holds no record number";
        }
      } else if (engine::Status s = engine::CheckValueForm(def, value); !s.ok()) {
        fault = s.text();
      } else if (engine::StoredForm(def, value).index() != value.index()) {
        // Only the variant's alternative is compared: the value must already have the type that
        // StoredForm would give it.
        fault = "field " + def.name + " (" + std::string(engine::FieldTypeKeyword(def.type)) +
                ") holds a value in the wrong storage class";
      }
      if (!fault.empty()) {
        return corrupt("record " + std::to_string(recno) + " of " + pair.path() + ": " + fault);
      }
    }
  }
  // The loop ends on any code but SQLITE_ROW, so a read that broke off midway must be told apart
  // from the end of the records.
  if (code != SQLITE_DONE) return pair.Rollback(pair.TableFailure(code, "cannot check table file"));

  for (size_t tag = 0; tag < keys.tagCount(); ++tag) {
    if (engine::Status s = keys.CheckOrder(tag); !s.ok()) return pair.Rollback(s);
  }
  // The loop above goes by the tags that keys knows, so rows under a tag number missing from the
  // tags table need a query of their own.
  Statement orphans;
  code = orphans.Prepare(pair.idx().get(),
                         "SELECT count(*) FROM ordered WHERE tag NOT IN (SELECT tag FROM tags)");
  if (code == SQLITE_OK) code = orphans.Step();
  // A count always yields one row, even when it is 0, so any other code is a failure.
  if (code != SQLITE_ROW) {
    return pair.Rollback(pair.IndexFailure(code, "cannot check index file"));
  }
  if (orphans.ColumnInt(0) != 0) {
    return corrupt("index file " + pair.indexPath() + ": keys of no tag");
  }
  return pair.Rollback(engine::Status::Ok());  // nothing was written
}

}  // namespace

engine::Status CheckTable(FilePair& files, const engine::TableSchema& schema, KeyIndex& keys) {
  try {
    return CheckFiles(files, schema, keys);
  } catch (...) {
    engine::Status status =
        engine::StatusOfCurrentException("cannot check table file", files.path());
    // The rollback may throw as well, so it is guarded; the status was taken first, while the
    // original exception was the current one.
    return engine::Guarded("cannot check table file", files.path(),
                           [&] { return files.Rollback(status); });
  }
}

}  // namespace quorvane::tablefiles
