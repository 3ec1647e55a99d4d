// Helpers for the tests of the engine over a PostgreSQL server: every test works in a schema of
// its own in the test server's database (dropped afterwards), reached through a connection string
// that selects it, so tests never see each other's tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Value.h"
#include "pgstore/PgTable.h"
#include "support/PostgresServer.h"

namespace quorvane::pgstore::testing {

using engine::FieldDef;
using engine::FieldType;
using engine::StatusCode;
using engine::TableSchema;
using engine::Value;
using ::quorvane::testing::PostgresServer;

class PgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = PostgresServer::Instance();
    ASSERT_NE(server_, nullptr) << "the test database server did not start";
    static int tests = 0;
    schema_ = "test" + std::to_string(++tests);
    server_->Execute("CREATE SCHEMA " + schema_);
    conninfo_ = server_->ConnInfo("options='-cquorvane.schema=" + schema_ + "'");
  }
  void TearDown() override {
    if (server_ != nullptr && !schema_.empty())
      server_->Execute("DROP SCHEMA " + schema_ + " CASCADE");
  }

  // Runs SQL as the superuser in the test's schema.
  void Sql(const std::string& sql) const {
    server_->Execute("SET search_path = " + schema_ + "; " + sql);
  }

  std::unique_ptr<PgTable> OpenOrFail(const std::string& name) const {
    std::unique_ptr<PgTable> table;
    const Status status = PgTable::Open(conninfo_, name, &table);
    EXPECT_TRUE(status.ok()) << status.text();
    return table;
  }

  void CreateOrFail(const std::string& name, const TableSchema& schema) const {
    const Status status = PgTable::Create(conninfo_, name, schema);
    ASSERT_TRUE(status.ok()) << status.text();
  }

  // Every record of the table, read through a connection of its own.
  std::vector<std::vector<Value>> ReadAll(const std::string& name) const {
    std::vector<std::vector<Value>> records;
    std::unique_ptr<PgTable> table = OpenOrFail(name);
    if (table == nullptr) return records;
    const Status status = table->ForEachRecord([&](const std::vector<Value>& record) {
      records.push_back(record);
      return true;
    });
    EXPECT_TRUE(status.ok()) << status.text();
    return records;
  }

  int64_t CountOf(const std::string& name) const {
    std::unique_ptr<PgTable> table = OpenOrFail(name);
    int64_t count = -1;
    if (table == nullptr) return count;
    const Status status = table->RecordCount(&count);
    EXPECT_TRUE(status.ok()) << status.text();
    return count;
  }

  PostgresServer* server_ = nullptr;
  std::string schema_;
  std::string conninfo_;
};

// A small shop table: a name (character 20) and a number (integer), tagged by name.
inline TableSchema ShopSchema() {
  TableSchema schema;
  schema.fields = {{"Name", FieldType::kCharacter, 20, 0}, {"Number", FieldType::kInteger, 0, 0}};
  schema.tags = {{"NAME", "Name"}};
  return schema;
}

inline std::vector<Value> ShopRecord(const std::string& name, int64_t number) {
  return {Value{name}, Value{number}};
}

}  // namespace quorvane::pgstore::testing
