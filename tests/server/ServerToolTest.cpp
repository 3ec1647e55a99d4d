// The tools on the tables of a PostgreSQL server (--database and QUORVANE_DATABASE): the same
// commands and imports as on the table files of a folder give the same records, the server's
// refusals are one clear message, and no password ever reaches a message.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "pgstore/PgTable.h"
#include "support/FileBytes.h"
#include "support/PostgresServer.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "support/WorkingDirectory.h"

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
  EXPECT_EQ(checkServed.out.rfind(
                "warning: the same file was imported into " + Label("customer") + " on ", 0),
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
  // Shown as libpq reads it, in libpq's order.
  const std::string named =
      "cannot connect to the database server \"dbname=shop host=" + dir_.path() +
      "/no-server port=5432\": ";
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

// A session of its own on the server, for statements that must stay in one session (a lock held
// in a transaction) while the tools run.
class ServerSession {
 public:
  explicit ServerSession(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
  }
  ~ServerSession() { PQfinish(conn_); }
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // Runs the statements; fails the test with the server's message when they fail.
  void Run(const std::string& sql) const {
    PGresult* result = PQexec(conn_, sql.c_str());
    const ExecStatusType state = PQresultStatus(result);
    EXPECT_TRUE(state == PGRES_COMMAND_OK || state == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(conn_);
    PQclear(result);
  }
  // The first value of a query's first row ("" when there is none).
  std::string Query(const std::string& sql) const {
    PGresult* result = PQexec(conn_, sql.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn_);
    const std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return value;
  }

 private:
  PGconn* conn_;
};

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

// The records stored by a failed import, as stderr gives them, are those the server holds:
// neither a refusal of the server part-way (a constraint, as a full disk) nor a session ended
// while its records wait makes them more, and those read but not stored are named.
TEST_F(ServerToolTest, AFailedImportSaysWhatTheServerHolds) {
  constexpr const char* kLayout = "NAME character 10\nN integer\n";
  constexpr int kLines = 3000;
  WriteBytes(dir_ / "list.txt", NumberedLines(1, kLines));
  // Some groups go in, one is refused.
  CreateBoth("customer", kLayout);
  const ServerSession owner(conninfo_);
  auto held = [&] { return std::stoll(owner.Query("SELECT count(*) FROM customer")); };
  owner.Run("ALTER TABLE customer ADD CHECK (\"N\" < 2500)");
  const ToolResult refused =
      Import({"customers", "--columns", "1,2", "--database", conninfo_, "list.txt"});
  EXPECT_EQ(refused.exitCode, 1);
  const int64_t stored = held();
  EXPECT_LT(stored, 2500);
  const std::string storedText =
      stored == 0 ? std::string("No record was stored by this import.\n")
                  : std::to_string(stored) + " records from this import are stored and stay in " +
                        Label("customer") + ".\n";
  EXPECT_NE(refused.err.find(storedText), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find(std::to_string(kLines) + " records from this import are stored"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("records read from line " + std::to_string(stored + 1) +
                             " on were not stored.\n"),
            std::string::npos)
      << refused.err;

  // The session ends while every record waits for a lock.
  owner.Run("DELETE FROM customer; ALTER TABLE customer DROP CONSTRAINT \"customer_N_check\"");
  const ServerSession blocker(conninfo_);
  blocker.Run("BEGIN; LOCK TABLE customer IN SHARE MODE");
  RunningTool importer(QUORVANE_IMPORT_TOOL,
                       {"customers", "--columns", "1,2", "--database", conninfo_, "list.txt"},
                       dir_.path());
  const std::string waiting = "SELECT pid FROM pg_stat_activity WHERE datname = '" + database_ +
                              "' AND application_name = 'quorvane' AND wait_event_type = 'Lock'";
  while (PostgresServer::Instance()->Query(waiting).empty()) ASSERT_TRUE(importer.Running());
  PostgresServer::Instance()->Execute("SELECT pg_terminate_backend((" + waiting + "))");
  blocker.Run("COMMIT");
  const ToolResult ended = importer.Wait();
  EXPECT_EQ(ended.exitCode, 1);
  EXPECT_EQ(held(), 0);
  // (All the lines, unless the session ended while the file was still being read.)
  EXPECT_NE(ended.err.find("No record was stored by this import.\n"), std::string::npos)
      << ended.err;
  EXPECT_NE(ended.err.find(" records read from line 1 on were not stored.\n"), std::string::npos)
      << ended.err;
  EXPECT_EQ(ended.err.find("from this import are stored"), std::string::npos) << ended.err;
}

// A tablespace that fills up part-way (a small tmpfs, which only root may mount): the import
// fails, and the records it says are stored are those the server holds, not those it read.
TEST_F(ServerToolTest, AFullTablespaceStopsTheImportAndItSaysWhatTheServerHolds) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount the small file system";
  const TempDir place;
  const std::string small = place / "small";
  ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{small};
  // The server runs as nobody under root.
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(::chown(small.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chown(place.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  CreateBoth("customer", "NAME character 10\nN integer\n");
  const ServerSession owner(conninfo_);
  owner.Run("CREATE TABLESPACE small LOCATION '" + small + "'");
  owner.Run("ALTER TABLE customer SET TABLESPACE small");
  constexpr int kLines = 300000;
  WriteBytes(dir_ / "list.txt", NumberedLines(1, kLines));
  const ToolResult full =
      Import({"customers", "--columns", "1,2", "--database", conninfo_, "list.txt"});
  const std::string stored = owner.Query("SELECT count(*) FROM customer");
  owner.Run("DROP TABLE customer");
  owner.Run("DROP TABLESPACE small");
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_LT(std::stoll(stored), kLines);
  const std::string storedText =
      stored == "0" ? std::string("No record was stored by this import.\n")
                    : stored + " records from this import are stored and stay in " +
                          Label("customer") + ".\n";
  EXPECT_NE(full.err.find(storedText), std::string::npos) << full.err;
  EXPECT_NE(full.err.find(" records read from line " + std::to_string(std::stoll(stored) + 1) +
                          " on were not stored.\n"),
            std::string::npos)
      << full.err;
}

// A shop as the README sets it up: the database owned by an owner role, a till granted by
// grant-till, both giving passwords (scram-sha-256) over TCP to localhost within TLS, the server
// verified in full. The till imports and reads, and can neither replace nor restore; the owner's
// replace keeps the till's grants; texts arrive as Windows-1252 characters.
TEST_F(ServerToolTest, AShopsOwnerAndTillOverTlsWithPasswords) {
  PostgresServer& server = *PostgresServer::Instance();
  server.Execute(
      "DROP ROLE IF EXISTS shop_owner; DROP ROLE IF EXISTS shop_till;"
      "CREATE ROLE shop_owner LOGIN PASSWORD 'Owner-Secret-1';"
      "CREATE ROLE shop_till LOGIN PASSWORD 'Till-Secret-2';"
      "ALTER DATABASE " +
      database_ + " OWNER TO shop_owner");
  const std::string owner = server.TlsConnInfo("shop_owner", "Owner-Secret-1", database_);
  const std::string till = server.TlsConnInfo("shop_till", "Till-Secret-2", database_);
  const std::string layout = dir_ / "customer.schema";
  WriteBytes(layout, "NAME character 20\nN integer\n");
  for (const char* table : {"customer", "bcustomer"}) {
    const ToolResult made = Table({"--database", owner, "create", table, layout});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("on localhost:" + std::to_string(server.port())), std::string::npos)
        << made.out;
  }
  const ToolResult granted = Table({"--database", owner, "grant-till", "shop_till"});
  ASSERT_EQ(granted.exitCode, 0) << granted.err;
  EXPECT_EQ(granted.out.rfind("granted role shop_till what a till needs on customer (", 0), 0u)
      << granted.out;

  WriteBytes(dir_ / "list.txt", "caf\xE9 M\xFCller,1\r\n5\x80,2\r\n");
  const std::vector<std::string> import = {"customers",  "--columns", "1,2",
                                           "--database", till,        "list.txt"};
  const ToolResult imported = Import(import);
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // A till reading with plain SQL, in UTF-8, sees the characters.
  const ServerSession reader(conninfo_);
  reader.Run("SET client_encoding = 'UTF8'");
  EXPECT_EQ(reader.Query("SELECT string_agg(\"NAME\", '|' ORDER BY _recno) FROM customer"),
            "caf\xC3\xA9 M\xC3\xBCller|5\xE2\x82\xAC");
  EXPECT_EQ(Dump({"--database", till}, "customer"), "NAME,N\r\ncaf\xE9 M\xFCller,1\r\n5\x80,2\r\n");

  // The till can neither replace nor restore; nothing changes.
  std::vector<std::string> replace = import;
  replace.insert(replace.begin() + 3, "--replace");
  const ToolResult refused = Import(replace);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("no table was changed"), std::string::npos) << refused.err;
  EXPECT_EQ(reader.Query("SELECT count(*) FROM customer"), "2");

  // The owner's replace; the till goes on appending to the fresh table.
  replace[5] = owner;
  const ToolResult replaced = Import(replace);
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  const ToolResult appended = Import(import);
  ASSERT_EQ(appended.exitCode, 0) << appended.err;
  EXPECT_EQ(reader.Query("SELECT count(*) FROM customer"), "4");
  // Now that there is a backup, the till's restore is refused by the server's rights.
  const ToolResult restore = Table({"--database", till, "restore", "customer"});
  EXPECT_EQ(restore.exitCode, 1);
  EXPECT_NE(restore.err.find("must be owner"), std::string::npos) << restore.err;
  EXPECT_NE(restore.err.find("no table was changed"), std::string::npos) << restore.err;
  EXPECT_EQ(reader.Query("SELECT count(*) FROM customer"), "4");
  const ToolResult info = Table({"--database", till, "info", "customer"});
  EXPECT_NE(info.out.find("state: finished"), std::string::npos) << info.out;
  for (const ToolResult* result : {&granted, &imported, &refused, &replaced, &appended}) {
    EXPECT_EQ(result->err.find("Secret"), std::string::npos) << result->err;
    EXPECT_EQ(result->out.find("Secret"), std::string::npos) << result->out;
  }
  reader.Run("REASSIGN OWNED BY shop_owner TO quorvane; DROP OWNED BY shop_till");
}

}  // namespace
}  // namespace quorvane::testing
