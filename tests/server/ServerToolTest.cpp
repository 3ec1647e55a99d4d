// The tools on the tables of a PostgreSQL server (--database and QUORVANE_DATABASE): the same
// commands and imports as on the table files of a folder give the same records, the server's
// refusals are one clear message, and no password ever reaches a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "pgstore/PgTable.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/WorkingDirectory.h"
#include "support/PostgresServer.h"
#include "support/ToolProcess.h"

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
  // Both histories hold the import of this very list, which both checks warn of, each naming
  // its own table.
  EXPECT_EQ(checkServed.exitCode, 3) << checkServed.err;
  EXPECT_EQ(checkFiled.exitCode, 3) << checkFiled.err;
  EXPECT_EQ(checkFiled.out.rfind("warning: the same file was imported into customer.adt on ", 0),
            0u)
      << checkFiled.out;
  EXPECT_EQ(checkServed.out.rfind("warning: the same file was imported into " + Label("customer") +
                                      " on ",
                                  0),
            0u)
      << checkServed.out;
  for (const std::string* out : {&checkServed.out, &checkFiled.out}) {
    EXPECT_EQ(out->substr(out->find('\n') + 1), "10 lines, 0 would be refused, 1 warning\n");
  }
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

// Replace mode on a server: the old table becomes the backup and a fresh one is made from the
// template, all in one transaction; a completed import clears the fresh table's unfinished mark,
// a failed one leaves it, and the next replace then discards that table and keeps the backup;
// restore exchanges table and backup. init, which makes the files of a folder, is refused.
TEST_F(ServerToolTest, ReplaceKeepsTheLastWholeTableAsTheBackupAndRestoreBringsItBack) {
  constexpr const char* kLayout = "NAME character 10\nN integer\nindex BYNAME NAME\n";
  CreateBoth("customer", kLayout);
  CreateBoth("bcustomer", kLayout);
  const std::vector<std::string> db = {"--database", conninfo_};
  auto import = [&](const std::string& file, bool replace, bool check = false) {
    std::vector<std::string> args{"customers", "--columns", "1,2", "--database", conninfo_};
    if (replace) args.push_back("--replace");
    if (check) args.push_back("--check");
    args.push_back(file);
    return Import(args);
  };
  auto state = [&](const std::string& table) {
    const ToolResult info = Table({"info", "--database", conninfo_, table});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    const size_t at = info.out.find("state: ");
    if (at == std::string::npos) return std::string();
    return info.out.substr(at + 7, info.out.find_first_of(" \n", at + 7) - (at + 7));
  };
  WriteBytes(dir_ / "old.txt", "Ann,1\r\nBob,2\r\nCy,3\r\n");
  WriteBytes(dir_ / "new.txt", "Dee,4\r\nEd,5\r\n");
  WriteBytes(dir_ / "bad.txt", "Fay,6\r\nGus,seven\r\n");
  ASSERT_EQ(import("old.txt", false).exitCode, 0);
  const std::string old = Dump(db, "customer");

  const ToolResult checked = import("new.txt", true, /*check=*/true);
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(Dump(db, "customer"), old) << "a check changes nothing";

  const ToolResult replaced = import("new.txt", true);
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "2 records imported into " + Label("customer") + "\n");
  EXPECT_EQ(Dump(db, "customer"), "NAME,N\r\nDee,4\r\nEd,5\r\n");
  EXPECT_EQ(Dump(db, "customer.xdt"), old);
  EXPECT_EQ(state("customer"), "finished");

  // A replace whose import fails leaves its fresh table unfinished, with what it stored.
  const ToolResult failed = import("bad.txt", true);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.err.find("line 2 of bad.txt"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("kept as " + Label("customer_backup")), std::string::npos)
      << failed.err;
  const std::string whole = "NAME,N\r\nDee,4\r\nEd,5\r\n";
  EXPECT_EQ(Dump(db, "customer"), "NAME,N\r\nFay,6\r\n");
  EXPECT_EQ(Dump(db, "customer.xdt"), whole);
  EXPECT_EQ(state("customer"), "unfinished");
  // The next replace discards the unfinished table: the backup keeps the last whole one.
  ASSERT_EQ(import("old.txt", true).exitCode, 0);
  EXPECT_EQ(Dump(db, "customer"), old);
  EXPECT_EQ(Dump(db, "customer.xdt"), whole);

  const ToolResult restored = Table({"restore", "--database", conninfo_, "customer"});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(restored.out.rfind("restored table customer from customer_backup", 0), 0u)
      << restored.out;
  EXPECT_EQ(Dump(db, "customer"), whole);
  EXPECT_EQ(Dump(db, "customer.xdt"), old);
  const ToolResult checkTable = Table({"check", "--database", conninfo_, "customer"});
  EXPECT_EQ(checkTable.exitCode, 0) << checkTable.err;

  const ToolResult init = Table({"init", "customer"}, {"QUORVANE_DATABASE=" + conninfo_});
  EXPECT_EQ(init.exitCode, 1);
  EXPECT_NE(init.err.find("nothing was made"), std::string::npos) << init.err;
  // None of this touched the table files of the folder.
  EXPECT_EQ(Dump({}, "customer.adt"), "NAME,N\r\n");
}

// A table that another terminal holds open refuses the replace, as a table file held open does,
// and nothing changes; once it is closed the replace goes through.
TEST_F(ServerToolTest, ATableHeldOpenElsewhereRefusesTheReplace) {
  constexpr const char* kLayout = "NAME character 10\n";
  CreateBoth("customer", kLayout);
  CreateBoth("bcustomer", kLayout);
  WriteBytes(dir_ / "list.txt", "Ann\r\n");
  const std::vector<std::string> replace = {"customers",  "--columns", "1",       "--replace",
                                            "--database", conninfo_,   "list.txt"};
  ASSERT_EQ(Import({"customers", "--columns", "1", "--database", conninfo_, "list.txt"}).exitCode,
            0);
  {
    std::unique_ptr<pgstore::PgTable> held;
    ASSERT_TRUE(pgstore::PgTable::Open(conninfo_, "customer", &held).ok());
    const ToolResult refused = Import(replace);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.LastErrorLine(), "AdsTable1: Replace stopped: table " + Label("customer") +
                                           " is in use (a program holds it open); no table was "
                                           "changed.")
        << refused.err;
    EXPECT_EQ(Dump({"--database", conninfo_}, "customer"), "NAME\r\nAnn\r\n");
    ASSERT_TRUE(held->Close().ok());
  }
  EXPECT_EQ(Import(replace).exitCode, 0);
  EXPECT_EQ(Dump({"--database", conninfo_}, "customer.xdt"), "NAME\r\nAnn\r\n");
}

// Lines "N<i>,<i>" for i = 1 .. count.
std::string NumberedLines(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    text += "N" + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  }
  return text;
}

// An importer killed (SIGKILL) while it appends to the server leaves the records of a prefix of
// its file, every record whole and in file order; two importers at once each add all of theirs.
TEST_F(ServerToolTest, AKilledImporterLeavesAPrefixAndTwoImportersAtOnceKeepEveryRecord) {
  constexpr const char* kLayout = "NAME character 10\nN integer\n";
  CreateBoth("customer", kLayout);
  constexpr int kLines = 1000000;
  WriteBytes(dir_ / "long.txt", NumberedLines(1, kLines));
  auto stored = [&] {
    const ToolResult counted = Table({"info", "--database", conninfo_, "customer"});
    const size_t at = counted.out.find("records: ");
    return at == std::string::npos ? -1 : std::stoll(counted.out.substr(at + 9));
  };
  {
    RunningTool importer(QUORVANE_IMPORT_TOOL,
                         {"customers", "--columns", "1,2", "--database", conninfo_, "long.txt"},
                         dir_.path());
    // Killed once some records are committed, while it still runs.
    while (importer.Running() && stored() == 0) {
    }
    ASSERT_TRUE(importer.Kill()) << "the import ended before it could be killed";
  }
  PostgresServer::Instance()->WaitForIdleSessions();
  const std::string dump = Dump({"--database", conninfo_}, "customer");
  const int64_t count = std::count(dump.begin(), dump.end(), '\n') - 1;
  EXPECT_GT(count, 0);
  EXPECT_LT(count, kLines);
  std::string expected = "NAME,N\r\n" + NumberedLines(1, static_cast<int>(count));
  EXPECT_EQ(dump, expected) << "not a prefix of the file";
  const ToolResult checked = Table({"check", "--database", conninfo_, "customer"});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;

  // Two importers at once, each with a list of its own.
  WriteBytes(dir_ / "a.txt", NumberedLines(1000000, 20000));
  WriteBytes(dir_ / "b.txt", NumberedLines(2000000, 20000));
  RunningTool first(QUORVANE_IMPORT_TOOL,
                    {"customers", "--columns", "1,2", "--database", conninfo_, "a.txt"},
                    dir_.path());
  RunningTool second(QUORVANE_IMPORT_TOOL,
                     {"customers", "--columns", "1,2", "--database", conninfo_, "b.txt"},
                     dir_.path());
  const ToolResult a = first.Wait();
  const ToolResult b = second.Wait();
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(b.exitCode, 0) << b.err;
  EXPECT_EQ(stored(), count + 40000);
  // Each list's records are all there, in the order of its file.
  const std::string after = Dump({"--database", conninfo_}, "customer");
  std::string fromA;
  std::string fromB;
  for (size_t at = 0; at < after.size();) {
    const size_t end = after.find('\n', at) + 1;
    const std::string line = after.substr(at, end - at);
    if (line.size() > 9 && line[8] == ',') (line[1] == '1' ? fromA : fromB) += line;
    at = end;
  }
  EXPECT_EQ(fromA, NumberedLines(1000000, 20000));
  EXPECT_EQ(fromB, NumberedLines(2000000, 20000));
}

// Replace mode with no blank template on the server stops before anything changes, naming it.
TEST_F(ServerToolTest, ReplaceWithoutATemplateChangesNothing) {
  constexpr const char* kLayout = "NAME character 10\n";
  CreateBoth("customer", kLayout);
  WriteBytes(dir_ / "list.txt", "Ann\r\n");
  ASSERT_EQ(Import({"customers", "--columns", "1", "--database", conninfo_, "list.txt"}).exitCode,
            0);
  const ToolResult replaced =
      Import({"customers", "--columns", "1", "--replace", "--database", conninfo_, "list.txt"});
  EXPECT_EQ(replaced.exitCode, 1);
  EXPECT_NE(replaced.LastErrorLine().find("bcustomer"), std::string::npos) << replaced.err;
  EXPECT_EQ(Dump({"--database", conninfo_}, "customer"), "NAME\r\nAnn\r\n");
  EXPECT_EQ(PostgresServer::Instance()->Query(
                "SELECT count(*) FROM pg_tables WHERE tablename = 'customer_backup'"),
            "0");
}

}  // namespace
}  // namespace quorvane::testing
