// quorvane-import run as a process on real tables, kept in table files or on the test server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/ToolProcess.h"
#include "support/BackendImportFixture.h"

namespace quorvane::testing {
namespace {

// Runs every test once for each backend. The tests compare exit codes, printed text and the stored
// records, and leave the differences between backends to place_, which supplies the environment
// and the table's label.
class ImportToolTest : public BackendImportTest {
 protected:
  // The base class is set up before place_ is used. ASSERT_NO_FATAL_FAILURE is needed because a
  // fatal failure inside Create returns only from Create, and the test would go on without its
  // tables.
  void SetUp() override {
    BackendImportTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(place_->Create("customer.adt", kCustomerSchema));
    ASSERT_NO_FATAL_FAILURE(place_->Create("product.adt", kProductSchema));
  }
  ToolResult Import(const std::vector<std::string>& args) {
    return RunTool(QUORVANE_IMPORT_TOOL, args, dir_.string(), place_->Env());
  }
  // The wording does not change for a single record: a count of 1 also gives "1 records".
  std::string Imported(int count, const std::string& table) const {
    return std::to_string(count) + " records imported into " + place_->Label(table) + "\n";
  }
};

TEST_P(ImportToolTest, SuccessPrintsTheRecordCount) {
  WriteFile("in.csv", "Ann,Boston\r\nBob,Salem\r\n\r\n");
  // The empty last line is a line too: with only column 1 mapped it becomes an empty record.
  ToolResult result = Import({"customers", "--columns", "1", "in.csv"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Imported(3, "customer.adt"));
  // The last line has no line end here and still counts, so two records are expected.
  WriteFile("two.csv", "Cy,Boston\r\nDee,Salem");
  // An item's position picks the field and its number picks the file's column: "1,,,2" puts column
  // 1 in field 0 and column 2 in field 3, and leaves the two between unmapped.
  result = Import({"customers", "--columns", "1,,,2", "two.csv"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Imported(2, "customer.adt"));
  const auto rows = Records("customer.adt");
  // The second import adds to the first, 3 + 2 = 5. This is an ASSERT because the lines below
  // index into rows.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2][0], "<null>");
  EXPECT_EQ(rows[4][0], "Dee");
  EXPECT_EQ(rows[4][3], "Salem");
}

TEST_P(ImportToolTest, TabAndProductsPage) {
  // With --tab the comma is ordinary text and must stay within the second field.
  WriteFile("in.txt", "Tools\tHammer, big\r\n");
  const ToolResult result = Import({"products", "--tab", "--columns", "1,2", "in.txt"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Imported(1, "product.adt"));
  const auto rows = Records("product.adt");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "Hammer, big");
  // This value is not in the input file; the import itself fills the field.
  EXPECT_EQ(rows[0][10], "IMPORT");
}

TEST_P(ImportToolTest, ColumnItemsAreTakenExactlyAsTyped) {
  WriteFile("in.csv", "a,b,c\r\n");
  // " 3" is column 3; "3 " is no integer text and fails with the box's text in the message.
  EXPECT_EQ(Import({"customers", "--columns", " 3", "in.csv"}).exitCode, 0);
  const ToolResult result = Import({"customers", "--columns", "3 ", "in.csv"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.LastErrorLine(), "'3 ' is not a valid integer value.");
}

TEST_P(ImportToolTest, FailureSaysWhereAndEndsWithTheErrorDisplayText) {
  WriteFile("in.csv", "a,1\r\nb\r\nc,3\r\n");
  const ToolResult result = Import({"customers", "--columns", "2", "in.csv"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("line 2 of in.csv, column 2\n"), std::string::npos) << result.err;
  // The message ends in ")", so no period is added.
  EXPECT_EQ(result.LastErrorLine(), "List index out of bounds (1)");
  EXPECT_EQ(Records("customer.adt").size(), 1u);
}

TEST_P(ImportToolTest, AMissingFileGetsThePeriodRule) {
  const ToolResult result = Import({"customers", "missing.csv"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.LastErrorLine(), "File not found.");
}

// Exit code 2 marks a wrong command line, 1 an import that failed. No in.csv is written here, so a
// 2 also shows that the arguments are judged before the file is missed.
TEST_P(ImportToolTest, UsageErrorsExitTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{},
        {"customers"},
        {"vendors", "in.csv"},
        {"customers", "--bogus", "in.csv"},
        {"products", "--columns", "1,2,3,4,5,6,7,8", "in.csv"},
        {"customers", "--columns"}}) {
    const ToolResult result = Import(args);
    EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage: quorvane-import"), std::string::npos);
  }
  EXPECT_TRUE(Records("customer.adt").empty());
}

INSTANTIATE_TEST_SUITE_P(, ImportToolTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace quorvane::testing
