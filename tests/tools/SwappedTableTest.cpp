// An import whose table file another program renames away, or replaces with another file, while
// the import writes it: the records go into the file it opened, which no longer stands under the
// table's name, so the import ends with an error at its close, never with its success line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "CustomerWorkplace.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

TEST(SwappedTableTest, AnImportWhoseTableIsReplacedUnderItFailsAtItsClose) {
  CustomerWorkplace place;
  WriteBytes(place / "big.csv", ListText(MakeCustomerList(7501, 300000, 'B')));
  RunningTool import(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "big.csv"},
                     place.path());
  // Once the import writes (its log has grown), a copy of the blank table takes the name.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::string log = place / "customer.adt-wal";
  while (std::chrono::steady_clock::now() < deadline &&
         (!std::filesystem::exists(log) || std::filesystem::file_size(log) < (1 << 20))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(import.Running()) << "the import ended before its table could be replaced";
  std::filesystem::copy_file(place / "bcustomer.adt", place / "other.adt");
  std::filesystem::rename(place / "other.adt", place / "customer.adt");
  const ToolResult result = import.Wait();
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_EQ(result.out.find("records imported"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("stored and stay"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("customer.adt is no longer the file this table wrote"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace quorvane::testing
