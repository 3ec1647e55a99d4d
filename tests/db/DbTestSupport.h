// Helpers of the component tests: a fresh temporary data directory, tables made by our engine
// from a schema, and the stored records read back through the engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Status.h"
#include "engine/Value.h"
#include "support/EveryRecord.h"
#include "support/TempDir.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {

inline engine::TableSchema Schema(std::vector<engine::FieldDef> fields) {
  engine::TableSchema schema;
  schema.fields = std::move(fields);
  return schema;
}

// Creates a blank table by our engine; fails the test when the engine refuses.
inline void CreateTable(const std::string& path, const engine::TableSchema& schema) {
  const engine::Status status = tablefiles::TableFile::Create(path, schema);
  ASSERT_TRUE(status.ok()) << status.text();
}

using Records = ValueRecords;

// Every stored record of the table, in record order, read by a separate open of the engine; a
// failed open, read or close fails the test.
inline Records StoredRecords(const std::string& path) {
  Records records;
  const engine::Status status = ReadEveryRecord(path, &records);
  EXPECT_TRUE(status.ok()) << status.text();
  return records;
}

}  // namespace quorvane::testing
