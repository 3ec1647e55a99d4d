#include "db/DataSourceChoice.h"

#include <cstdlib>

#include "storage/FileDataSource.h"
#ifdef QUORVANE_HAVE_PGSTORE
#include "pgstore/ConnectionText.h"
#include "pgstore/PgDataSource.h"
#endif

namespace quorvane {

namespace {

#ifndef QUORVANE_HAVE_PGSTORE
// What a build without libpq has for a named database: every use says why it cannot be reached.
class NoServerSource : public storage::DataSource {
 public:
  const std::string& Description() const override { return description_; }
  storage::Status Connect() override { return Refused(); }
  storage::Status Open(const std::string&, std::unique_ptr<storage::Table>*) override {
    return Refused();
  }
  storage::Status Create(const std::string&, const storage::TableSchema&) override {
    return Refused();
  }
  storage::Status ReadLayout(const std::string&, storage::TableSchema*) override {
    return Refused();
  }
  std::string TableLabel(const std::string& tableName) const override { return tableName; }
  storage::Status IsUnfinished(const std::string&, bool*) override { return Refused(); }
  bool MovesTableSets() const override { return true; }
  storage::Status ReplaceTables(const std::string&) override { return Refused(); }
  storage::Status RestoreTables(const std::string&, std::string*) override { return Refused(); }
  std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const override {
    return {{"table", tableName}};
  }

 private:
  static storage::Status Refused() {
    return storage::Status::Error(storage::StatusCode::kInvalid,
                                  "this build cannot reach a database server (it was built "
                                  "without the PostgreSQL client library)");
  }
  const std::string description_ = "a database server";
};
#endif

}  // namespace

std::string DatabaseFromEnvironment() {
  const char* value = std::getenv(kDatabaseVariable);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ShownDatabase(const std::string& database) {
#ifdef QUORVANE_HAVE_PGSTORE
  return pgstore::WithoutPassword(database);
#else
  // Without the server's engine nothing reads the string; none of it is shown.
  return database.empty() ? std::string() : std::string("(a connection string)");
#endif
}

std::unique_ptr<storage::DataSource> MakeDataSource(const std::string& database,
                                                    const std::string& connectPath) {
  if (database.empty()) return std::make_unique<storage::FileDataSource>(connectPath);
#ifdef QUORVANE_HAVE_PGSTORE
  return std::make_unique<pgstore::PgDataSource>(database);
#else
  return std::make_unique<NoServerSource>();
#endif
}

}  // namespace quorvane
