// What a program that was killed while it read a table file through SQLite leaves beside it (a
// restore of an earlier version reading a backup's identity, the sqlite3 shell): an empty log
// and the log's index, read-only as SQLite makes them for a reader of a read-only file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/ChildProcess.h"

namespace quorvane::testing {

inline void LeaveAsAKilledReaderDoes(const std::string& path) {
  ChildProcess reader([&] {
    sqlite3* db = nullptr;
    return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
           sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
               SQLITE_OK;
  });
  reader.Kill();
  ASSERT_TRUE(std::filesystem::exists(path + "-shm")) << path;
  ASSERT_EQ(std::filesystem::file_size(path + "-wal"), 0u) << path;
  ::chmod((path + "-wal").c_str(), 0444);
  ::chmod((path + "-shm").c_str(), 0444);
}

}  // namespace quorvane::testing
