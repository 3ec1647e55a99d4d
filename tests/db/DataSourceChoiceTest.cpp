// Which engine keeps the tables, and what a program loads for it: the engine over a server and
// the PostgreSQL client library only once a database is named.
#include "db/DataSourceChoice.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "db/ServerEngine.h"
#include "support/FileBytes.h"
#include "support/LoadedObjects.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"

namespace quorvane {
namespace {

using testing::Loaded;

// One test, in this order: once loaded, the engine stays for the rest of the process.
TEST(DataSourceChoiceTest, TheServerEngineIsLoadedOnlyWhenADatabaseIsNamed) {
  testing::TempDir dir;
  const std::unique_ptr<engine::DataSource> files = MakeDataSource("", dir.path());
  EXPECT_TRUE(files->Connect().ok());
  EXPECT_EQ(ShownDatabase(""), "");
  EXPECT_FALSE(Loaded("quorvane-server")) << "the table files need no server engine";
  EXPECT_FALSE(Loaded("libpq")) << "nor the PostgreSQL client library";

  const std::string named = "host=/nonexistent/quorvane dbname=shop password=secret";
  const std::unique_ptr<engine::DataSource> server = MakeDataSource(named, dir.path());
  const engine::Status connected = server->Connect();
  EXPECT_FALSE(connected.ok());
  EXPECT_EQ(connected.text().find("secret"), std::string::npos) << connected.text();
  EXPECT_EQ(ShownDatabase(named).find("secret"), std::string::npos);
#ifdef QUORVANE_TEST_SERVER_ENGINE
  std::string problem;
  EXPECT_NE(LoadServerEngine(&problem), nullptr) << problem;
  EXPECT_NE(connected.text().find("cannot connect to the database server"), std::string::npos)
      << connected.text();
  EXPECT_TRUE(Loaded("quorvane-server"));
  EXPECT_TRUE(Loaded("libpq"));
#else
  EXPECT_NE(connected.text().find("cannot reach a database server"), std::string::npos)
      << connected.text();
#endif
}

}  // namespace
}  // namespace quorvane
