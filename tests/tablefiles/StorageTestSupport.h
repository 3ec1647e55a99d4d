// Helpers for the storage tests: a fresh temporary directory per test, tables opened and read
// back by the engine, child processes forked to use a table as another program would, and SQL
// run on a table's files from outside the engine.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/EveryRecord.h"
#include "support/ForkedChild.h"
#include "support/TempDir.h"
#include "tablefiles/TableFile.h"

namespace quorvane::tablefiles::testing {

// A directory of its own for one test, removed with everything in it afterwards.
using TempDir = ::quorvane::testing::TempDir;
using ::quorvane::testing::ForkedChild;
using ::quorvane::testing::RunInChild;

inline bool FileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

inline std::unique_ptr<TableFile> OpenOrFail(const std::string& path) {
  std::unique_ptr<TableFile> table;
  const engine::Status status = TableFile::Open(path, &table);
  EXPECT_TRUE(status.ok()) << status.text();
  return table;
}

// Every record of the open table, in record order; a failed read fails the test.
inline ::quorvane::testing::ValueRecords ReadAll(const TableFile& table) {
  ::quorvane::testing::ValueRecords records;
  const engine::Status status = ::quorvane::testing::CollectRecords(table, &records);
  EXPECT_TRUE(status.ok()) << status.text();
  return records;
}

// The rows of a query on an open connection, one line per row, its columns separated by spaces:
// a query of quote(...) columns shows each value's storage class. A query that does not prepare
// fails the test.
inline std::string QueryRows(sqlite3* db, const std::string& select) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << select << ": " << sqlite3_errmsg(db);
    return "";
  }
  std::string rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      rows += (i == 0 ? "" : " ") + std::string(text == nullptr ? "" : text);
    }
    rows += "\n";
  }
  sqlite3_finalize(statement);
  return rows;
}

// Runs SQL on a file through a connection of its own, as another program would; returns the first
// column of the first row of the last statement as text ("" when there is none), or fails the test.
// With `create` the file is made when it does not exist.
inline std::string RawSql(const std::string& path, const std::string& sql, bool create = false) {
  sqlite3* db = nullptr;
  std::string result;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return result;
  }
  sqlite3_busy_timeout(db, 5000);
  const auto collect = [](void* out, int count, char** values, char**) {
    auto* text = static_cast<std::string*>(out);
    *text = count > 0 && values[0] != nullptr ? values[0] : "";
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), collect, &result, &error) != SQLITE_OK) {
    ADD_FAILURE() << "SQL failed on " << path << ": " << (error != nullptr ? error : "") << "\n"
                  << sql;
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return result;
}

}  // namespace quorvane::tablefiles::testing
