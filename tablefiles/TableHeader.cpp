#include "tablefiles/TableHeader.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quorvane::tablefiles {

using sqlite::Connection;
using sqlite::Failure;
using sqlite::Statement;

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

engine::Status CheckFilePresent(const std::string& path, const std::string& role,
                                const std::string& notOne) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT)
      return engine::Status::Error(engine::StatusCode::kNotFound, role + " not found: " + path);
    return engine::Status::Error(
        engine::StatusCode::kIoError,
        "cannot open " + role + ": " + path + " (" + std::strerror(error) + ")");
  }
  if (S_ISDIR(info.st_mode)) {
    return engine::Status::Error(engine::StatusCode::kInvalid,
                                 notOne + ": " + path + " (it is a directory)");
  }
  return engine::Status::Ok();
}

engine::Status CheckHeader(const Connection& db, const char* schemaName, int expectedId,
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
      if ((code & 0xff) == SQLITE_NOTADB) {
        return engine::Status::Error(engine::StatusCode::kInvalid,
                                     notOne + ": " + path + " (" + db.ErrorText(code) + ")");
      }
      return Failure(db, code, "cannot read " + role, path);
    }
    values[i] = static_cast<int>(stmt.ColumnInt(0));
  }
  if (values[0] != expectedId) {
    std::string why = "not made by this engine";
    if (values[0] == kTableApplicationId) why = "it is a table file";
    if (values[0] == kIndexApplicationId) why = "it is an index file";
    return engine::Status::Error(engine::StatusCode::kInvalid,
                                 notOne + ": " + path + " (" + why + ")");
  }
  if (values[1] != expectedVersion) {
    std::string text = role + " " + path + " has format version " + std::to_string(values[1]) +
                       "; this engine reads version " + std::to_string(expectedVersion);
    if (values[1] < expectedVersion) text += " (make the table anew from its schema)";
    return engine::Status::Error(engine::StatusCode::kInvalid, text);
  }
  // A schema that SQLite cannot read (an object of it names one that is not there, or is not
  // SQL) fails every statement that follows; it is told here, before anything is set up.
  {
    Statement stmt;
    const std::string sql = std::string("SELECT count(*) FROM ") + schemaName + ".sqlite_schema";
    int code = stmt.Prepare(db.get(), sql);
    if (code == SQLITE_OK) code = stmt.Step();
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_ERROR) {
      return engine::Status::Error(engine::StatusCode::kInvalid,
                                   notOne + ": " + path + " (" + db.ErrorText(code) + ")");
    }
    if (code != SQLITE_ROW) return Failure(db, code, "cannot read " + role, path);
  }
  return engine::Status::Ok();
}

namespace {

// Ok when the connection may write its file: neither the file's mode nor its format (a file of a
// newer SQLite format is read-only to this one, known once its header has been read) forbids it.
engine::Status RequireWritable(const Connection& db, const std::string& role,
                               const std::string& path) {
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    return engine::Status::Error(engine::StatusCode::kIoError,
                                 "cannot open " + role + " for writing: " + path);
  }
  return engine::Status::Ok();
}

}  // namespace

engine::Status OpenOurFile(Connection* db, const std::string& path, const FileKind& kind,
                           const char* readOnlyQuery,
                           const std::function<engine::Status()>& beforeHeader) {
  assert(db != nullptr && !db->isOpen());
  const std::string role = kind.role;
  const bool writable = readOnlyQuery == nullptr;
  const int code = writable ? db->Open(path, false) : db->OpenReadOnly(path, readOnlyQuery);
  if (code != SQLITE_OK) return Failure(*db, code, "cannot open " + role, path);
  // Before anything is read: a read-only connection to a file in WAL mode would leave a log and
  // its index beside it that only it could use, and no later open for writing could.
  if (writable) {
    if (engine::Status s = RequireWritable(*db, role, path); !s.ok()) return s;
  }
  sqlite3_busy_timeout(db->get(), sqlite::kBusyTimeoutMs);
  sqlite3_extended_result_codes(db->get(), 1);
  if (beforeHeader) {
    if (engine::Status s = beforeHeader(); !s.ok()) return s;
  }
  if (engine::Status s =
          CheckHeader(*db, "main", kind.applicationId, kind.formatVersion, path, role, kind.notOne);
      !s.ok()) {
    return s;
  }
  if (writable) return RequireWritable(*db, role, path);
  return engine::Status::Ok();
}

}  // namespace quorvane::tablefiles
