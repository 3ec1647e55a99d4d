#include "db/DataSourceChoice.h"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "db/ServerEngine.h"
#include "tablefiles/FileDataSource.h"

namespace quorvane {

namespace {

// What a program has for a named database when the engine over a server cannot be loaded (a
// build without libpq, or its module missing): every use says why the server cannot be reached.
class NoServerSource : public engine::DataSource {
 public:
  explicit NoServerSource(std::string problem) : problem_(std::move(problem)) {}
  const std::string& Description() const override { return description_; }
  engine::Status Connect() override { return Refused(); }
  engine::Status Open(const std::string&, std::unique_ptr<engine::Table>*) override {
    return Refused();
  }
  engine::Status Create(const std::string&, const engine::TableSchema&) override {
    return Refused();
  }
  engine::Status ReadLayout(const std::string&, engine::TableSchema*) override { return Refused(); }
  std::string TableLabel(const std::string& tableName) const override { return tableName; }
  engine::Status IsUnfinished(const std::string&, bool*) override { return Refused(); }
  engine::Status CheckReplace(const std::string&) override { return Refused(); }
  std::string BackupLabel(const std::string& baseName) const override {
    return TableLabel(baseName + ".xdt");
  }
  engine::Status ReplaceTables(const std::string&, engine::ReplaceOutcome*) override {
    return Refused();
  }
  engine::Status RestoreTables(const std::string&, std::string*) override { return Refused(); }
  std::vector<std::pair<std::string, std::string>> Places(
      const std::string& tableName) const override {
    return {{"table", tableName}};
  }
  // It stands for the server that was named.
  bool IsServer() const override { return true; }

 private:
  engine::Status Refused() const {
    return engine::Status::Error(engine::StatusCode::kInvalid, problem_);
  }
  const std::string problem_;
  const std::string description_ = "a database server";
};

}  // namespace

std::string DatabaseFromEnvironment() {
  const char* value = std::getenv(kDatabaseVariable);
  return value == nullptr ? std::string() : std::string(value);
}

namespace {

// One engine as the programs choose it: which database names are its own, its data source for
// one, and the name as it may be shown.
struct EngineChoice {
  bool (*claims)(std::string_view database);
  std::unique_ptr<engine::DataSource> (*make)(const std::string& database,
                                              const std::string& connectPath);
  std::string (*shown)(const std::string& database);
};

// No database named: the table files of the data directory (tablefiles/).
bool NoDatabase(std::string_view database) { return database.empty(); }
std::unique_ptr<engine::DataSource> MakeFileSource(const std::string&,
                                                   const std::string& connectPath) {
  return std::make_unique<tablefiles::FileDataSource>(connectPath);
}
// No text, no password: nothing is loaded for it.
std::string ShownNothing(const std::string&) { return std::string(); }

// A PostgreSQL connection string (pgstore/, in its module): a postgresql:// or postgres:// URI
// or libpq's key=value pairs. It is also the engine of every other name that no engine claims,
// so that libpq says what is wrong with it as with any connection string.
bool ConnectionString(std::string_view database) {
  return database.starts_with("postgresql://") || database.starts_with("postgres://") ||
         database.find('=') != std::string_view::npos;
}
std::unique_ptr<engine::DataSource> MakeServerSource(const std::string& database,
                                                     const std::string&) {
  std::string problem;
  if (const ServerEngine* engine = LoadServerEngine(&problem)) {
    return engine->makeDataSource(database);
  }
  return std::make_unique<NoServerSource>(problem);
}
std::string ShownConnectionString(const std::string& database) {
  if (const ServerEngine* engine = LoadServerEngine(nullptr)) {
    return engine->withoutPassword(database);
  }
  // Without the server's engine nothing reads the string; none of it is shown.
  return std::string("(a connection string)");
}

// The engines, each chosen by the names it claims, the first that claims a name taking it; a
// name none claims goes to the last. A third engine is one line here.
const EngineChoice kEngines[] = {
    {NoDatabase, MakeFileSource, ShownNothing},
    {ConnectionString, MakeServerSource, ShownConnectionString},
};

const EngineChoice& EngineOf(const std::string& database) {
  for (const EngineChoice& engine : kEngines) {
    if (engine.claims(database)) return engine;
  }
  return kEngines[sizeof kEngines / sizeof kEngines[0] - 1];
}

}  // namespace

std::string ShownDatabase(const std::string& database) {
  return EngineOf(database).shown(database);
}

std::unique_ptr<engine::DataSource> MakeDataSource(const std::string& database,
                                                   const std::string& connectPath) {
  return EngineOf(database).make(database, connectPath);
}

}  // namespace quorvane
