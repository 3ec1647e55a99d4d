// quorvane-import killed with SIGKILL at seeded random moments of large imports, in append mode
// and in replace mode, one kill after another on the same data directory, as a user would go on
// after each crash. After every kill: quorvane-table check passes on the table and on the
// backup, the table holds what it held before followed by a prefix of the file's lines (each
// record whole and equal to its line), and in replace mode the last whole table is all in the
// table or all in the backup.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CustomerWorkplace.h"
#include "RunningTool.h"
#include "platform/TempDir.h"

namespace quorvane::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Records = std::vector<CustomerRecord>;

// Enough lines that a whole import takes a good part of a second, so that kills land in the
// middle of one; fewer under the sanitizers, which make the import several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kLines = 15000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kLines = 15000;
#else
constexpr size_t kLines = 40000;
#endif
#else
constexpr size_t kLines = 40000;
#endif
constexpr size_t kOldLines = 300;
constexpr int kKills = 8;
constexpr uint32_t kSeed = 20240611;

// The moments after the start at which the imports of one series are killed: the first two
// within the first 30 ms (the reset of replace mode, the counting pass), the others spread
// evenly at random over the time a whole import takes.
std::vector<Clock::duration> KillMoments(std::mt19937& random, Clock::duration whole) {
  std::vector<Clock::duration> moments;
  const auto wholeUs = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  for (int i = 0; i < kKills; ++i) {
    const int64_t limit = i < 2 ? 30000 : wholeUs;
    moments.push_back(
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, limit)(random)));
  }
  return moments;
}

// How many records at the start of `records` are the lines at the start of `lines`; fails the
// test at the first record that is not its line.
size_t PrefixLength(const Records& records, size_t from, const std::vector<CustomerLine>& lines) {
  size_t matched = 0;
  for (size_t i = from; i < records.size(); ++i, ++matched) {
    if (matched >= lines.size() || records[i] != lines[matched]) {
      ADD_FAILURE() << "record " << i + 1 << " is not line " << matched + 1 << " of the file";
      break;
    }
  }
  return matched;
}

std::string Describe(const std::optional<Records>& records) {
  return records ? std::to_string(records->size()) + " records" : "no table";
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = MakeCustomerList(kSeed, kOldLines, 'O');
    fresh_ = MakeCustomerList(kSeed + 1, kLines, 'N');
    WriteBytes(place_ / "old.csv", ListText(old_));
    WriteBytes(place_ / "new.csv", ListText(fresh_));
    const ToolResult result = place_.Import({"customers", "--columns", kAllColumns, "old.csv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    if (whole_ == Clock::duration::zero()) whole_ = TimeWholeImport();
  }

  // The time of one whole import of the list, in a directory of its own; measured once.
  Clock::duration TimeWholeImport() {
    CustomerWorkplace scratch;
    WriteBytes(scratch / "new.csv", ListText(fresh_));
    const Clock::time_point start = Clock::now();
    const ToolResult result = scratch.Import({"customers", "--columns", kAllColumns, "new.csv"});
    const Clock::duration took = Clock::now() - start;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return took;
  }

  // Starts the import, kills it after `moment`; true when it was still running then.
  bool KilledImport(bool replace, Clock::duration moment) {
    std::vector<std::string> args = {"customers", "--columns", kAllColumns, "new.csv"};
    if (replace) args.insert(args.begin() + 1, "--replace");
    RunningTool import(QUORVANE_IMPORT_TOOL, args, place_.path());
    std::this_thread::sleep_for(moment);
    const bool killed = import.Kill();
    if (!killed) {
      EXPECT_EQ(import.result().exitCode, 0) << import.result().err;
    }
    return killed;
  }

  CustomerWorkplace place_;
  std::vector<CustomerLine> old_;
  std::vector<CustomerLine> fresh_;
  static inline Clock::duration whole_{};
};

TEST_F(CrashTest, AKilledAppendKeepsEveryRecordBeforeItAndAddsAPrefixOfTheFile) {
  std::mt19937 random(kSeed);
  Records before(old_.begin(), old_.end());
  int midway = 0;
  for (const Clock::duration moment : KillMoments(random, whole_)) {
    SCOPED_TRACE(
        "kill after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(moment).count()) +
        " us");
    const bool killed = KilledImport(false, moment);
    ASSERT_EQ(place_.Check("customer.adt"), "");
    std::string why;
    const std::optional<Records> after = ReadCustomerTable(place_ / "customer.adt", &why);
    ASSERT_TRUE(after.has_value()) << why;
    ASSERT_GE(after->size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      ASSERT_EQ((*after)[i], before[i]) << "record " << i + 1 << " changed";
    }
    const size_t added = PrefixLength(*after, before.size(), fresh_);
    if (!killed) {
      EXPECT_EQ(added, fresh_.size());
    }
    if (added > 0 && added < fresh_.size()) ++midway;
    before = *after;
  }
  // The moments are spread over a whole import, so some kills land in the middle of one.
  EXPECT_GT(midway, 0);
  std::printf("[ append ] %d of %d kills landed in the import pass; the table holds %zu records\n",
              midway, kKills, before.size());
}

// A replace that is killed leaves its table unfinished, and the next replace discards that table
// and keeps the backups: so the last whole table (the one before the first replace, or the one a
// completed replace made) is in the table or the backup after every kill, however many come.
TEST_F(CrashTest, AKilledReplaceLeavesTheLastWholeTableInTheTableOrInTheBackup) {
  std::mt19937 random(kSeed + 2);
  Records lastWhole(old_.begin(), old_.end());
  int midway = 0;
  int kill = 0;
  for (const Clock::duration moment : KillMoments(random, whole_)) {
    SCOPED_TRACE(
        "kill " + std::to_string(++kill) + " after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(moment).count()) +
        " us, the last whole table: " + std::to_string(lastWhole.size()) + " records");
    const bool killed = KilledImport(true, moment);

    std::optional<Records> table;
    if (place_.Has("customer.adt")) {
      ASSERT_EQ(place_.Check("customer.adt"), "");
      std::string why;
      table = ReadCustomerTable(place_ / "customer.adt", &why);
      ASSERT_TRUE(table.has_value()) << why;
    }
    std::optional<Records> backup;
    if (place_.Has("customer.xdt")) {
      const std::string copy = place_.BackupAsTable(kill);
      ASSERT_EQ(place_.Check(copy), "");
      std::string why;
      backup = ReadCustomerTable(place_ / copy, &why);
      ASSERT_TRUE(backup.has_value()) << why;
    }
    EXPECT_TRUE(table == lastWhole || backup == lastWhole)
        << "the table holds " << Describe(table) << ", the backup " << Describe(backup);
    if (table && table != lastWhole) {
      const size_t added = PrefixLength(*table, 0, fresh_);
      EXPECT_EQ(added, table->size());
      if (!killed) {
        EXPECT_EQ(added, fresh_.size());
      }
      if (added > 0 && added < fresh_.size()) ++midway;
    }
    if (!killed) {
      ASSERT_TRUE(table.has_value() && table->size() == fresh_.size());
      lastWhole = *table;
    }
  }
  EXPECT_GT(midway, 0);
  std::printf("[ replace ] %d of %d kills landed in the import pass\n", midway, kKills);
}

// The reset of replace mode moves the table and its index to the backups and copies the
// templates in; kills spread over the time a replace of an empty file takes land in all of its
// steps. Whatever step a kill interrupts, a table that is there has its index with it (or the
// check would fail), and the earlier records are in the table or in the backup.
TEST(CrashDuringResetTest, NeverLeavesATableWithoutItsIndexNorLosesTheEarlierRecords) {
  const std::vector<CustomerLine> old = MakeCustomerList(kSeed, kOldLines, 'O');
  const Records before(old.begin(), old.end());
  const auto prepare = [&](CustomerWorkplace& place) {
    WriteBytes(place / "old.csv", ListText(old));
    WriteBytes(place / "empty.csv", "");
    const ToolResult filled = place.Import({"customers", "--columns", kAllColumns, "old.csv"});
    ASSERT_EQ(filled.exitCode, 0) << filled.err;
  };
  Clock::duration whole{};
  {
    CustomerWorkplace scratch;
    prepare(scratch);
    const Clock::time_point start = Clock::now();
    const ToolResult replaced = scratch.Import({"customers", "--replace", "empty.csv"});
    whole = Clock::now() - start;
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  }
  std::mt19937 random(kSeed + 3);
  const auto wholeUs = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  constexpr int kResetKills = 16;
  int killed = 0;
  for (int kill = 0; kill < kResetKills; ++kill) {
    const auto moment =
        std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, wholeUs)(random));
    SCOPED_TRACE("kill after " + std::to_string(moment.count()) + " us of " +
                 std::to_string(wholeUs));
    CustomerWorkplace place;
    prepare(place);
    {
      RunningTool import(QUORVANE_IMPORT_TOOL, {"customers", "--replace", "empty.csv"},
                         place.path());
      std::this_thread::sleep_for(moment);
      killed += import.Kill() ? 1 : 0;
    }
    std::optional<Records> table;
    if (place.Has("customer.adt")) {
      ASSERT_EQ(place.Check("customer.adt"), "");
      table = ReadCustomerTable(place / "customer.adt");
    }
    std::optional<Records> backup;
    if (place.Has("customer.xdt")) {
      const std::string copy = place.BackupAsTable(kill);
      ASSERT_EQ(place.Check(copy), "");
      backup = ReadCustomerTable(place / copy);
    }
    EXPECT_TRUE(table == before || backup == before)
        << "the table holds " << Describe(table) << ", the backup " << Describe(backup);
    if (table && table != before) {
      EXPECT_TRUE(table->empty()) << Describe(table);
    }
  }
  std::printf("[ reset ] %d of %d kills came while the replace ran\n", killed, kResetKills);
}

}  // namespace
}  // namespace quorvane::testing
