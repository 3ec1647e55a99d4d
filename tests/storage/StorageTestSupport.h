// Helpers for the storage tests: a fresh temporary directory per test, tables made by the engine,
// and child processes forked to use a table as another program would.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/TempDir.h"
#include "storage/TableFile.h"

namespace quorvane::storage::testing {

// A directory of its own for one test, removed with everything in it afterwards.
using TempDir = ::quorvane::testing::TempDir;

inline bool FileExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

inline std::unique_ptr<TableFile> OpenOrFail(const std::string& path) {
  std::unique_ptr<TableFile> table;
  const Status status = TableFile::Open(path, &table);
  EXPECT_TRUE(status.ok()) << status.text();
  return table;
}

inline std::vector<std::vector<Value>> ReadAll(const TableFile& table) {
  std::vector<std::vector<Value>> records;
  const Status status = table.ForEachRecord([&](const std::vector<Value>& record) {
    records.push_back(record);
    return true;
  });
  EXPECT_TRUE(status.ok()) << status.text();
  return records;
}

// Runs body in a forked child process whose exit status is body's result (or 99 when the child
// died some other way). The caller must not hold a table open across the fork.
inline pid_t Fork(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

inline int WaitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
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

}  // namespace quorvane::storage::testing
