#include "tablefiles/Sqlite.h"

#include <cstring>
#include <mutex>

#include "tablefiles/CheckedSyncVfs.h"

namespace quorvane::tablefiles::sqlite {

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string FileUri(const std::string& path, std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '/' || byte == '.' || byte == '-' ||
                       byte == '_' || byte == '~';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  if (!query.empty()) {
    uri += '?';
    uri += query;
  }
  return uri;
}

namespace {

// SQLite keeps memory statistics under a lock of the whole process on every allocation; the
// engine never reads them. Only possible before SQLite is first used in the process: if another
// part of the program used it first, the statistics stay on, which costs time, not correctness.
void SetUpSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    UseCheckedSyncs();
  });
}

// A file's schema is not trusted: the SQL functions its views, triggers, defaults and indexes
// may call are only those SQLite marks harmless. (The open checks refuse any such object of
// others; this holds for any connection meanwhile, and for the SQL of our own objects.)
int DistrustSchema(sqlite3* db, int code) {
  if (code != SQLITE_OK) return code;
  return sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr));
}

// The name of the open file that the sync checks know it by ("" for none).
std::string DatabaseName(sqlite3* db) {
  const char* name = db == nullptr ? nullptr : sqlite3_db_filename(db, "main");
  return name == nullptr ? std::string() : std::string(name);
}

}  // namespace

int Connection::Open(const std::string& path, bool create) {
  SetUpSqliteOnce();
  Close();
  closeSyncError_ = 0;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_URI |
                    SQLITE_OPEN_NOMUTEX;
  // On failure the handle stays, for its error text, until Close().
  const int code = sqlite3_open_v2(FileUri(path, "").c_str(), &db_, flags, nullptr);
  database_ = DatabaseName(db_);
  syncFailures_ = SyncFailuresOf(database_).count;
  return DistrustSchema(db_, code);
}

int Connection::OpenReadOnly(const std::string& path, std::string_view query) {
  SetUpSqliteOnce();
  Close();
  closeSyncError_ = 0;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(FileUri(path, query).c_str(), &db_, flags, nullptr);
  database_ = DatabaseName(db_);
  syncFailures_ = SyncFailuresOf(database_).count;
  return DistrustSchema(db_, code);
}

int Connection::Close() {
  if (db_ == nullptr) return SQLITE_OK;
  const int code = sqlite3_close(db_);
  if (code != SQLITE_OK) return code;
  db_ = nullptr;
  const SyncFailures failures = SyncFailuresOf(database_);
  if (failures.count == syncFailures_) return SQLITE_OK;
  closeSyncError_ = failures.lastError;
  return SQLITE_IOERR_FSYNC;
}

std::string Connection::ErrorText(int code) const {
  if (db_ == nullptr && code == SQLITE_IOERR_FSYNC && closeSyncError_ != 0) {
    return std::string("a sync of the file or its log failed: ") + std::strerror(closeSyncError_);
  }
  if (db_ == nullptr) return sqlite3_errstr(code);
  std::string text = sqlite3_errmsg(db_);
  // The system's error number is kept only from the last failed system call, so it is told only
  // for failures that come from one.
  const int primary = code & 0xff;
  const int error = sqlite3_system_errno(db_);
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL) &&
      error != 0) {
    text += std::string(": ") + std::strerror(error);
  }
  return text;
}

int Statement::Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                            &stmt_, nullptr);
}

int Statement::Bind(int index, const engine::Value& value) {
  if (const auto* n = std::get_if<int64_t>(&value)) return BindInt(index, *n);
  if (const auto* d = std::get_if<double>(&value)) return sqlite3_bind_double(stmt_, index, *d);
  if (const auto* t = std::get_if<std::string>(&value)) return BindText(index, *t);
  if (const auto* b = std::get_if<engine::Bytes>(&value)) {
    // An empty blob needs a pointer that is not null to stay a blob rather than NULL.
    return sqlite3_bind_blob(stmt_, index, b->data.empty() ? "" : b->data.data(),
                             static_cast<int>(b->data.size()), SQLITE_TRANSIENT);
  }
  return sqlite3_bind_null(stmt_, index);
}

engine::Value Statement::Column(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT:
      return ColumnText(index);
    case SQLITE_BLOB: {
      const void* data = sqlite3_column_blob(stmt_, index);
      const int size = sqlite3_column_bytes(stmt_, index);
      return engine::Bytes{std::string(static_cast<const char*>(data), static_cast<size_t>(size))};
    }
    default:
      return std::monostate{};
  }
}

std::string Statement::ColumnText(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  const int size = sqlite3_column_bytes(stmt_, index);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

void BusyWaitFine(sqlite3* db, int milliseconds) {
  sqlite3_busy_handler(
      db,
      [](void* limit, int tries) -> int {
        if (tries >= static_cast<int>(reinterpret_cast<intptr_t>(limit))) return 0;
        sqlite3_sleep(1);
        return 1;
      },
      reinterpret_cast<void*>(static_cast<intptr_t>(milliseconds)));
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int ExecWaiting(sqlite3* db, const char* sql) {
  int code = Exec(db, sql);
  for (int waited = 0;
       waited < kBusyTimeoutMs && ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED);
       ++waited) {
    sqlite3_sleep(1);
    code = Exec(db, sql);
  }
  return code;
}

engine::Status Failure(const Connection& connection, int code, const std::string& what,
                       const std::string& path) {
  engine::StatusCode status = engine::StatusCode::kIoError;
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      status = engine::StatusCode::kInUse;
      break;
    case SQLITE_NOTADB:
      status = engine::StatusCode::kInvalid;
      break;
    case SQLITE_CORRUPT:
      status = engine::StatusCode::kCorrupt;
      break;
    case SQLITE_CANTOPEN:
      status = engine::StatusCode::kIoError;
      break;
    default:
      break;
  }
  return engine::Status::Error(status,
                               what + ": " + path + " (" + connection.ErrorText(code) + ")");
}

int RunInts(sqlite3* db, std::string_view sql, std::initializer_list<int64_t> parameters,
            std::optional<int64_t>* value) {
  Statement stmt;
  int code = stmt.Prepare(db, sql);
  int index = 1;
  for (int64_t parameter : parameters) {
    if (code == SQLITE_OK) code = stmt.BindInt(index++, parameter);
  }
  if (code != SQLITE_OK) return code;
  code = stmt.Step();
  if (value != nullptr) {
    *value = std::nullopt;
    if (code == SQLITE_ROW && sqlite3_column_type(stmt.get(), 0) != SQLITE_NULL) {
      *value = stmt.ColumnInt(0);
    }
  }
  while (code == SQLITE_ROW) code = stmt.Step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

}  // namespace quorvane::tablefiles::sqlite
