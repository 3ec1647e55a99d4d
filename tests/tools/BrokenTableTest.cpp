// Every tool meets table files broken or crafted by another program (tablefiles/CraftedTables.h):
// each ends with exit status 1 and the refusal as its last line, never by a signal, and leaves
// both files as they were, with no log or log index beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "support/FileBytes.h"
#include "tablefiles/CraftedTables.h"

namespace quorvane::testing {
namespace {

constexpr const char* kList = "Ann,1 Main St\r\nBob,2 Elm St\r\n";

const char* const kSideFiles[] = {"customer.adt-wal", "customer.adt-shm", "customer.adi-wal",
                                  "customer.adi-shm"};

TEST(BrokenTableTest, EveryToolRefusesEachWithItsReasonAndChangesNothing) {
  for (const CraftedTable& crafted : CraftedCustomerTables()) {
    SCOPED_TRACE(crafted.name);
    CustomerWorkplace place;
    WriteBytes(place / "list.csv", kList);
    ASSERT_EQ(RunSql(place / (std::string("customer.") + crafted.file), crafted.sql), "");
    const std::string table = ReadBytes(place / "customer.adt");
    const std::string index = ReadBytes(place / "customer.adi");

    const std::string asTableToolSays =
        "quorvane-table: " + RefusalFor(crafted, "customer.adt", "customer.adi");
    for (const char* command : {"check", "info", "dump"}) {
      const ToolResult result =
          RunTool(QUORVANE_TABLE_TOOL, {command, "customer.adt"}, place.path());
      EXPECT_EQ(result.exitCode, 1) << command << " (-1 is a signal): " << result.err;
      EXPECT_EQ(result.LastErrorLine(), asTableToolSays) << command;
    }
    const std::string asImportSays =
        "AdsTable1: " + RefusalFor(crafted, "./customer.adt", "./customer.adi");
    const ToolResult imported = place.Import({"customers", "--columns", "1,2", "list.csv"});
    EXPECT_EQ(imported.exitCode, 1) << "(-1 is a signal): " << imported.err;
    EXPECT_EQ(imported.LastErrorLine().rfind(asImportSays, 0), 0u) << imported.err;

    EXPECT_EQ(ReadBytes(place / "customer.adt"), table) << "the table file was changed";
    EXPECT_EQ(ReadBytes(place / "customer.adi"), index) << "the index file was changed";
    for (const char* side : kSideFiles) EXPECT_FALSE(place.Has(side)) << side;
  }
}

// A replace-mode import whose template is crafted ends with the refusal, not a crash.
TEST(BrokenTableTest, AReplaceFromACraftedTemplateEndsWithTheRefusal) {
  for (const CraftedTable& crafted : CraftedCustomerTables()) {
    const std::string name = crafted.name;
    if (name != "dropped_column" && name != "records_a_view" &&
        name != "trigger_naming_a_missing_table" && name != "index_without_ordered") {
      continue;
    }
    SCOPED_TRACE(crafted.name);
    CustomerWorkplace place;
    WriteBytes(place / "list.csv", kList);
    ASSERT_EQ(RunSql(place / (std::string("bcustomer.") + crafted.file), crafted.sql), "");
    const ToolResult replaced =
        place.Import({"customers", "--replace", "--columns", "1,2", "list.csv"});
    EXPECT_EQ(replaced.exitCode, 1) << "(-1 is a signal): " << replaced.err;
    // The template's copy is what the import opens.
    const std::string asImportSays =
        "AdsTable1: " + RefusalFor(crafted, "./customer.adt", "./customer.adi");
    EXPECT_EQ(replaced.LastErrorLine().rfind(asImportSays, 0), 0u) << replaced.err;
  }
}

}  // namespace
}  // namespace quorvane::testing
