#include "storage/GroupRows.h"

#include <new>

namespace quorvane::storage {

struct GroupRows::Table {
  sqlite3_vtab base{};  // first, as SQLite requires
  GroupRows* rows = nullptr;
};

struct GroupRows::Cursor {
  sqlite3_vtab_cursor base{};  // first, as SQLite requires
  const GroupRows* rows = nullptr;
  const RecordGroup* group = nullptr;  // the group served as the scan began
  size_t record = 0;
};

int GroupRows::Register(sqlite3* db, size_t fields) {
  fields_ = fields;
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
  return sqlite3_create_module_v2(db, kName, &module, this, nullptr);
}

std::string GroupRows::Columns() const {
  std::string columns;
  for (size_t i = 0; i < fields_; ++i) {
    columns += (i == 0 ? "c" : ", c") + std::to_string(i);
  }
  return columns;
}

int GroupRows::Connect(sqlite3* db, void* self, int, const char* const*, sqlite3_vtab** table,
                       char**) {
  auto* rows = static_cast<GroupRows*>(self);
  std::string declaration = "CREATE TABLE x(";
  declaration += rows->Columns() + ")";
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

int GroupRows::BestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
  // A scan of every row in order is the one plan.
  const GroupRows* rows = reinterpret_cast<Table*>(table)->rows;
  const double count =
      rows->group_ == nullptr ? 1.0 : static_cast<double>(rows->group_->size() + 1);
  info->estimatedCost = count;
  info->estimatedRows = static_cast<sqlite3_int64>(count);
  info->orderByConsumed = 0;
  return SQLITE_OK;
}

int GroupRows::Disconnect(sqlite3_vtab* table) {
  delete reinterpret_cast<Table*>(table);
  return SQLITE_OK;
}

int GroupRows::Open(sqlite3_vtab* table, sqlite3_vtab_cursor** cursor) {
  auto* made = new (std::nothrow) Cursor;
  if (made == nullptr) return SQLITE_NOMEM;
  made->rows = reinterpret_cast<Table*>(table)->rows;
  *cursor = &made->base;
  return SQLITE_OK;
}

int GroupRows::Close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<Cursor*>(cursor);
  return SQLITE_OK;
}

int GroupRows::Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
  auto* scan = reinterpret_cast<Cursor*>(cursor);
  scan->group = scan->rows->group_;
  scan->record = 0;
  return SQLITE_OK;
}

int GroupRows::Next(sqlite3_vtab_cursor* cursor) {
  ++reinterpret_cast<Cursor*>(cursor)->record;
  return SQLITE_OK;
}

int GroupRows::Eof(sqlite3_vtab_cursor* cursor) {
  const auto* scan = reinterpret_cast<Cursor*>(cursor);
  return scan->group == nullptr || scan->record >= scan->group->size();
}

int GroupRows::Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
  // SQLite asks only for the columns declared, 0 to fields_ - 1.
  const auto* scan = reinterpret_cast<Cursor*>(cursor);
  scan->group->Result(context, scan->record, static_cast<size_t>(column));
  return SQLITE_OK;
}

int GroupRows::Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(reinterpret_cast<Cursor*>(cursor)->record) + 1;
  return SQLITE_OK;
}

}  // namespace quorvane::storage
