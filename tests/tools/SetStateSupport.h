// What a customer table set holds, read the way a user would check it after a crash: the table
// and the backup each checked with quorvane-table check and read record by record, and whatever
// else stands beside them that should not (temporary copies, the engine's journals and logs).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"

namespace quorvane::testing {

using Records = std::vector<CustomerRecord>;

struct SetContents {
  std::optional<Records> table;   // nothing when there is no table
  std::optional<Records> backup;  // nothing when there is no backup
};

inline std::string Describe(const std::optional<Records>& records) {
  return records ? std::to_string(records->size()) + " records" : "no table";
}

// Checks and reads the table and the backup; a check that fails is a test failure. generation
// names the copy of the backup (BackupAsTable), distinct per call in one directory.
inline SetContents ReadSet(const CustomerWorkplace& place, int generation) {
  SetContents contents;
  if (place.Has("customer.adt")) {
    EXPECT_EQ(place.Check("customer.adt"), "");
    std::string why;
    contents.table = ReadCustomerTable(place / "customer.adt", &why);
    EXPECT_TRUE(contents.table.has_value()) << why;
  }
  if (place.Has("customer.xdt")) {
    const std::string copy = place.BackupAsTable(generation);
    EXPECT_EQ(place.Check(copy), "");
    std::string why;
    contents.backup = ReadCustomerTable(place / copy, &why);
    EXPECT_TRUE(contents.backup.has_value()) << why;
    std::filesystem::remove_all(place / ("backup-" + std::to_string(generation)));
  }
  return contents;
}

// The entries of the directory that no completed operation leaves: temporary copies (names that
// start with a dot, other than the table sets' lock files) and journals or logs of the engine.
inline std::vector<std::string> Leftovers(const CustomerWorkplace& place) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(place.path())) {
    const std::string name = entry.path().filename();
    const auto endsWith = [&](const std::string& tail) {
      return name.size() >= tail.size() &&
             name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    const bool lockFile = name.front() == '.' && endsWith(".lock");
    if ((name.front() == '.' && !lockFile) || endsWith("-wal") || endsWith("-shm") ||
        endsWith("-journal")) {
      found.push_back(name);
    }
  }
  return found;
}

}  // namespace quorvane::testing
