// Imports in which one sync fails, as a failing disk makes it: each sync of the run in turn (the
// file services' own and SQLite's, on the table, its index, their logs and the fresh copies)
// fails with EIO through the sync seam (platform/FileSync.h), in a run of quorvane-import of its
// own. Every such run ends with the I/O error and no success line, leaves no temporary copy
// behind and loses nothing: in replace mode the table it replaced is in the table or the backup,
// in append mode the table holds what it held and a prefix of the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "SetStateSupport.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

constexpr uint32_t kSeed = 7301;
constexpr size_t kOldLines = 50;
constexpr size_t kNewLines = 4000;

// The names that start with a dot, other than the sets' lock files: temporary copies.
std::vector<std::string> Temporaries(const CustomerWorkplace& place) {
  std::vector<std::string> found;
  for (const std::string& name : Leftovers(place)) {
    if (name.front() == '.') found.push_back(name);
  }
  return found;
}

class SyncFaultTest : public ::testing::TestWithParam<bool> {
 protected:
  // A fresh directory whose table holds the old records, and the list of new ones beside it.
  std::unique_ptr<CustomerWorkplace> Prepare() {
    auto place = std::make_unique<CustomerWorkplace>();
    const std::vector<CustomerLine> old = MakeCustomerList(kSeed, kOldLines, 'O');
    old_.assign(old.begin(), old.end());
    fresh_ = MakeCustomerList(kSeed + 1, kNewLines, 'N');
    WriteBytes(lists_ / "old.csv", ListText(old));
    WriteBytes(lists_ / "new.csv", ListText(fresh_));
    const ToolResult filled =
        place->Import({"customers", "--columns", kAllColumns, lists_ / "old.csv"});
    EXPECT_EQ(filled.exitCode, 0) << filled.err;
    return place;
  }

  ToolResult ImportFailingSync(const CustomerWorkplace& place, int sync) {
    std::vector<std::string> args = {"customers", "--columns", kAllColumns, lists_ / "new.csv"};
    if (GetParam()) args.insert(args.begin() + 1, "--replace");
    return RunTool(QUORVANE_IMPORT_TOOL, args, place.path(),
                   {"QUORVANE_SYNC_FAULT=" + std::to_string(sync)});
  }

  // The old records are still there, whole: in the table or, after a replace, in the backup.
  void ExpectNothingLost(const CustomerWorkplace& place, int sync) {
    const SetContents set = ReadSet(place, sync);
    if (GetParam()) {
      const bool inTable = set.table && *set.table == old_;
      const bool inBackup = set.backup && *set.backup == old_;
      EXPECT_TRUE(inTable || inBackup)
          << "table: " << Describe(set.table) << ", backup: " << Describe(set.backup);
      return;
    }
    ASSERT_TRUE(set.table.has_value());
    ASSERT_GE(set.table->size(), old_.size());
    ASSERT_LE(set.table->size(), old_.size() + fresh_.size());
    for (size_t i = 0; i < set.table->size(); ++i) {
      const CustomerRecord& want = i < old_.size() ? old_[i] : fresh_[i - old_.size()];
      ASSERT_EQ((*set.table)[i], want) << "record " << i + 1;
    }
  }

  TempDir lists_;
  Records old_;
  std::vector<CustomerLine> fresh_;
};

TEST_P(SyncFaultTest, EverySyncThatFailsEndsTheImportWithTheErrorAndLosesNothing) {
  int failed = 0;
  for (int sync = 1; sync < 200; ++sync) {
    SCOPED_TRACE("sync " + std::to_string(sync) + " fails");
    const std::unique_ptr<CustomerWorkplace> place = Prepare();
    const ToolResult result = ImportFailingSync(*place, sync);
    if (result.exitCode == 0) {
      // Past the last sync of the run: nothing failed.
      EXPECT_NE(result.out.find(std::to_string(kNewLines) + " records imported"), std::string::npos)
          << result.out;
      break;
    }
    ++failed;
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out.find("records imported"), std::string::npos) << result.out;
    EXPECT_TRUE(result.err.find("Input/output error") != std::string::npos ||
                result.err.find("disk I/O error") != std::string::npos)
        << result.err;
    EXPECT_EQ(Temporaries(*place), std::vector<std::string>{});
    ExpectNothingLost(*place, sync);
    if (result.err.find("Replace stopped") != std::string::npos) {
      // Stopped in the reset: nothing was renamed into place, or it was put back; the table is
      // the old one.
      std::string why;
      EXPECT_EQ(ReadCustomerTable(place->operator/("customer.adt"), &why), old_) << why;
    }
  }
  // The table, its index and their logs are synced as the import closes them; in replace mode
  // the fresh copies and the folder after each move too.
  EXPECT_GE(failed, GetParam() ? 12 : 3);
}

INSTANTIATE_TEST_SUITE_P(Modes, SyncFaultTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Replace" : "Append";
                         });

}  // namespace
}  // namespace quorvane::testing
