#include "db/DataSourceChoice.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "db/ServerEngine.h"
#include "tablefiles/FileDataSource.h"

namespace quorvane {

namespace {

// What a program has for a named database when the engine over a server cannot be loaded (a
// build without libpq, or its module missing): every use says why the server cannot be reached.
class NoServerSource : public storage::DataSource {
 public:
  explicit NoServerSource(std::string problem) : problem_(std::move(problem)) {}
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
  storage::Status CheckReplace(const std::string&) override { return Refused(); }
  std::string BackupLabel(const std::string& baseName) const override {
    return TableLabel(baseName + ".xdt");
  }
  storage::Status ReplaceTables(const std::string&, storage::ReplaceOutcome*) override {
    return Refused();
  }
  storage::Status RestoreTables(const std::string&, std::string*) override { return Refused(); }
  std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const override {
    return {{"table", tableName}};
  }

 private:
  storage::Status Refused() const {
    return storage::Status::Error(storage::StatusCode::kInvalid, problem_);
  }
  const std::string problem_;
  const std::string description_ = "a database server";
};

}  // namespace

std::string DatabaseFromEnvironment() {
  const char* value = std::getenv(kDatabaseVariable);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ShownDatabase(const std::string& database) {
  // No text, no password: the engine is not loaded for it.
  if (database.empty()) return std::string();
  if (const ServerEngine* engine = LoadServerEngine(nullptr)) {
    return engine->withoutPassword(database);
  }
  // Without the server's engine nothing reads the string; none of it is shown.
  return std::string("(a connection string)");
}

std::unique_ptr<storage::DataSource> MakeDataSource(const std::string& database,
                                                    const std::string& connectPath) {
  if (database.empty()) return std::make_unique<storage::FileDataSource>(connectPath);
  std::string problem;
  if (const ServerEngine* engine = LoadServerEngine(&problem)) {
    return engine->makeDataSource(database);
  }
  return std::make_unique<NoServerSource>(problem);
}

}  // namespace quorvane
