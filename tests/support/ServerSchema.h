// A schema of its own on the test server for one test, so that the tests of a program share a
// server and never one another's tables: its connection string (the programs' QUORVANE_DATABASE
// or --database), a data source on it, its tables made from the record layouts, their records
// read. The schema goes, with all it holds, when the object goes.
#pragma once

#include <memory>
#include <string>

#include "db/DataSourceChoice.h"
#include "engine/Table.h"
#include "support/EveryRecord.h"
#include "support/LayoutTable.h"
#include "support/PostgresServer.h"

namespace quorvane::testing {

class ServerSchema {
 public:
  // Makes the schema NAME on server (which outlives this object). Throws what the server says.
  ServerSchema(const PostgresServer& server, std::string name)
      : server_(server), name_(std::move(name)) {
    server_.Execute("CREATE SCHEMA " + name_);
    database_ = server_.ConnInfo("options='-cquorvane.schema=" + name_ + "'");
    source_ = MakeDataSource(database_, "./");
  }
  ~ServerSchema() noexcept(false) {
    source_.reset();
    server_.Execute("DROP SCHEMA " + name_ + " CASCADE");
  }
  ServerSchema(const ServerSchema&) = delete;
  ServerSchema& operator=(const ServerSchema&) = delete;

  const std::string& database() const { return database_; }
  engine::DataSource& source() const { return *source_; }

  // The table (a table file set's name: "customer.adt", "bcustomer.adt") from the layout.
  engine::Status Create(const std::string& sourceDir, const std::string& table,
                        const std::string& layout) const {
    return CreateFromLayout(sourceDir, *source_, table, layout);
  }
  engine::Status Read(const std::string& table, ValueRecords* records) const {
    return ReadSourceRecords(*source_, table, records);
  }

 private:
  const PostgresServer& server_;
  std::string name_;
  std::string database_;
  std::unique_ptr<engine::DataSource> source_;
};

}  // namespace quorvane::testing
