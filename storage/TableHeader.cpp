/*
 * Decides whether a path holds a usable database file of the expected kind, and loads the field
 * list of a table file. The checks go from cheap to deep: first the file system, then the id and
 * version in the SQLite header, then the schema, then the field rows. Each check returns a Status
 * at the first problem, with the path in its text. Callers pass in role and notOne, so the same
 * checks can word their errors for different kinds of file.
 */
#include "storage/TableHeader.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "storage/OpenChecks.h"
#include "storage/SchemaRules.h"

namespace quorvane::storage {

using sqlite::Connection;
using sqlite::Failure;
using sqlite::Statement;

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any failure of
// lstat, not just a missing entry, gives false.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Status CheckFilePresent(const std::string& path, const std::string& role,
                        const std::string& notOne) {
  struct stat info {};
  // stat follows links, so a dangling link is reported here as not found. errno is copied at once
  // because later calls may overwrite it.
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return Status::Error(StatusCode::kNotFound, role + " not found: " + path);
    return Status::Error(StatusCode::kIoError,
                         "cannot open " + role + ": " + path + " (" + std::strerror(error) + ")");
  }
  if (S_ISDIR(info.st_mode)) {
    return Status::Error(StatusCode::kInvalid, notOne + ": " + path + " (it is a directory)");
  }
  return Status::Ok();
}

// Needs an open connection on which schemaName is attached. The name is joined into the SQL as it
// stands, since SQLite cannot bind a schema name as a parameter.
Status CheckHeader(const Connection& db, const char* schemaName, int expectedId,
                   int expectedVersion, const std::string& path, const std::string& role,
                   const std::string& notOne) {
  int values[2] = {0, 0};
  const char* pragmas[2] = {"application_id", "user_version"};
  for (int i = 0; i < 2; ++i) {
    Statement stmt;
    const std::string sql = std::string("PRAGMA ") + schemaName + "." + pragmas[i];
    int code = stmt.Prepare(db.get(), sql);
    if (code == SQLITE_OK) code = stmt.Step();
    if (code != SQLITE_ROW) {
      // The low byte of an extended SQLite code is its primary code. SQLite reads a file lazily,
      // so one that is not a database may only show itself at this first read.
      if ((code & 0xff) == SQLITE_NOTADB) {
        return Status::Error(StatusCode::kInvalid,
                             notOne + ": " + path + " (" + db.ErrorText(code) + ")");
      }
      return Failure(db, code, "cannot read " + role, path);
    }
    values[i] = static_cast<int>(stmt.ColumnInt(0));
  }
  // The id is compared before the version, because a version number means nothing in a file of
  // another kind.
  if (values[0] != expectedId) {
    std::string why = "not made by this engine";
    if (values[0] == kTableApplicationId) why = "it is a table file";
    if (values[0] == kIndexApplicationId) why = "it is an index file";
    return Status::Error(StatusCode::kInvalid, notOne + ": " + path + " (" + why + ")");
  }
  if (values[1] != expectedVersion) {
    std::string text = role + " " + path + " has format version " + std::to_string(values[1]) +
                       "; this engine reads version " + std::to_string(expectedVersion);
    // Only older files get this hint: with version 3 expected, a file at 2 gets it and a file at 4
    // does not.
    if (values[1] < expectedVersion) text += " (make the table anew from its schema)";
    return Status::Error(StatusCode::kInvalid, text);
  }
  // A schema that SQLite cannot read (an object of it names one that is not there, or is not
  // SQL) fails every statement that follows; it is told here, before anything is set up.
  {
    Statement stmt;
    const std::string sql = std::string("SELECT count(*) FROM ") + schemaName + ".sqlite_schema";
    int code = stmt.Prepare(db.get(), sql);
    if (code == SQLITE_OK) code = stmt.Step();
    const int primary = code & 0xff;
    // These two codes blame the file's content and give kInvalid; other failures, such as a busy
    // database, go through Failure.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_ERROR) {
      return Status::Error(StatusCode::kInvalid,
                           notOne + ": " + path + " (" + db.ErrorText(code) + ")");
    }
    if (code != SQLITE_ROW) return Failure(db, code, "cannot read " + role, path);
  }
  return Status::Ok();
}

// Reads the field definitions of the table file open as "main", in record order.
Status ReadFieldDefs(const Connection& db, const std::string& path, std::vector<FieldDef>* fields) {
  assert(fields != nullptr);
  // Nothing of the file is read before it is known to hold no SQL of others.
  if (Status s = CheckTableFileObjects(db, path); !s.ok()) return s;
  Statement stmt;
  int code = stmt.Prepare(db.get(),
                          "SELECT ordinal, name, type, length, decimals FROM main.fields "
                          "ORDER BY ordinal");
  if (code != SQLITE_OK) {
    return Status::Error(
        StatusCode::kInvalid,
        "not a table file: " + path + " (no field definitions: " + db.ErrorText(code) + ")");
  }
  const auto bad = [&path](const std::string& why) {
    return Status::Error(StatusCode::kInvalid,
                         "table file " + path + " has a bad field definition: " + why);
  };
  // Fields gather in a local schema, so the caller's vector stays untouched unless every check
  // passes.
  TableSchema read;
  while ((code = stmt.Step()) == SQLITE_ROW) {
    const int64_t ordinal = stmt.ColumnInt(0);
    if (read.fields.size() == kMaxFieldCount) {
      return bad("it has more than " + std::to_string(kMaxFieldCount) + " fields");
    }
    // Ordinals must run 0, 1, 2 without a break. For rows 0, 1, 3 the third row meets a size of 2,
    // so the gap is reported at 2; a repeated ordinal fails the same way.
    if (ordinal != static_cast<int64_t>(read.fields.size())) {
      return Status::Error(StatusCode::kInvalid, "table file " + path +
                                                     " has a gap in its field ordinals at " +
                                                     std::to_string(read.fields.size()));
    }
    FieldDef field;
    field.name = stmt.ColumnText(1);
    const int64_t type = stmt.ColumnInt(2);
    // A number out of range becomes 0 before the cast, so that a large one cannot be narrowed into
    // a valid type.
    field.type = static_cast<FieldType>(type < kMinFieldType || type > kMaxFieldType ? 0 : type);
    // Checked before they are made ints, so that no length is cut to one that passes.
    const int64_t length = stmt.ColumnInt(3);
    const int64_t decimals = stmt.ColumnInt(4);
    if (Status s = CheckFieldDef(field, length, decimals); !s.ok()) return bad(s.text());
    field.length = static_cast<int>(length);
    field.decimals = static_cast<int>(decimals);
    read.fields.push_back(std::move(field));
  }
  // The loop also ends on errors; without this test a partly read list would pass as complete.
  if (code != SQLITE_DONE) return Failure(db, code, "cannot read the fields of table file", path);
  if (Status s = CheckSchema(read); !s.ok()) return bad(s.text());
  if (Status s = CheckRecordsTable(db, path, read.fields); !s.ok()) return s;
  *fields = std::move(read.fields);
  return Status::Ok();
}

}  // namespace quorvane::storage
