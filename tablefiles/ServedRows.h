// Rows that lie in memory, served to the statements of one connection where they lie: an
// eponymous virtual table of that connection alone, whose rows are those of the source being
// served. A statement such as INSERT ... SELECT then takes each value as it is, where binding the
// values of a statement's rows costs a call and a copy into the statement per value, and a
// statement run per handful of rows.
//
// A Source gives `size_t size() const` (its rows) and
// `void Result(sqlite3_context*, size_t row, size_t column) const` (one value of one row, set as
// SQLite's result, without copying bytes that stay while the statement runs).
//
// Guarantees:
//  - The rows are the source's rows in order, columns as declared at Register.
//  - Outside a Serve the table has no rows. It can be named only by a statement of the connection
//    itself, never from a trigger or view another program may have put into the file.
//
// Threads: the connection's.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <new>
#include <string>
#include <utility>

namespace quorvane::tablefiles {

template <typename Source>
class ServedRows {
 public:
  ServedRows() = default;
  ServedRows(const ServedRows&) = delete;
  ServedRows& operator=(const ServedRows&) = delete;

  // Makes the table `name` on `db`, with the columns of `columns` ("a, b, c").
  // Requires: the rows outlive the connection's statements that read them.
  int Register(sqlite3* db, const char* name, std::string columns) {
    columns_ = std::move(columns);
    static const sqlite3_module module = [] {
      sqlite3_module m{};
      m.iVersion = 1;
      // No xCreate: the table is eponymous only, never made by a CREATE VIRTUAL TABLE in a file.
      m.xConnect = Connect;
      m.xBestIndex = BestIndex;
      m.xDisconnect = Disconnect;
      m.xOpen = Open;
      m.xClose = Close;
      m.xFilter = Filter;
      m.xNext = Next;
      m.xEof = Eof;
      m.xColumn = Column;
      m.xRowid = Rowid;
      return m;
    }();
    return sqlite3_create_module_v2(db, name, &module, this, nullptr);
  }

  // The source whose rows the table's rows are, until Serve(nullptr).
  // Requires: the source stays unchanged while a statement reads it.
  void Serve(const Source* source) { source_ = source; }

 private:
  struct Table {
    sqlite3_vtab base{};  // first, as SQLite requires
    ServedRows* rows = nullptr;
  };
  struct Cursor {
    sqlite3_vtab_cursor base{};  // first, as SQLite requires
    const ServedRows* rows = nullptr;
    const Source* source = nullptr;  // the source served as the scan began
    size_t row = 0;
  };

  static int Connect(sqlite3* db, void* self, int, const char* const*, sqlite3_vtab** table,
                     char**) {
    auto* rows = static_cast<ServedRows*>(self);
    const std::string declaration = "CREATE TABLE x(" + rows->columns_ + ")";
    int code = sqlite3_declare_vtab(db, declaration.c_str());
    if (code != SQLITE_OK) return code;
    // Only the connection's own statements may read it, not a trigger or view of the file.
    code = sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
    if (code != SQLITE_OK) return code;
    auto* made = new (std::nothrow) Table;
    if (made == nullptr) return SQLITE_NOMEM;
    made->rows = rows;
    *table = &made->base;
    return SQLITE_OK;
  }

  static int BestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
    // A scan of every row in order is the one plan.
    const ServedRows* rows = reinterpret_cast<Table*>(table)->rows;
    const double count =
        rows->source_ == nullptr ? 1.0 : static_cast<double>(rows->source_->size() + 1);
    info->estimatedCost = count;
    info->estimatedRows = static_cast<sqlite3_int64>(count);
    info->orderByConsumed = 0;
    return SQLITE_OK;
  }

  static int Disconnect(sqlite3_vtab* table) {
    delete reinterpret_cast<Table*>(table);
    return SQLITE_OK;
  }

  static int Open(sqlite3_vtab* table, sqlite3_vtab_cursor** cursor) {
    auto* made = new (std::nothrow) Cursor;
    if (made == nullptr) return SQLITE_NOMEM;
    made->rows = reinterpret_cast<Table*>(table)->rows;
    *cursor = &made->base;
    return SQLITE_OK;
  }

  static int Close(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
  }

  static int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    auto* scan = reinterpret_cast<Cursor*>(cursor);
    scan->source = scan->rows->source_;
    scan->row = 0;
    return SQLITE_OK;
  }

  static int Next(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<Cursor*>(cursor)->row;
    return SQLITE_OK;
  }

  static int Eof(sqlite3_vtab_cursor* cursor) {
    const auto* scan = reinterpret_cast<Cursor*>(cursor);
    return scan->source == nullptr || scan->row >= scan->source->size();
  }

  static int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    // SQLite asks only for the columns declared.
    const auto* scan = reinterpret_cast<Cursor*>(cursor);
    scan->source->Result(context, scan->row, static_cast<size_t>(column));
    return SQLITE_OK;
  }

  static int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(cursor)->row) + 1;
    return SQLITE_OK;
  }

  const Source* source_ = nullptr;
  std::string columns_;
};

}  // namespace quorvane::tablefiles
