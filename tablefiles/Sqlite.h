// Thin RAII owners for SQLite connections and statements, and the helpers that every SQL text of
// the engine goes through: identifiers are quoted here, values are bound, never spliced.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane::tablefiles::sqlite {

// How long another program's write may keep a connection of ours waiting before a statement
// fails (sqlite3_busy_timeout).
inline constexpr int kBusyTimeoutMs = 5000;

// Makes a connection wait up to `milliseconds` for a lock that another connection holds, trying
// again every millisecond (sqlite3_busy_timeout backs off to waits of up to 100 ms, so a lock held
// for a few milliseconds may cost tens). For the record writer, whose commits wait for the
// checkpoint that resets the table file's log (Checkpointer.h), and for that checkpoint.
void BusyWaitFine(sqlite3* db, int milliseconds);

// Exec, tried again every millisecond for up to kBusyTimeoutMs while it finds the file locked:
// for set-up statements such as a change of the journal mode, for which SQLite may give up at
// once, without its busy handler, while another connection writes (the merge of the keys writes
// the index file through a rollback journal, KeyIndex.h).
int ExecWaiting(sqlite3* db, const char* sql);

// A name as an SQL identifier: in double quotes, embedded double quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// A file path as an SQLite URI ("file:" + percent-encoded path + query), so that no character of
// the path is read as anything but a name.
std::string FileUri(const std::string& path, std::string_view query);

// An open connection, closed when the owner goes. Opened without SQLite's own mutex: its owner
// serializes every use, and with the file's schema untrusted (trusted_schema off).
class Connection {
 public:
  Connection() = default;
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the file read-write (created only when `create`); on failure *this stays closed and the
  // result carries SQLite's code and text.
  int Open(const std::string& path, bool create);
  // Opens the file read-only, with the URI query parameters `query` (e.g. "immutable=1"); never
  // creates the file.
  int OpenReadOnly(const std::string& path, std::string_view query);
  // Closes; SQLITE_OK or the code of a failed close. A sync of the file, its journal or its log
  // that failed while the connection was open (any connection's, CheckedSyncVfs.h) fails the
  // close with SQLITE_IOERR_FSYNC, also where SQLite itself closed without a word.
  int Close();
  sqlite3* get() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  // SQLite's text for the failure `code`, with the system's error text when it came from one.
  std::string ErrorText(int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::string database_;    // the full name of the file, as the sync checks know it
  long syncFailures_ = 0;   // the file's failed syncs when it was opened
  int closeSyncError_ = 0;  // the system's error of the failed sync that failed the close
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept {
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Prepare(sqlite3* db, std::string_view sql);
  sqlite3_stmt* get() const { return stmt_; }
  // Makes the statement ready to run again; the next run binds every parameter anew.
  void Reset() { sqlite3_reset(stmt_); }
  int Step() { return sqlite3_step(stmt_); }
  int BindInt(int index, int64_t value) { return sqlite3_bind_int64(stmt_, index, value); }
  // Binds a copy of the text.
  int BindText(int index, std::string_view text) {
    return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
  }
  // Binds a copy of the value in the storage class Column gives it back in (an empty field as
  // NULL, bytes as a blob, also when empty).
  int Bind(int index, const engine::Value& value);
  // The value of a 0-based result column in its stored form.
  engine::Value Column(int index) const;
  int64_t ColumnInt(int index) const { return sqlite3_column_int64(stmt_, index); }
  std::string ColumnText(int index) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs SQL without results (one or more statements).
int Exec(sqlite3* db, const char* sql);

// Runs SQL with integer parameters ?1, ?2, ...; on SQLITE_OK *value (when given) is the first
// column of the first row, nullopt when there is no row or it is NULL.
int RunInts(sqlite3* db, std::string_view sql, std::initializer_list<int64_t> parameters,
            std::optional<int64_t>* value = nullptr);

// Maps a failed SQLite result to a status: "what: path (SQLite's text)".
engine::Status Failure(const Connection& connection, int code, const std::string& what,
                       const std::string& path);

}  // namespace quorvane::tablefiles::sqlite
