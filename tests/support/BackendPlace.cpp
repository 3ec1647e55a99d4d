/*
 * Gives a test a place for its tables, either a directory of files or a schema of its own on the
 * PostgreSQL test server, and works on them the same way for both. The constructor prepares the
 * place and connects source_ to it; creating, reading and counting then go through source_, while
 * dropping and renaming act directly on the files or on the server's tables and catalog. In builds
 * with a server, a gtest environment starts it before the first test, so a place on the server can
 * be made only once that has happened. The destructor lets go of source_ before it drops the
 * schema.
 */
#include "support/BackendPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/DataSourceChoice.h"
#include "engine/SchemaParser.h"
#include "support/EveryRecord.h"
#include "support/TempDir.h"
#ifdef QUORVANE_TEST_SERVER
#include "pgstore/PgDataSource.h"
#include "support/PostgresServer.h"
#endif

namespace quorvane::testing {

namespace {

#ifdef QUORVANE_TEST_SERVER
// Starts the test server when a test on the server is among the tests to run (a run filtered to
// the files' tests starts none), once for the executable; stops it after the last test.
class ServerWhenNeeded : public ::testing::Environment {
 public:
  void SetUp() override {
    if (AnyServerTestToRun()) server_.SetUp();
  }
  // gtest calls this even when SetUp started nothing.
  void TearDown() override { server_.TearDown(); }

 private:
  // Looks for the text PrintTo gives the server backend inside each selected test's printed
  // parameter. A test without a parameter has a null value_param and is passed over, so it does
  // not bring the server up by itself.
  static bool AnyServerTestToRun() {
    std::ostringstream onServer;
    PrintTo(Backend::kServer, &onServer);
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
      const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
      for (int t = 0; t < suite.total_test_count(); ++t) {
        const ::testing::TestInfo& test = *suite.GetTestInfo(t);
        if (test.should_run() && test.value_param() != nullptr &&
            std::strstr(test.value_param(), onServer.str().c_str()) != nullptr) {
          return true;
        }
      }
    }
    return false;
  }
  PostgresEnvironment server_;
};

::testing::Environment* const server = ::testing::AddGlobalTestEnvironment(new ServerWhenNeeded);

// Each place on the server has a schema of its own.
int places = 0;
#endif

}  // namespace

BackendPlace::BackendPlace(Backend backend) : BackendPlace(backend, std::string()) {}

BackendPlace::BackendPlace(Backend backend, std::string directory)
    : backend_(backend), path_(std::move(directory)) {
  // An empty directory means the place makes its own, which dir_ keeps for as long as the place
  // lives. A directory passed in stays the caller's.
  if (path_.empty()) {
    dir_ = std::make_unique<TempDir>();
    path_ = dir_->path();
  }
  if (OnServer()) {
#ifdef QUORVANE_TEST_SERVER
    PostgresServer* const server = PostgresServer::Instance();
    if (server == nullptr) throw std::runtime_error("the test database server did not start");
    schema_ = "place" + std::to_string(++places);
    // The counter keeps names apart within one run only. Dropping first clears a schema of the
    // same name that is already there, such as one left when a constructor threw later on, since
    // the destructor does not run then.
    server->Execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
    // The schema travels in the connection string as a session setting, so whoever connects with
    // database_ gets this place's schema without further setup.
    database_ = server->ConnInfo("options='-cquorvane.schema=" + schema_ + "'");
#else
    throw std::runtime_error("this build has no test database server");
#endif
  }
  source_ = MakeDataSource(database_, path_);
  // Connected, so that it names the tables as the tools do.
  const engine::Status connected = source_->Connect();
  if (!connected.ok()) throw std::runtime_error(connected.text());
}

BackendPlace::~BackendPlace() {
  // The connection must go first: a session still holding locks on the tables would make the DROP
  // below wait.
  source_.reset();
#ifdef QUORVANE_TEST_SERVER
  if (!schema_.empty() && PostgresServer::Instance() != nullptr) {
    // An exception leaving a destructor would end the whole test program, so a failed drop is
    // recorded as a test failure instead.
    try {
      PostgresServer::Instance()->Execute("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
    }
  }
#endif
}

std::vector<std::string> BackendPlace::Env(std::vector<std::string> more) const {
  more.push_back(std::string(kDatabaseVariable) + "=" + database_);
  return more;
}

// A failed ASSERT returns from this function only; the calling test runs on unless it checks for
// fatal failures.
void BackendPlace::Create(const std::string& table, const std::string& layout) const {
  engine::TableSchema schema;
  const engine::Status parsed = engine::ParseSchema(layout, &schema);
  ASSERT_TRUE(parsed.ok()) << parsed.text();
  const engine::Status made = source_->Create(table, schema);
  ASSERT_TRUE(made.ok()) << made.text();
}

void BackendPlace::CreateFromFile(const std::string& table, const std::string& layoutPath) const {
  std::ifstream in(layoutPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Reading through rdbuf leaves the state of the stream itself alone, so this catches a file that
  // could not be opened. An empty file passes and reaches the parser as an empty layout.
  ASSERT_TRUE(in.good() || in.eof()) << "cannot read " << layoutPath;
  Create(table, text.str());
}

void BackendPlace::Sql(const std::string& sql) const {
#ifdef QUORVANE_TEST_SERVER
  // The path is set in the same batch on every call, so unqualified names mean this place's tables
  // whatever an earlier call set.
  PostgresServer::Instance()->Execute("SET search_path = " + schema_ + "; " + sql);
#else
  throw std::runtime_error("this build has no test database server: " + sql);
#endif
}

// The table names of these tests are plain words, so they are written into the SQL as they are.
void BackendPlace::Drop(const std::string& table) const {
  if (OnServer()) {
#ifdef QUORVANE_TEST_SERVER
    const std::string name = pgstore::ServerTableName(table);
    // The catalog row has to go with the table, or the catalog would go on listing a table that is
    // gone.
    Sql("DROP TABLE \"" + name + "\"; DELETE FROM quorvane_tables WHERE name = '" + name + "'");
#endif
    return;
  }
  std::filesystem::remove(*this / table);
  std::string index = table;
  // The index file has the table's name with its last character replaced by 'i', so a name ending
  // in ".abc" gives ".abi". The name must not be empty. Removing a file that does not exist is no
  // error, so a table without an index is fine.
  index.back() = 'i';
  std::filesystem::remove(*this / index);
}

// Moves a table out of the way, or with `back` returns it to its name. On the server "items"
// becomes "items_aside"; among files the suffix is ".aside", and only the table file moves, not
// its index.
void BackendPlace::Rename(const std::string& table, bool back) const {
  if (OnServer()) {
#ifdef QUORVANE_TEST_SERVER
    const std::string name = pgstore::ServerTableName(table);
    const std::string aside = name + "_aside";
    const std::string& from = back ? aside : name;
    const std::string& to = back ? name : aside;
    // The catalog's rows of the fields and tags follow the table's row.
    Sql("ALTER TABLE \"" + from + "\" RENAME TO \"" + to +
        "\"; UPDATE quorvane_tables SET name = '" + to + "' WHERE name = '" + from + "'");
#endif
    return;
  }
  const std::string aside = table + ".aside";
  std::filesystem::rename(*this / (back ? aside : table), *this / (back ? table : aside));
}

std::string BackendPlace::Name(const std::string& table) const {
#ifdef QUORVANE_TEST_SERVER
  if (OnServer()) return pgstore::ServerTableName(table);
#endif
  return table;
}

bool BackendPlace::Has(const std::string& table) const {
  // Files are checked by existence alone; on the server a table counts as present when its layout
  // can be read, so any failure to read it gives false.
  if (!OnServer()) return std::filesystem::exists(*this / table);
  engine::TableSchema schema;
  return source_->ReadLayout(table, &schema).ok();
}

std::vector<std::string> BackendPlace::ServerTables() const {
  std::vector<std::string> names;
#ifdef QUORVANE_TEST_SERVER
  if (!OnServer()) return names;
  const std::string list = PostgresServer::Instance()->Query(
      "SELECT coalesce(string_agg(tablename, ',' ORDER BY tablename), '') FROM pg_tables "
      "WHERE schemaname = '" +
      schema_ + "'");
  // Splits at the commas: "a,bc" gives "a" with at moving to 2, then "bc" up to the end, as min
  // turns a failed find into the size. An empty list, which coalesce yields for a schema without
  // tables, skips the loop.
  for (size_t at = 0; at < list.size();) {
    const size_t comma = std::min(list.find(',', at), list.size());
    names.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
#endif
  return names;
}

void BackendPlace::Settle() const {
#ifdef QUORVANE_TEST_SERVER
  if (OnServer()) PostgresServer::Instance()->WaitForIdleSessions();
#endif
}

std::optional<std::vector<std::vector<engine::Value>>> BackendPlace::Read(const std::string& table,
                                                                          std::string* why) const {
  std::unique_ptr<engine::Table> open;
  engine::Status status = source_->Open(table, &open);
  std::vector<std::vector<engine::Value>> records;
  if (status.ok()) {
    status = CollectRecords(*open, &records);
    // The table is closed even after a failed read, but the read's error is the one kept, as it
    // came first.
    const engine::Status closed = open->Close();
    if (status.ok()) status = closed;
  }
  if (!status.ok()) {
    // Written only on failure. A table without records is a success and gives an empty vector, not
    // nullopt.
    if (why != nullptr) *why = status.text();
    return std::nullopt;
  }
  return records;
}

std::optional<std::vector<std::vector<std::string>>> BackendPlace::ReadAs(
    const std::string& table, const std::function<std::string(const engine::Value&)>& show,
    std::string* why) const {
  const auto records = Read(table, why);
  if (!records) return std::nullopt;
  std::vector<std::vector<std::string>> texts;
  texts.reserve(records->size());
  for (const std::vector<engine::Value>& record : *records) {
    std::vector<std::string>& row = texts.emplace_back();
    for (const engine::Value& value : record) row.push_back(show(value));
  }
  return texts;
}

// Unlike Read, this fails the test itself on an error. It returns -1 then, even if the count was
// obtained and only the closing failed.
int64_t BackendPlace::Count(const std::string& table) const {
  std::unique_ptr<engine::Table> open;
  engine::Status status = source_->Open(table, &open);
  int64_t count = -1;
  if (status.ok()) status = open->RecordCount(&count);
  if (status.ok()) status = open->Close();
  EXPECT_TRUE(status.ok()) << status.text();
  return status.ok() ? count : -1;
}

}  // namespace quorvane::testing
