// What open refuses before it reads or runs anything of a file: SQL objects of others, a records
// table that does not keep its fields, layouts out of bounds; and what a failed open leaves: the
// table closed, nothing merged, no log beside a table it could not write, so that the table
// opens again once the cause is gone.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "engine/SchemaParser.h"
#include "support/FileBytes.h"
#include "tablefiles/CraftedTables.h"
#include "tablefiles/SchemaReader.h"
#include "tablefiles/Sqlite.h"

namespace quorvane::tablefiles {
namespace {

using quorvane::testing::CraftedCustomerTables;
using quorvane::testing::CraftedTable;
using quorvane::testing::RefusalFor;
using quorvane::testing::RunSql;
using testing::FileExists;
using testing::OpenOrFail;
using testing::RawSql;
using testing::RunInChild;
using testing::TempDir;
using T = engine::FieldType;

engine::Status CreateCustomerTable(const std::string& path) {
  engine::TableSchema schema;
  const std::string text =
      quorvane::testing::ReadBytes(std::string(QUORVANE_SOURCE_DIR) + "/data/customer.schema");
  if (engine::Status s = engine::ParseSchema(text, &schema); !s.ok()) return s;
  return TableFile::Create(path, schema);
}

// Each crafted file: Open refuses it with its reason (a table with an index tag, whose close
// after a failed open once walked into sorters never made), leaves no table and no log beside
// it, and the read-only reader refuses a crafted table file with the same text.
TEST(OpenChecks, RefuseEveryCraftedTableWithItsReason) {
  for (const CraftedTable& crafted : CraftedCustomerTables()) {
    SCOPED_TRACE(crafted.name);
    TempDir dir;
    const std::string path = dir.File("customer.adt");
    ASSERT_TRUE(CreateCustomerTable(path).ok());
    ASSERT_EQ(RunSql(dir.File(std::string("customer.") + crafted.file), crafted.sql), "");
    const std::string refusal = RefusalFor(crafted, path, dir.File("customer.adi"));

    std::unique_ptr<TableFile> table;
    const engine::Status status = TableFile::Open(path, &table);
    EXPECT_EQ(status.code(), engine::StatusCode::kInvalid);
    EXPECT_EQ(status.text(), refusal);
    EXPECT_EQ(table, nullptr);
    for (const char* side :
         {"customer.adt-wal", "customer.adt-shm", "customer.adi-wal", "customer.adi-shm"}) {
      EXPECT_FALSE(FileExists(dir.File(side))) << side;
    }
    if (std::string(crafted.file) == "adt") {
      engine::TableSchema schema;
      const engine::Status read = ReadTableSchema(path, &schema);
      EXPECT_EQ(read.code(), engine::StatusCode::kInvalid);
      EXPECT_EQ(read.text(), refusal);
    }
  }
}

// A layout with an auto-increment field: its unique index is part of what the table must hold.
struct AutoIncDamage {
  const char* name;
  const char* sql;
  const char* why;  // inside "not a table file: PATH (...)"
};

TEST(OpenChecks, TheAutoIncrementIndexMustBeOurs) {
  const AutoIncDamage damages[] = {
      {"index_dropped", "DROP INDEX records_autoinc_1", "it lacks the index records_autoinc_1"},
      {"index_on_another_column",
       "DROP INDEX records_autoinc_1; CREATE UNIQUE INDEX records_autoinc_1 ON records (NAME)",
       "index records_autoinc_1 is not declared as this engine declares it"},
      {"index_on_a_field_that_is_no_counter",
       "CREATE UNIQUE INDEX records_autoinc_0 ON records (NAME)",
       "it holds the index records_autoinc_0, which this engine does not make"},
  };
  for (const AutoIncDamage& damage : damages) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    const std::string path = dir.File("t.adt");
    ASSERT_TRUE(
        TableFile::Create(path, {{{"NAME", T::kCharacter, 10, 0}, {"ID", T::kAutoInc, 0, 0}}, {}})
            .ok());
    ASSERT_EQ(RunSql(path, damage.sql), "");
    std::unique_ptr<TableFile> table;
    const engine::Status status = TableFile::Open(path, &table);
    EXPECT_EQ(status.text(), "not a table file: " + path + " (" + damage.why + ")");
    EXPECT_EQ(status.code(), engine::StatusCode::kInvalid);
  }
}

// SQLite's own statistics tables (made by ANALYZE) hold no SQL: a table with them opens and
// passes its check.
TEST(OpenChecks, StatisticsOfAnalyzeAreAccepted) {
  TempDir dir;
  const std::string path = dir.File("customer.adt");
  ASSERT_TRUE(CreateCustomerTable(path).ok());
  {
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    std::vector<engine::Value> record(13, std::monostate{});
    record[0] = std::string("Ann");
    ASSERT_TRUE(table->Append(record).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  RawSql(path, "ANALYZE");
  RawSql(dir.File("customer.adi"), "ANALYZE");
  ASSERT_EQ(RawSql(path, "SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_stat1'"), "1");
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
}

// A table whose file was refused opens once the cause is gone: the failed open left nothing
// behind that keeps it refused.
TEST(OpenChecks, ATableOpensOnceTheForeignObjectIsGone) {
  TempDir dir;
  const std::string path = dir.File("customer.adt");
  ASSERT_TRUE(CreateCustomerTable(path).ok());
  RawSql(path, "CREATE TRIGGER t BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'no'); END");
  std::unique_ptr<TableFile> table;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(
        TableFile::Open(path, &table).text(),
        "not a table file: " + path + " (it holds the trigger t, which this engine does not make)");
  }
  RawSql(path, "DROP TRIGGER t");
  table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  std::vector<engine::Value> record(13, std::monostate{});
  record[0] = std::string("Ann");
  EXPECT_TRUE(table->Append(record).ok());
  EXPECT_TRUE(table->Close().ok());
  EXPECT_TRUE(table->Close().ok()) << "closing again does nothing";
}

// Our connections do not trust a file's schema: functions that SQLite does not mark harmless
// cannot be called from a file's views, triggers or defaults.
TEST(OpenChecks, ConnectionsRunWithTheSchemaUntrusted) {
  TempDir dir;
  const std::string path = dir.File("any.db");
  RawSql(path, "CREATE TABLE a (x)", true);
  for (const bool readOnly : {false, true}) {
    sqlite::Connection db;
    ASSERT_EQ(readOnly ? db.OpenReadOnly(path, "") : db.Open(path, false), SQLITE_OK);
    int trusted = -1;
    ASSERT_EQ(sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted), SQLITE_OK);
    EXPECT_EQ(trusted, 0) << (readOnly ? "read-only" : "read-write");
  }
}

// A file whose header says a newer SQLite format wrote it (write version above 2) is read-only
// to this SQLite, which is known only once its header is read: open refuses it then, before it
// reports the table open and then fails every append.
TEST(OpenChecks, AFileOfANewerWriteFormatIsRefusedAsNotWritable) {
  for (const char* file : {"customer.adt", "customer.adi"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    const std::string path = dir.File("customer.adt");
    ASSERT_TRUE(CreateCustomerTable(path).ok());
    const std::string target = dir.File(file);
    std::string bytes = quorvane::testing::ReadBytes(target);
    ASSERT_EQ(bytes[18], '\x02') << "a file in WAL mode";
    bytes[18] = '\x03';
    quorvane::testing::WriteBytes(target, bytes);
    std::unique_ptr<TableFile> table;
    const engine::Status status = TableFile::Open(path, &table);
    EXPECT_EQ(status.code(), engine::StatusCode::kIoError);
    EXPECT_EQ(status.text(), std::string("cannot open ") + (target == path ? "table" : "index") +
                                 " file for writing: " + target);
    EXPECT_EQ(table, nullptr);
  }
}

// In a child process: gives up root, which writes any file whatever its mode, for nobody.
bool GiveUpRoot() {
  if (::geteuid() != 0) return true;
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
}

// In a child process without root's right to write any file: the table is made read-only, an
// open fails and leaves no log or log index beside it; made writable again, the table opens.
// Exit status 0 when all of that holds, else the number of the step that failed.
int ReadOnlyThenWritableAgain(const std::string& dir) {
  if (!GiveUpRoot()) return 10;
  const std::string path = dir + "/customer.adt";
  if (!CreateCustomerTable(path).ok()) return 11;
  for (const char* file : {"customer.adt", "customer.adi"}) {
    const std::string file_path = dir + "/" + file;
    if (::chmod(file_path.c_str(), 0444) != 0) return 12;
    std::unique_ptr<TableFile> table;
    const engine::Status refused = TableFile::Open(path, &table);
    const std::string role = std::string(file) == "customer.adt" ? "table" : "index";
    if (refused.text() != "cannot open " + role + " file for writing: " + file_path) return 13;
    for (const char* side : {"-wal", "-shm"}) {
      if (FileExists(path + side) || FileExists(dir + "/customer.adi" + side)) return 14;
    }
    if (::chmod(file_path.c_str(), 0644) != 0) return 15;
    const engine::Status opened = TableFile::Open(path, &table);
    if (!opened.ok()) return 16;
    if (!table->Close().ok()) return 17;
  }
  return 0;
}

// The same for settling a table that a killed program left with its log: refused while the
// table cannot be written, with the log kept (it holds committed records), and settled once it
// can.
int SettleReadOnlyThenWritableAgain(const std::string& dir) {
  if (!GiveUpRoot()) return 10;
  const std::string path = dir + "/customer.adt";
  if (!CreateCustomerTable(path).ok()) return 11;
  const int left = RunInChild([&] {
    std::unique_ptr<TableFile> table;
    if (!TableFile::Open(path, &table).ok()) return 1;
    std::vector<engine::Value> record(13, std::monostate{});
    record[0] = std::string("Ann");
    if (!table->Append(record).ok() || !table->Commit().ok()) return 2;
    ::_exit(0);
  });
  if (left != 0 || !FileExists(path + "-wal")) return 12;
  if (::chmod(path.c_str(), 0444) != 0) return 13;
  if (TableFile::Settle(path).text() !=
      "cannot settle table file: " + path + " (it cannot be written)") {
    return 14;
  }
  if (!FileExists(path + "-wal")) return 15;
  if (::chmod(path.c_str(), 0644) != 0) return 16;
  if (!TableFile::Settle(path).ok() || FileExists(path + "-wal") || FileExists(path + "-shm")) {
    return 17;
  }
  std::unique_ptr<TableFile> table;
  int64_t count = 0;
  if (!TableFile::Open(path, &table).ok() || !table->RecordCount(&count).ok() || count != 1) {
    return 18;
  }
  return 0;
}

TEST(OpenChecks, AReadOnlyTableLeftWithItsLogSettlesOnceWritable) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  EXPECT_EQ(RunInChild([&] { return SettleReadOnlyThenWritableAgain(dir.path()); }), 0);
}

TEST(OpenChecks, AReadOnlyTableMadeWritableAgainOpens) {
  TempDir dir;
  // Others may enter and write the directory: the child may give up root.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  EXPECT_EQ(RunInChild([&] { return ReadOnlyThenWritableAgain(dir.path()); }), 0);
}

}  // namespace
}  // namespace quorvane::tablefiles
