// The tools on the tables of a PostgreSQL server (--database and QUORVANE_DATABASE): the same
// commands and imports as on the table files of a folder give the same records, the server's
// refusals are one clear message, and no password ever reaches a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/TempDir.h"
#include "support/PostgresServer.h"
#include "tools/FileText.h"
#include "tools/ToolProcess.h"

namespace quorvane::testing {
namespace {

::testing::Environment* const server = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

const std::vector<std::string> kUs = {"LC_ALL=en_US.UTF-8"};
const std::string kCustomerLayout = QUORVANE_SOURCE_DIR "/data/customer.schema";
const std::string kSampleList = QUORVANE_SOURCE_DIR "/data/samples/customers.csv";
const std::string kAllBoxes = "1,2,3,4,5,6,7,8,9,10,11,12,13";

// Thirteen fields of thirteen kinds and the other kinds, as the Customers and Products pages
// feed them, with one line each that sets every field.
constexpr const char* kEveryKindA =
    "L logical\nN numeric 8 2\nD date\nC character 10\nM memo\nB blob\nI image\n"
    "V varchar 20\nCD compactdate\nDB double\nIN integer\nSI shortint\nT time\nindex BYC C\n";
constexpr const char* kEveryKindB =
    "TS timestamp\nR raw 4\nCU currency\nN5 numeric 5\nAI autoinc\nDB double\nD date\n"
    "T time\nTX logical\nSI shortint\nSRC character 4\n";
constexpr const char* kLineA =
    "TRUE,1234.567,12/31/99,Hello World Long,memo text,blobby,img,vc,2/3,.1,$10,-32768,"
    "7:30:15.250 PM\r\n,,,,,,,,,,,,\r\n";
constexpr const char* kLineB = "12/31/1999 23:59,abcdefg,300,12.5,77,-5e-1,12:15 AM\r\n";

// Each test has a database of its own on the one server of this executable, and a folder of
// table files beside it to compare with.
class ServerToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(PostgresServer::Instance(), nullptr);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    database_ = name.substr(0, 60);
    PostgresServer::Instance()->Execute("DROP DATABASE IF EXISTS " + database_);
    PostgresServer::Instance()->Execute("CREATE DATABASE " + database_);
    conninfo_ = PostgresServer::Instance()->ConnInfo("dbname=" + database_);
  }

  // The name the tools give the server's table.
  std::string Label(const std::string& table) const {
    return table + " (database \"" + database_ + "\" on " +
           PostgresServer::Instance()->socketDirectory() + ")";
  }

  ToolResult Table(const std::vector<std::string>& args,
                   const std::vector<std::string>& env = kUs) const {
    return RunTool(QUORVANE_TABLE_TOOL, args, dir_.path(), env);
  }
  ToolResult Import(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = kUs) const {
    return RunTool(QUORVANE_IMPORT_TOOL, args, dir_.path(), env);
  }
  // Makes the table on the server and as files from a layout text.
  void CreateBoth(const std::string& table, const std::string& layout) {
    const std::string file = dir_ / (table + ".schema");
    WriteBytes(file, layout);
    const ToolResult made = Table({"create", "--database", conninfo_, table + ".adt", file});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "created " + Label(table) + "\n");
    const ToolResult files = Table({"create", table + ".adt", file});
    ASSERT_EQ(files.exitCode, 0) << files.err;
  }
  std::string Dump(const std::vector<std::string>& database, const std::string& table) const {
    std::vector<std::string> args = database;
    args.insert(args.end(), {"dump", table});
    const ToolResult dumped = Table(args);
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    return dumped.out;
  }

  TempDir dir_;
  std::string database_;
  std::string conninfo_;
};

TEST_F(ServerToolTest, TheSampleListAppendedToTheServerGivesTheRecordsOfTheTableFiles) {
  CreateBoth("customer", FileText(kCustomerLayout));
  const ToolResult served =
      Import({"customers", "--columns", kAllBoxes, "--database", conninfo_, kSampleList});
  ASSERT_EQ(served.exitCode, 0) << served.err;
  EXPECT_EQ(served.out, "10 records imported into " + Label("customer") + "\n");
  const ToolResult filed = Import({"customers", "--columns", kAllBoxes, kSampleList});
  ASSERT_EQ(filed.exitCode, 0) << filed.err;
  EXPECT_EQ(filed.out, "10 records imported into customer.adt\n");

  const std::string dump = Dump({}, "customer.adt");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 11) << dump;
  // The check reads the layout from the server and finds what it finds in the files.
  const ToolResult checkServed = Import(
      {"customers", "--columns", kAllBoxes, "--database", conninfo_, "--check", kSampleList});
  const ToolResult checkFiled =
      Import({"customers", "--columns", kAllBoxes, "--check", kSampleList});
  EXPECT_EQ(checkServed.exitCode, checkFiled.exitCode) << checkServed.err;
  EXPECT_EQ(checkServed.out, checkFiled.out);
  EXPECT_NE(checkServed.out.find("10 lines, 0 would be refused"), std::string::npos)
      << checkServed.out;
  EXPECT_EQ(Dump({"--database", conninfo_}, "customer.adt"), dump);
  EXPECT_EQ(Dump({"--database", conninfo_}, "customer"), dump);

  // A second append, the database named by the environment this time, adds behind the first.
  const ToolResult again = Import({"customers", "--columns", kAllBoxes, kSampleList},
                                  {"LC_ALL=en_US.UTF-8", "QUORVANE_DATABASE=" + conninfo_});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const ToolResult checked = Table({"check", "customer"}, {"QUORVANE_DATABASE=" + conninfo_});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.out, Label("customer") + ": sound, 20 records\n");
  const ToolResult info = Table({"info", "--database", conninfo_, "customer.adt"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.out.rfind("table: " + Label("customer") + "\nfields: 13\n", 0), 0u) << info.out;
  EXPECT_NE(info.out.find("records: 20\n"), std::string::npos) << info.out;
  // The files were left as they were.
  EXPECT_EQ(Dump({}, "customer.adt"), dump);
}

TEST_F(ServerToolTest, EveryKindOfFieldReceivesTheValueItReceivesInATableFile) {
  CreateBoth("customer", kEveryKindA);
  CreateBoth("product", kEveryKindB);
  WriteBytes(dir_ / "a.txt", kLineA);
  WriteBytes(dir_ / "b.txt", kLineB);
  for (const std::vector<std::string>& database :
       {std::vector<std::string>{"--database", conninfo_}, std::vector<std::string>{}}) {
    std::vector<std::string> a{"customers", "--columns", kAllBoxes, "a.txt"};
    std::vector<std::string> b{"products", "--columns", "1,2,3,4,5,6,7", "b.txt"};
    a.insert(a.begin() + 1, database.begin(), database.end());
    b.insert(b.begin() + 1, database.begin(), database.end());
    const ToolResult first = Import(a);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const ToolResult second = Import(b);
    EXPECT_EQ(second.exitCode, 0) << second.err;
  }
  for (const char* table : {"customer.adt", "product.adt"}) {
    const std::string files = Dump({}, table);
    EXPECT_EQ(std::count(files.begin(), files.end(), '\n'), table[0] == 'c' ? 3 : 2) << files;
    EXPECT_EQ(Dump({"--database", conninfo_}, table), files) << table;
    const ToolResult checked = Table({"check", "--database", conninfo_, table});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
  }
}

// A password given in the connection string, right or wrong, appears in no text the tools show.
TEST_F(ServerToolTest, APasswordAppearsInNoMessage) {
  PostgresServer::Instance()->Execute("DROP ROLE IF EXISTS clerk");
  PostgresServer::Instance()->Execute("CREATE ROLE clerk LOGIN PASSWORD 'Right-Secret-7'");
  CreateBoth("customer", FileText(kCustomerLayout));
  const std::string socket = PostgresServer::Instance()->socketDirectory();
  const struct {
    const char* name;
    std::string database;
  } cases[] = {
      {"key=value", conninfo_ + " user=clerk password=Wrong-Secret-9"},
      {"quoted", conninfo_ + " user=clerk password='Wrong Secret-9'"},
      {"URI", "postgresql://clerk:Wrong-Secret-9@/" + database_ + "?host=" + socket +
                  "&port=" + std::to_string(PostgresServer::Instance()->port())},
  };
  for (const auto& c : cases) {
    const std::vector<ToolResult> results = {
        Table({"info", "--database", c.database, "customer"}),
        Table({"dump", "customer"}, {"QUORVANE_DATABASE=" + c.database}),
        Import({"customers", "--columns", "1", "--database=" + c.database, kSampleList}),
        Import({"customers", "--columns", "1", "--database", c.database, "--check", kSampleList}),
    };
    for (const ToolResult& result : results) {
      EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
      EXPECT_NE(result.err.find("password authentication failed"), std::string::npos)
          << c.name << ": " << result.err;
      EXPECT_EQ(result.err.find("Secret"), std::string::npos) << c.name << ": " << result.err;
      EXPECT_EQ(result.out.find("Secret"), std::string::npos) << c.name << ": " << result.out;
    }
  }
  // The right password is let in (and then refused the superuser's table, which clerk may not
  // read): the refusals above were the password's.
  const ToolResult right =
      Table({"check", "--database", conninfo_ + " user=clerk password=Right-Secret-7", "customer"});
  EXPECT_EQ(right.exitCode, 1);
  EXPECT_NE(right.err.find("permission denied"), std::string::npos) << right.err;
  EXPECT_EQ(right.err.find("Secret"), std::string::npos) << right.err;
}

// A server that cannot be reached is one line naming it, without the password; nothing else is
// tried and the exit status is that of a failure.
TEST_F(ServerToolTest, AnUnreachableServerIsOneMessageNamingIt) {
  const std::string nowhere = "host=" + dir_.path() + "/no-server port=5432 dbname=shop";
  const std::string named = "cannot connect to the database server \"" + nowhere + "\": ";
  const ToolResult table = Table({"info", "--database", nowhere + " password=Hidden-1", "x"});
  EXPECT_EQ(table.exitCode, 1);
  EXPECT_EQ(table.err.rfind("quorvane-table: " + named, 0), 0u) << table.err;
  EXPECT_EQ(std::count(table.err.begin(), table.err.end(), '\n'), 1) << table.err;
  EXPECT_EQ(table.err.find("Hidden"), std::string::npos) << table.err;

  const ToolResult import = Import(
      {"customers", "--columns", "1", "--database", nowhere + " password=Hidden-1", kSampleList});
  EXPECT_EQ(import.exitCode, 1);
  EXPECT_EQ(import.LastErrorLine().rfind(named, 0), 0u) << import.err;
  EXPECT_EQ(import.err.find("Hidden"), std::string::npos) << import.err;
}

// Replace mode, restore and init would move or make the tables of a folder; on a server they are
// refused before anything changes, with one message.
TEST_F(ServerToolTest, ReplaceRestoreAndInitAreRefusedOnAServerChangingNothing) {
  CreateBoth("customer", FileText(kCustomerLayout));
  CreateBoth("bcustomer", FileText(kCustomerLayout));
  ASSERT_EQ(
      Import({"customers", "--columns", kAllBoxes, "--database", conninfo_, kSampleList}).exitCode,
      0);
  const std::string before = Dump({"--database", conninfo_}, "customer");
  const std::string refusal =
      "replace mode and restore are not available for the tables of a database server yet: "
      "import in append mode; nothing was changed";

  const ToolResult replace = Import(
      {"customers", "--columns", kAllBoxes, "--replace", "--database", conninfo_, kSampleList});
  EXPECT_EQ(replace.exitCode, 1);
  // The last line is the error box's text, which ends with a period.
  EXPECT_EQ(replace.LastErrorLine(), "AdsTable1: " + refusal + ".") << replace.err;
  const ToolResult check = Import({"customers", "--columns", kAllBoxes, "--replace", "--database",
                                   conninfo_, "--check", kSampleList});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.LastErrorLine(), "AdsTable1: " + refusal + ".") << check.err;
  const ToolResult restore = Table({"restore", "customer", "--database", conninfo_});
  EXPECT_EQ(restore.exitCode, 1);
  EXPECT_EQ(restore.err, "quorvane-table: " + refusal + "\n");
  const ToolResult init = Table({"init", "customer"}, {"QUORVANE_DATABASE=" + conninfo_});
  EXPECT_EQ(init.exitCode, 1);
  EXPECT_NE(init.err.find("nothing was made"), std::string::npos) << init.err;

  EXPECT_EQ(Dump({"--database", conninfo_}, "customer"), before);
  EXPECT_EQ(PostgresServer::Instance()->Query(
                "SELECT count(*) FROM pg_tables WHERE tablename = 'customer_backup'"),
            "0");
}

}  // namespace
}  // namespace quorvane::testing
