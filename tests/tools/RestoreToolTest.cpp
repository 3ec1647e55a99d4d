// quorvane-table restore run as a process after real replace imports: the table and index
// exchange places with their backups, twice gets back to where it was, and every refusal leaves
// the directory exactly as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KilledReader.h"
#include "engine/SchemaParser.h"
#include "import/ImportTestFixture.h"
#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "tablefiles/FileLock.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {
namespace {

// A directory whose customer table held Ann and Bob until a replace import of Cy.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::TableSchema schema;
    ASSERT_TRUE(engine::ParseSchema(kCustomerSchema, &schema).ok());
    ASSERT_TRUE(tablefiles::TableFile::Create(dir_ / "bcustomer.adt", schema).ok());
    std::filesystem::copy_file(dir_ / "bcustomer.adt", dir_ / "customer.adt");
    std::filesystem::copy_file(dir_ / "bcustomer.adi", dir_ / "customer.adi");
    Import("Ann\r\nBob\r\n", false);
    Import("Cy\r\n", true);
    ASSERT_EQ(Names(), (std::vector<std::string>{"Cy"}));
  }

  void Import(const std::string& list, bool replace) {
    WriteBytes(dir_ / "in.csv", list);
    std::vector<std::string> args = {"customers", "--columns", "1", "in.csv"};
    if (replace) args.insert(args.begin() + 1, "--replace");
    const ToolResult result = RunTool(QUORVANE_IMPORT_TOOL, args, dir_.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  ToolResult Restore(const std::string& which = "customer") {
    return RunTool(QUORVANE_TABLE_TOOL, {"restore", which}, dir_.path());
  }

  // The names in the customer table, through the table tool (which checks the index too).
  std::vector<std::string> Names(const std::string& table = "customer.adt") {
    const ToolResult check = RunTool(QUORVANE_TABLE_TOOL, {"check", table}, dir_.path());
    EXPECT_EQ(check.exitCode, 0) << check.err;
    const ToolResult dump = RunTool(QUORVANE_TABLE_TOOL, {"dump", table}, dir_.path());
    std::vector<std::string> names;
    size_t at = dump.out.find("\r\n");
    while (at != std::string::npos && at + 2 < dump.out.size()) {
      const size_t end = dump.out.find("\r\n", at + 2);
      const std::string row = dump.out.substr(at + 2, end - at - 2);
      names.push_back(row.substr(0, row.find(',')));
      at = end;
    }
    return names;
  }

  TempDir dir_;
};

TEST_F(RestoreTest, ExchangesTheTableWithItsBackupAndTwiceGetsBack) {
  const DirectorySnapshot before = Snapshot(dir_.path());
  ToolResult restored = Restore();
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_NE(restored.out.find("restored customer.adt and customer.adi"), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  restored = Restore();
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cy"}));
  // The same files under the same names, with the same bytes, as before the first restore.
  const DirectorySnapshot after = Snapshot(dir_.path());
  ASSERT_EQ(testing::Names(after), testing::Names(before));
  for (const auto& [name, state] : before) EXPECT_EQ(after.at(name).bytes, state.bytes) << name;
}

// Records that a killed program committed to the table's log are settled into the table before
// it moves, so the backup holds them and restoring again brings them back.
TEST_F(RestoreTest, SettlesALogLeftBesideTheTable) {
  const std::string table = dir_ / "customer.adt";
  ChildProcess writer([&] {
    std::unique_ptr<tablefiles::TableFile> open;
    if (!tablefiles::TableFile::Open(table, &open).ok()) return false;
    std::vector<engine::Value> record(13);
    record[0] = std::string("Dee");
    if (!open->Append(record).ok() || !open->Commit().ok()) return false;
    open.release();
    return true;
  });
  writer.Kill();
  ASSERT_TRUE(std::filesystem::exists(table + "-wal"));
  ToolResult restored = Restore();
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  for (const char* name : {"customer.adt-wal", "customer.xdt-wal", "customer.adi-wal",
                           "customer.xdi-wal", "customer.adt-shm", "customer.xdt-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  restored = Restore();
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cy", "Dee"}));
}

// A restore killed while it read the backups through the engine left their log and its index
// beside them, empty; the next restore settles them and says so, instead of refusing this one
// and every one after it.
TEST_F(RestoreTest, SettlesTheEmptyLogsThatAKilledRestoreLeftBesideTheBackups) {
  for (const char* backup : {"customer.xdt", "customer.xdi"}) {
    ASSERT_NO_FATAL_FAILURE(LeaveAsAKilledReaderDoes(dir_ / backup));
  }
  const ToolResult restored = Restore();
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_NE(restored.out.find("removed customer.xdt-wal, which a program that was stopped left"),
            std::string::npos)
      << restored.out;
  EXPECT_NE(restored.out.find("removed customer.xdi-wal, which a program that was stopped left"),
            std::string::npos)
      << restored.out;
  for (const char* name : {"customer.xdt-wal", "customer.xdt-shm", "customer.xdi-wal",
                           "customer.adt-wal", "customer.adt-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(Names("customer.xdt"), (std::vector<std::string>{"Cy"}));
}

TEST_F(RestoreTest, RefusesTouchingNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* says;
  };
  const auto remove = [&](const char* name) {
    return [this, name] { std::filesystem::remove(dir_ / name); };
  };
  const Case cases[] = {
      {"no table backup", remove("customer.xdt"),
       "no backup to restore from: customer.xdt is missing"},
      {"no index backup: the table would be without its index", remove("customer.xdi"),
       "no backup to restore from: customer.xdi is missing"},
      {"no index", remove("customer.adi"),
       "customer.adi is missing, so restoring would leave a table without its index"},
      {"a folder for the index backup",
       [&] {
         std::filesystem::remove(dir_ / "customer.xdi");
         std::filesystem::create_directory(dir_ / "customer.xdi");
       },
       "customer.xdi is a folder, not a file"},
      // (A link to the index backup's file is restored as the link, ForeignFilesTest.)
      {"a link to nothing for the index backup",
       [&] {
         std::filesystem::remove(dir_ / "customer.xdi");
         std::filesystem::create_symlink("elsewhere.xdi", dir_ / "customer.xdi");
       },
       "the backup customer.xdt cannot be read as a table (index file not found: customer.xdi)"},
      {"a log beside the backup", [&] { WriteBytes(dir_ / "customer.xdt-wal", "log"); },
       "the engine's journal customer.xdt-wal has not been settled into customer.xdt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir saved;
    std::filesystem::copy(dir_.path(), saved.path(), std::filesystem::copy_options::recursive);
    c.arrange();
    const DirectorySnapshot before = Snapshot(dir_.path());
    const ToolResult result = Restore();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was restored"), std::string::npos) << result.err;
    EXPECT_TRUE(Snapshot(dir_.path()) == before) << testing::Names(Snapshot(dir_.path()));
    std::filesystem::remove_all(dir_.path());
    std::filesystem::copy(saved.path(), dir_.path(), std::filesystem::copy_options::recursive);
  }
}

TEST_F(RestoreTest, RefusesWhileAProgramHoldsAnyOfTheFilesOpen) {
  for (const char* held : {"customer.adt", "customer.adi", "customer.xdt", "customer.xdi"}) {
    SCOPED_TRACE(held);
    const std::string path = dir_ / held;
    ChildProcess holder([&] {
      std::shared_ptr<tablefiles::FileLock> lock;
      if (!tablefiles::FileLock::Shared(path, "file", &lock).ok()) return false;
      static std::shared_ptr<tablefiles::FileLock> kept;  // held until the child ends
      kept = lock;
      return true;
    });
    const DirectorySnapshot before = Snapshot(dir_.path());
    const ToolResult result = Restore();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(std::string(held) + " is in use"), std::string::npos) << result.err;
    EXPECT_TRUE(Snapshot(dir_.path()) == before);
  }
  // An open table, as the window or an import holds it.
  const std::string table = dir_ / "customer.adt";
  ChildProcess holder([&] {
    std::unique_ptr<tablefiles::TableFile> open;
    if (!tablefiles::TableFile::Open(table, &open).ok()) return false;
    open.release();
    return true;
  });
  const ToolResult result = Restore();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("customer.adt is in use"), std::string::npos) << result.err;
  holder.Release();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cy"}));
}

// A restore killed between its two exchanges leaves each table with the other's index; the next
// open of either notices by the index's identity, rebuilds it from the records and says so.
TEST_F(RestoreTest, ATableLeftWithTheOthersIndexIsRebuiltByItsNextOpen) {
  const ToolResult killed = RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, dir_.path(),
                                    {"QUORVANE_STEP_FAULT=restore.exchanged-table:kill"});
  ASSERT_EQ(killed.exitCode, -1) << killed.err;
  for (const char* table : {"customer.adt", "customer.xdt"}) {
    SCOPED_TRACE(table);
    const ToolResult check = RunTool(QUORVANE_TABLE_TOOL, {"check", table}, dir_.path());
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("belonged to another copy of the table and was rebuilt from the "
                             "records"),
              std::string::npos)
        << check.out;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(Names("customer.xdt"), (std::vector<std::string>{"Cy"}));
}

// Where the table is gone (removed by hand, or a replace was stopped after keeping it as the
// backup), restore brings the backups back; an index left without its table goes.
TEST_F(RestoreTest, WithNoTableTheBackupsComeBack) {
  std::filesystem::remove(dir_ / "customer.adt");
  const ToolResult restored = Restore();
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_NE(restored.out.find("the index customer.adi without its table was removed"),
            std::string::npos)
      << restored.out;
  EXPECT_NE(restored.out.find("(there was no table); no backup is left"), std::string::npos)
      << restored.out;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "customer.xdt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "customer.xdi"));
}

TEST_F(RestoreTest, TouchesOnlyTheNamedTablesFiles) {
  WriteBytes(dir_ / "product.adt", "other");
  const ToolResult refused = Restore("product");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("product.adi is missing"), std::string::npos) << refused.err;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"restore"},
                                             {"restore", "vendor"},
                                             {"restore", "customer", "product"},
                                             {"restore", "customer.adt"}}) {
    const ToolResult result = RunTool(QUORVANE_TABLE_TOOL, args, dir_.path());
    EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage: quorvane-table"), std::string::npos);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Cy"}));
}

}  // namespace
}  // namespace quorvane::testing
