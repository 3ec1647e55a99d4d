// Other programs using the customer table while an import runs: a second importer appending to
// it at the same time (both sets of records complete, each in its file's order), and a reader
// (quorvane-table dump, run again and again) that sees only whole records, each equal to one
// line of the file, in file order. And replaces and restores started at the same moment, again
// and again: every outcome is one that running them one after the other could give (or one of
// them refused, the table in use), never a table or backup mixed or lost. Each on the table files
// of a data directory and on the test server.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "support/ToolProcess.h"
#include "SetStateSupport.h"
#include "support/CustomerPlace.h"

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

class ConcurrencyTest : public ::testing::TestWithParam<Backend> {
 protected:
  CustomerPlace place_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(, ConcurrencyTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(ConcurrencyTest, TwoImportersAppendingAtOnceBothStoreEveryLineInOrder) {
  const CustomerPlace& place = place_;
  const std::vector<CustomerLine> first = MakeCustomerList(kSeed, kLines, 'A');
  const std::vector<CustomerLine> second = MakeCustomerList(kSeed + 1, kLines, 'B');
  WriteBytes(place / "a.csv", ListText(first));
  WriteBytes(place / "b.csv", ListText(second));
  const auto a =
      place.Start(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "a.csv"});
  const auto b =
      place.Start(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "b.csv"});
  const ToolResult resultA = a->Wait();
  const ToolResult resultB = b->Wait();
  EXPECT_EQ(resultA.exitCode, 0) << resultA.err;
  EXPECT_EQ(resultB.exitCode, 0) << resultB.err;
  EXPECT_EQ(place.Check("customer.adt"), "");

  std::string why;
  const std::optional<std::vector<CustomerRecord>> records = place.Read("customer.adt", &why);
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

TEST_P(ConcurrencyTest, AReaderDuringAnImportSeesOnlyWholeRecordsInFileOrder) {
  const CustomerPlace& place = place_;
  const std::vector<CustomerLine> lines = MakeCustomerList(kSeed + 2, kLines, 'R');
  WriteBytes(place / "in.csv", ListText(lines));
  const std::unique_ptr<RunningTool> running =
      place.Start(QUORVANE_IMPORT_TOOL, {"customers", "--columns", kAllColumns, "in.csv"});
  RunningTool& import = *running;
  int reads = 0;
  int partial = 0;  // reads that saw some of the lines but not all
  size_t seen = 0;
  while (true) {
    const bool running = import.Running();
    const ToolResult dump = place.Table({"dump", "customer.adt"});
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

constexpr int kRaceRuns = 50;
constexpr size_t kRaceLines = 12;

// Starts both tools at once on the set and waits for both.
std::pair<ToolResult, ToolResult> AtOnce(const CustomerPlace& place, const char* toolA,
                                         const std::vector<std::string>& argsA, const char* toolB,
                                         const std::vector<std::string>& argsB) {
  const auto a = place.Start(toolA, argsA);
  const auto b = place.Start(toolB, argsB);
  return {a->Wait(), b->Wait()};
}

// A run that fails must fail because the table was in use, never for anything else.
void ExpectSucceededOrInUse(const ToolResult& result) {
  if (result.exitCode == 0) return;
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("in use"), std::string::npos) << result.err;
}

std::vector<std::string> ReplaceArgs(const std::string& file) {
  return {"customers", "--replace", "--columns", kAllColumns, file};
}

TEST_P(ConcurrencyTest, TwoReplacesAtOnceGiveWhatOneAfterTheOtherWould) {
  const CustomerPlace& place = place_;
  SetContents before{Records(), std::nullopt};
  int both = 0;
  for (int run = 0; run < kRaceRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Records a = MakeCustomerList(kSeed + 100 + 2 * run, kRaceLines, 'A');
    const Records b = MakeCustomerList(kSeed + 101 + 2 * run, kRaceLines, 'B');
    WriteBytes(place / "a.csv", ListText(a));
    WriteBytes(place / "b.csv", ListText(b));
    const auto [resultA, resultB] = AtOnce(place, QUORVANE_IMPORT_TOOL, ReplaceArgs("a.csv"),
                                           QUORVANE_IMPORT_TOOL, ReplaceArgs("b.csv"));
    ExpectSucceededOrInUse(resultA);
    ExpectSucceededOrInUse(resultB);
    ASSERT_TRUE(resultA.exitCode == 0 || resultB.exitCode == 0) << resultA.err << resultB.err;
    const SetContents after = place.ReadSet(run);
    if (resultA.exitCode == 0 && resultB.exitCode == 0) {
      ++both;
      EXPECT_TRUE((after.table == a && after.backup == b) ||
                  (after.table == b && after.backup == a))
          << "the table holds " << Describe(after.table) << ", the backup "
          << Describe(after.backup);
    } else {
      EXPECT_EQ(after.table, resultA.exitCode == 0 ? a : b);
      EXPECT_EQ(after.backup, before.table);
    }
    EXPECT_EQ(place.Leftovers(), std::vector<std::string>{});
    before = after;
  }
  std::printf("[ two replaces ] both completed, one after the other, in %d of %d runs\n", both,
              kRaceRuns);
}

TEST_P(ConcurrencyTest, AReplaceAndARestoreAtOnceGiveWhatOneAfterTheOtherWould) {
  const CustomerPlace& place = place_;
  // A backup to restore from: the table before the first run is the backup of a replace.
  WriteBytes(place / "first.csv", ListText(MakeCustomerList(kSeed + 99, kRaceLines, 'F')));
  ASSERT_EQ(place.Import(ReplaceArgs("first.csv")).exitCode, 0);
  SetContents before = place.ReadSet(0);
  int restoreFirst = 0;
  for (int run = 0; run < kRaceRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Records fresh = MakeCustomerList(kSeed + 200 + run, kRaceLines, 'R');
    WriteBytes(place / "r.csv", ListText(fresh));
    const auto [replaced, restored] = AtOnce(place, QUORVANE_IMPORT_TOOL, ReplaceArgs("r.csv"),
                                             QUORVANE_TABLE_TOOL, {"restore", "customer"});
    ExpectSucceededOrInUse(replaced);
    ExpectSucceededOrInUse(restored);
    const SetContents after = place.ReadSet(run + 1);
    // The four orders: replace then restore, restore then replace, either alone.
    const bool replaceThenRestore = after.table == before.table && after.backup == fresh;
    const bool restoreThenReplace = after.table == fresh && after.backup == before.backup;
    const bool replaceAlone = after.table == fresh && after.backup == before.table;
    const bool restoreAlone = after.table == before.backup && after.backup == before.table;
    if (replaced.exitCode == 0 && restored.exitCode == 0) {
      EXPECT_TRUE(replaceThenRestore || restoreThenReplace)
          << "the table holds " << Describe(after.table) << ", the backup "
          << Describe(after.backup);
      restoreFirst += restoreThenReplace ? 1 : 0;
    } else if (replaced.exitCode == 0) {
      EXPECT_TRUE(replaceAlone);
    } else if (restored.exitCode == 0) {
      EXPECT_TRUE(restoreAlone);
    } else {
      EXPECT_TRUE(after.table == before.table && after.backup == before.backup);
    }
    EXPECT_EQ(place.Leftovers(), std::vector<std::string>{});
    before = after;
  }
  std::printf("[ replace and restore ] the restore came first in %d of %d runs\n", restoreFirst,
              kRaceRuns);
}

}  // namespace
}  // namespace quorvane::testing
