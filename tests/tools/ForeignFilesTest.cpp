// What other programs do to a table set beside our tools, run as processes: a SQLite program
// writing a backup that a replace would delete, a table that is a second name of another file
// (a hard link), a backup of another table's layout put where the customer backup belongs, and
// tables that are symbolic links. Each is waited for or refused with a clear message, and no
// record goes into a file it does not belong to.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "KilledReader.h"
#include "SetStateSupport.h"
#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

int64_t CountRecords(const std::string& path) {
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

class ForeignFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(place_ / "old.csv", ListText(MakeCustomerList(7701, 30, 'O')));
    WriteBytes(place_ / "mid.csv", ListText(MakeCustomerList(7702, 20, 'M')));
    WriteBytes(place_ / "new.csv", ListText(MakeCustomerList(7703, 10, 'N')));
    ASSERT_EQ(Import("old.csv", false).exitCode, 0);
    ASSERT_EQ(Import("mid.csv", true).exitCode, 0);  // customer.xdt holds the 30 old records
  }

  ToolResult Import(const std::string& list, bool replace) {
    std::vector<std::string> args = {"customers", "--columns", kAllColumns, list};
    if (replace) args.insert(args.begin() + 1, "--replace");
    return place_.Import(args);
  }
  ToolResult Restore() {
    return RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place_.path());
  }

  CustomerWorkplace place_;
};

// A SQLite program inside a write transaction on the backup: the replace does not delete the
// backup under it, and the program's commit lands in the backup.
TEST_F(ForeignFilesTest, ABackupThatASqliteProgramWritesIsNotDeletedUnderIt) {
  const std::string backup = place_ / "customer.xdt";
  sqlite3* db = nullptr;
  ChildProcess writer(
      [&] {
        return sqlite3_open_v2(backup.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO records (_recno) VALUES (1000)",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
      },
      [&] { return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1; });
  const std::set<std::string> before = EntryNames(place_.path());
  const ToolResult refused = Import("new.csv", true);
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.err.find("customer.xdt is in use"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("no file was changed"), std::string::npos) << refused.err;
  EXPECT_EQ(EntryNames(place_.path()), before);
  EXPECT_EQ(writer.Release(), 0);
  EXPECT_EQ(CountRecords(backup), 31);
  // With the program gone, the replace goes through.
  const ToolResult replaced = Import("new.csv", true);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(CountRecords(backup), 20);
}

// A program killed while it read the backup (a restore of an earlier version, the sqlite3 shell)
// left an empty log and its index beside it, read-only as SQLite makes them for a reader of a
// read-only file: the next replace removes them with the old backup.
TEST_F(ForeignFilesTest, TheEmptyLogsOfAKilledReaderOfTheBackupGoWithIt) {
  const std::string backup = place_ / "customer.xdt";
  ASSERT_NO_FATAL_FAILURE(LeaveAsAKilledReaderDoes(backup));
  const ToolResult replaced = Import("new.csv", true);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_EQ(Leftovers(place_), std::vector<std::string>{});
  EXPECT_EQ(CountRecords(backup), 20);
}

// A table that is a second name of its template: an import would fill the template, and every
// later replace would start from its records.
TEST_F(ForeignFilesTest, ATableHardLinkedToItsTemplateIsRefused) {
  std::filesystem::remove(place_ / "customer.adt");
  std::filesystem::create_hard_link(place_ / "bcustomer.adt", place_ / "customer.adt");
  const std::string blank = ReadBytes(place_ / "bcustomer.adt");
  const ToolResult appended = Import("new.csv", false);
  EXPECT_EQ(appended.exitCode, 1) << appended.out;
  EXPECT_NE(appended.err.find("has a second name (a hard link)"), std::string::npos)
      << appended.err;
  const ToolResult replaced = Import("new.csv", true);
  EXPECT_EQ(replaced.exitCode, 1) << replaced.out;
  EXPECT_NE(replaced.err.find("customer.adt and bcustomer.adt are one file under two names"),
            std::string::npos)
      << replaced.err;
  const ToolResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 1) << restored.out;
  EXPECT_NE(restored.err.find("customer.adt and bcustomer.adt are one file under two names"),
            std::string::npos)
      << restored.err;
  EXPECT_EQ(ReadBytes(place_ / "bcustomer.adt"), blank);
}

// The product table's backup put where the customer backup belongs: restoring it would give the
// customer table's users another table's fields.
TEST_F(ForeignFilesTest, ABackupOfAnotherLayoutIsNotRestored) {
  const ToolResult made =
      RunTool(QUORVANE_TABLE_TOOL,
              {"create", "product.adt", std::string(QUORVANE_SOURCE_DIR) + "/data/product.schema"},
              place_.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::filesystem::rename(place_ / "product.adt", place_ / "customer.xdt");
  std::filesystem::rename(place_ / "product.adi", place_ / "customer.xdi");
  const DirectorySnapshot before = WithoutLockFiles(Snapshot(place_.path()));
  const ToolResult restored = Restore();
  EXPECT_EQ(restored.exitCode, 1) << restored.out;
  EXPECT_NE(restored.err.find("the backup customer.xdt holds other fields than customer.adt"),
            std::string::npos)
      << restored.err;
  EXPECT_NE(restored.err.find("nothing was restored"), std::string::npos) << restored.err;
  EXPECT_EQ(BytesOf(WithoutLockFiles(Snapshot(place_.path()))), BytesOf(before));
}

// Tables kept in another folder under symbolic links: the replace moves the links to the backup
// names, and restore exchanges them back as the links they are.
TEST(ForeignFilesLinkTest, AReplaceOfLinkedTablesCanBeUndone) {
  CustomerWorkplace place;
  const std::string elsewhere = place / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  for (const char* name : {"customer.adt", "customer.adi"}) {
    std::filesystem::rename(place / name, elsewhere + "/" + name);
    std::filesystem::create_symlink(std::string("elsewhere/") + name, place / name);
  }
  WriteBytes(place / "old.csv", ListText(MakeCustomerList(7711, 30, 'O')));
  WriteBytes(place / "new.csv", ListText(MakeCustomerList(7712, 10, 'N')));
  ASSERT_EQ(place.Import({"customers", "--columns", kAllColumns, "old.csv"}).exitCode, 0);
  const ToolResult replaced =
      place.Import({"customers", "--replace", "--columns", kAllColumns, "new.csv"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  const ToolResult restored = RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place.path());
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_TRUE(std::filesystem::is_symlink(place / "customer.adt"));
  EXPECT_EQ(place.Check("customer.adt"), "");
  std::string why;
  const std::optional<Records> table = ReadCustomerTable(place / "customer.adt", &why);
  ASSERT_TRUE(table.has_value()) << why;
  EXPECT_EQ(table->size(), 30u);
  EXPECT_EQ(ReadCustomerTable(elsewhere + "/customer.adt")->size(), 30u);
  const ToolResult again = RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place.path());
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(ReadCustomerTable(place / "customer.adt")->size(), 10u);
}

}  // namespace
}  // namespace quorvane::testing
