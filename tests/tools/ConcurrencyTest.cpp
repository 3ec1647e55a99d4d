// Other programs using the customer table while an import runs: a second importer appending to
// it at the same time (both sets of records complete, each in its file's order), and a reader
// (quorvane-table dump, run again and again) that sees only whole records, each equal to one
// line of the file, in file order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "RunningTool.h"

namespace quorvane::testing {
namespace {

constexpr uint32_t kSeed = 9100;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kLines = 8000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kLines = 8000;
#else
constexpr size_t kLines = 30000;
#endif
#else
constexpr size_t kLines = 30000;
#endif

// Splits a dump line (no field text here holds a comma or a quote, so no cell is quoted).
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

TEST(ConcurrencyTest, TwoImportersAppendingAtOnceBothStoreEveryLineInOrder) {
  CustomerWorkplace place;
  const std::vector<CustomerLine> first = MakeCustomerList(kSeed, kLines, 'A');
  const std::vector<CustomerLine> second = MakeCustomerList(kSeed + 1, kLines, 'B');
  WriteBytes(place / "a.csv", ListText(first));
  WriteBytes(place / "b.csv", ListText(second));
  RunningTool a(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "a.csv"},
                place.path());
  RunningTool b(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "b.csv"},
                place.path());
  const ToolResult resultA = a.Wait();
  const ToolResult resultB = b.Wait();
  EXPECT_EQ(resultA.exitCode, 0) << resultA.err;
  EXPECT_EQ(resultB.exitCode, 0) << resultB.err;
  EXPECT_EQ(place.Check("customer.adt"), "");

  std::string why;
  const std::optional<std::vector<CustomerRecord>> records =
      ReadCustomerTable(place / "customer.adt", &why);
  ASSERT_TRUE(records.has_value()) << why;
  ASSERT_EQ(records->size(), first.size() + second.size());
  // Each importer's records are its lines in order, wherever the other's stand between them.
  size_t nextA = 0;
  size_t nextB = 0;
  size_t switches = 0;
  char last = 0;
  for (const CustomerRecord& record : *records) {
    const char tag = record[0].empty() ? 0 : record[0][0];
    if (tag == 'A') {
      ASSERT_LT(nextA, first.size());
      ASSERT_EQ(record, first[nextA++]);
    } else {
      ASSERT_LT(nextB, second.size());
      ASSERT_EQ(record, second[nextB++]);
    }
    switches += last != 0 && tag != last ? 1 : 0;
    last = tag;
  }
  std::printf("[ two importers ] their records take turns %zu times\n", switches);
}

TEST(ConcurrencyTest, AReaderDuringAnImportSeesOnlyWholeRecordsInFileOrder) {
  CustomerWorkplace place;
  const std::vector<CustomerLine> lines = MakeCustomerList(kSeed + 2, kLines, 'R');
  WriteBytes(place / "in.csv", ListText(lines));
  RunningTool import(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "in.csv"},
                     place.path());
  int reads = 0;
  int partial = 0;  // reads that saw some of the lines but not all
  size_t seen = 0;
  while (true) {
    const bool running = import.Running();
    const ToolResult dump = RunTool(QUORVANE_TABLE_TOOL, {"dump", "customer.adt"}, place.path());
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    ++reads;
    size_t records = 0;
    size_t start = dump.out.find("\r\n");  // after the header line
    ASSERT_NE(start, std::string::npos);
    for (start += 2; start < dump.out.size();) {
      const size_t end = dump.out.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "a dump line without its end";
      ASSERT_LT(records, lines.size());
      ASSERT_EQ(Cells(dump.out.substr(start, end - start)), lines[records])
          << "record " << records + 1 << " in read " << reads;
      ++records;
      start = end + 2;
    }
    EXPECT_GE(records, seen) << "a read saw fewer records than the one before";
    seen = records;
    if (records > 0 && records < lines.size()) ++partial;
    if (!running) break;
  }
  const ToolResult result = import.Wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(seen, lines.size());
  EXPECT_EQ(place.Check("customer.adt"), "");
  std::printf("[ reader ] %d reads, %d of them during the import pass\n", reads, partial);
}

}  // namespace
}  // namespace quorvane::testing
