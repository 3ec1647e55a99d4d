// What a user does after a replace goes wrong: a typo in the file name, a folder picked by
// mistake, a file that cannot be read, each tried twice; a file that stops at a bad line, tried
// again, and then a fixed file. The backup keeps the last whole table throughout, and the
// terminal says what stayed where.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "SetStateSupport.h"
#include "support/DirectorySnapshot.h"
#include "support/FileBytes.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

constexpr uint32_t kSeed = 5150;

std::vector<std::string> ReplaceArgs(const std::string& file) {
  return {"customers", "--replace", "--columns", kAllColumns, file};
}

class ReplaceRetryTest : public ::testing::Test {
 protected:
  // The table holds current_ and its backup earlier_, both whole.
  void SetUp() override {
    earlier_ = MakeCustomerList(kSeed, 8, 'E');
    current_ = MakeCustomerList(kSeed + 1, 10, 'C');
    fixed_ = MakeCustomerList(kSeed + 2, 6, 'F');
    WriteBytes(place_ / "earlier.csv", ListText(earlier_));
    WriteBytes(place_ / "customers.csv", ListText(current_));
    ASSERT_EQ(place_.Import({"customers", "--columns", kAllColumns, "earlier.csv"}).exitCode, 0);
    ASSERT_EQ(place_.Import(ReplaceArgs("customers.csv")).exitCode, 0);
  }

  // The first word of the state line of quorvane-table info.
  std::string State() const {
    const ToolResult info = RunTool(QUORVANE_TABLE_TOOL, {"info", "customer.adt"}, place_.path());
    const size_t at = info.out.find("state: ");
    if (at == std::string::npos) return info.err;
    const size_t end = info.out.find_first_of(" \n", at + 7);
    return info.out.substr(at + 7, end - at - 7);
  }

  CustomerWorkplace place_;
  Records earlier_;
  Records current_;
  Records fixed_;
};

TEST_F(ReplaceRetryTest, ASourceThatCannotBeReadChangesNoFileEvenTwice) {
  struct Case {
    const char* name;
    std::string source;
    std::function<void()> arrange;
    const char* lastLine;  // the start of the error box's text
  };
  const Case cases[] = {
      {"a typo in the name", "customer.csv", [] {}, "File not found"},
      {"a folder", "lists", [this] { std::filesystem::create_directory(place_ / "lists"); },
       "File access denied"},
      {"a file without read permission", "locked.csv",
       [this] {
         WriteBytes(place_ / "locked.csv", ListText(fixed_));
         ::chmod((place_ / "locked.csv").c_str(), 0);
       },
       "File access denied"},
      // Opens for anyone, root included, and fails at the first read.
      {"a file whose first read fails", "/proc/self/mem", [] {}, "I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.source == "locked.csv" && ::geteuid() == 0) {
      std::printf(
          "[ skipped ] %s: running as root, who reads any file; the case of a first read "
          "that fails stands for it\n",
          c.name);
      continue;
    }
    c.arrange();
    const DirectorySnapshot before = Snapshot(place_.path());
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      const ToolResult result = place_.Import(ReplaceArgs(c.source));
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.LastErrorLine().rfind(c.lastLine, 0), 0u) << result.err;
      EXPECT_NE(result.err.find("No file of customer.adt was changed."), std::string::npos)
          << result.err;
      EXPECT_TRUE(Snapshot(place_.path()) == before) << testing::Names(Snapshot(place_.path()));
    }
    const SetContents after = ReadSet(place_, 1);
    EXPECT_EQ(after.table, current_);
    EXPECT_EQ(after.backup, earlier_);
  }
}

TEST_F(ReplaceRetryTest, AFailedReplaceRetriedTwiceThenFixedKeepsTheTableFromBeforeTheFirst) {
  std::vector<CustomerLine> bad(fixed_.begin(), fixed_.end());
  bad[2].resize(4);  // line 3 lacks columns 5 to 13
  WriteBytes(place_ / "bad.csv", ListText(bad));
  WriteBytes(place_ / "fixed.csv", ListText(fixed_));

  ToolResult result = place_.Import(ReplaceArgs("bad.csv"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("2 records from this import are stored and stay in customer.adt.\n"
                            "The table as it was before this import is kept as customer.xdt and "
                            "customer.xdi; 'quorvane-table restore customer' brings it back.\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.LastErrorLine().rfind("List index out of bounds", 0), 0u) << result.err;
  EXPECT_EQ(State(), "unfinished");
  SetContents after = ReadSet(place_, 1);
  EXPECT_EQ(after.table, Records(bad.begin(), bad.begin() + 2));
  EXPECT_EQ(after.backup, current_);

  result = place_.Import(ReplaceArgs("bad.csv"));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("The last whole table is kept as customer.xdt and customer.xdi; "
                            "'quorvane-table restore customer' brings it back."),
            std::string::npos)
      << result.err;
  after = ReadSet(place_, 2);
  EXPECT_EQ(after.backup, current_);

  result = place_.Import(ReplaceArgs("fixed.csv"));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(State(), "finished");
  after = ReadSet(place_, 3);
  EXPECT_EQ(after.table, fixed_);
  EXPECT_EQ(after.backup, current_);

  result = RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place_.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  after = ReadSet(place_, 4);
  EXPECT_EQ(after.table, current_);
  EXPECT_EQ(after.backup, fixed_);
  EXPECT_EQ(Leftovers(place_), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane::testing
