// quorvane-import killed with SIGKILL at seeded random moments of large imports, in append mode
// and in replace mode, one kill after another on the same tables, as a user would go on after
// each crash, on the table files of a data directory and on the test server. After every kill:
// quorvane-table check passes on the table and on the backup, the table holds what it held before
// followed by a prefix of the file's lines (each record whole and equal to its line), and in
// replace mode the last whole table is all in the table or all in the backup. Then, on the files
// alone, kills at each step of the reset that moves the files (the server's reset is one
// transaction, with no steps between).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CustomerWorkplace.h"
#include "SetStateSupport.h"
#include "support/CustomerPlace.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "support/WorkingDirectory.h"
#include "tablefiles/RestoreTableFiles.h"
#include "tablefiles/TableFilesReset.h"

namespace quorvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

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

class CrashTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    old_ = MakeCustomerList(kSeed, kOldLines, 'O');
    fresh_ = MakeCustomerList(kSeed + 1, kLines, 'N');
    WriteBytes(place_ / "old.csv", ListText(old_));
    WriteBytes(place_ / "new.csv", ListText(fresh_));
    const ToolResult result = place_.Import({"customers", "--columns", kAllColumns, "old.csv"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Clock::duration& whole = whole_[static_cast<int>(GetParam())];
    if (whole == Clock::duration::zero()) whole = TimeWholeImport();
  }
  Clock::duration whole() const { return whole_[static_cast<int>(GetParam())]; }

  // The time of one whole import of the list, in a set of its own; measured once per backend.
  Clock::duration TimeWholeImport() {
    CustomerPlace scratch(GetParam());
    WriteBytes(scratch / "new.csv", ListText(fresh_));
    const Clock::time_point start = Clock::now();
    const ToolResult result = scratch.Import({"customers", "--columns", kAllColumns, "new.csv"});
    const Clock::duration took = Clock::now() - start;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return took;
  }

  // Starts the import, kills it after `moment`; true when it was still running then. With
  // afterReset, a replace on the files is held at the end of its reset by the file services' seam
  // and the moment counts from there, so that it falls in the import pass. (The server's reset is
  // one short transaction, which the moment counts from the start.) Returns once what the killed
  // import left is settled (BackendPlace::Settle), so that what is read next stays as read.
  bool KilledImport(bool replace, Clock::duration moment, bool afterReset = false) {
    std::vector<std::string> args = {"customers", "--columns", kAllColumns, "new.csv"};
    if (replace) args.insert(args.begin() + 1, "--replace");
    afterReset = afterReset && !place_.OnServer();
    const auto hold = [] { ::setenv("QUORVANE_STEP_FAULT", (std::string(ResetStep::kPlacedTable) + ":stop").c_str(), 1); };
    const std::unique_ptr<RunningTool> running = place_.Start(
        QUORVANE_IMPORT_TOOL, args, afterReset ? std::function<void()>(hold) : nullptr);
    RunningTool& import = *running;
    if (afterReset) {
      int status = 0;
      EXPECT_EQ(::waitpid(import.pid(), &status, WUNTRACED), import.pid());
      EXPECT_TRUE(WIFSTOPPED(status)) << "the replace did not stop after its reset";
      ::kill(import.pid(), SIGCONT);
    }
    std::this_thread::sleep_for(moment);
    const bool killed = import.Kill();
    if (!killed) {
      EXPECT_EQ(import.result().exitCode, 0) << import.result().err;
    }
    place_.place().Settle();
    return killed;
  }

  // Whether quorvane-table info says that the table is finished (no replace left it unfilled).
  bool Finished() const {
    const ToolResult info = place_.Table({"info", "customer.adt"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    return info.out.find("state: finished") != std::string::npos;
  }

  CustomerPlace place_{GetParam()};
  std::vector<CustomerLine> old_;
  std::vector<CustomerLine> fresh_;
  static inline Clock::duration whole_[2]{};  // by backend
};

INSTANTIATE_TEST_SUITE_P(, CrashTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(CrashTest, AKilledAppendKeepsEveryRecordBeforeItAndAddsAPrefixOfTheFile) {
  std::mt19937 random(kSeed);
  Records before(old_.begin(), old_.end());
  int midway = 0;
  for (const Clock::duration moment : KillMoments(random, whole())) {
    SCOPED_TRACE(
        "kill after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(moment).count()) +
        " us");
    const bool killed = KilledImport(false, moment);
    ASSERT_EQ(place_.Check("customer.adt"), "");
    std::string why;
    const std::optional<Records> after = place_.Read("customer.adt", &why);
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
TEST_P(CrashTest, AKilledReplaceLeavesTheLastWholeTableInTheTableOrInTheBackup) {
  std::mt19937 random(kSeed + 2);
  Records lastWhole(old_.begin(), old_.end());
  int midway = 0;
  int afterCompletion = 0;  // kills that came after the replace had completed
  int kill = 0;
  const auto killOnce = [&](Clock::duration moment, bool afterReset) {
    SCOPED_TRACE(
        "kill " + std::to_string(++kill) + " after " +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(moment).count()) +
        (afterReset ? " us after the reset" : " us") +
        ", the last whole table: " + std::to_string(lastWhole.size()) + " records");
    const bool killed = KilledImport(true, moment, afterReset);

    std::optional<Records> table;
    if (place_.Has("customer.adt")) {
      ASSERT_EQ(place_.Check("customer.adt"), "");
      std::string why;
      table = place_.Read("customer.adt", &why);
      ASSERT_TRUE(table.has_value()) << why;
    }
    std::optional<Records> backup;
    if (place_.Has("customer.xdt")) {
      const std::string copy = place_.Backup(kill);
      ASSERT_EQ(place_.Check(copy), "");
      std::string why;
      backup = place_.Read(copy, &why);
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
    // A replace has completed once its table is marked finished, just before the program ends:
    // a kill that lands after that leaves a completed replace all the same.
    const bool completed = !killed || (table && table != lastWhole && Finished());
    if (completed) {
      ASSERT_TRUE(table.has_value() && table->size() == fresh_.size());
      lastWhole = *table;
      if (killed) ++afterCompletion;
    }
  };
  // The first two kills land in the reading of the file and the reset; the others count from the
  // end of the reset, spread over the time the import pass takes (that of a whole append).
  for (const Clock::duration moment : KillMoments(random, whole())) {
    killOnce(moment, kill >= 2);
    if (HasFatalFailure()) return;
  }
  // On a busy machine the spread may miss the import pass; kills at its middle then make sure
  // that a kill amid the records has been seen.
  for (int extra = 0; midway == 0 && extra < kKills; ++extra) {
    killOnce(whole() / 2, true);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(midway, 0);
  std::printf("[ replace ] %d of %d kills landed in the import pass, %d after it had completed\n",
              midway, kill, afterCompletion);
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

// The seam of the file services kills the replace or the restore exactly at each of its steps;
// then the obvious next moves are made: the replace again, then restore. After the kill the
// records of the last whole table are in the table or the backup; the retried replace completes
// with the new records in the table and the last whole table in the backup; restore brings that
// back; every file passes check, and no temporary copy, journal or log is left.
class CrashAtEachStepTest : public ::testing::Test {
 protected:
  static constexpr size_t kOld = 40;
  static constexpr size_t kNew = 30;

  void SetUp() override {
    old_ = Records(MakeCustomerList(kSeed + 10, kOld, 'O'));
    fresh_ = Records(MakeCustomerList(kSeed + 11, kNew, 'N'));
  }

  // A workplace whose table holds old_ (finished); with `unfinished`, a replace from a file that
  // fails at its third line came after, so the table is unfinished and the backup holds old_.
  void Prepare(CustomerWorkplace& place, bool unfinished) {
    WriteBytes(place / "old.csv", ListText(old_));
    WriteBytes(place / "new.csv", ListText(fresh_));
    std::vector<CustomerLine> bad(fresh_.begin(), fresh_.begin() + 5);
    bad[2].resize(3);  // too few columns
    WriteBytes(place / "bad.csv", ListText(bad));
    ASSERT_EQ(place.Import({"customers", "--columns", kAllColumns, "old.csv"}).exitCode, 0);
    if (unfinished) {
      const ToolResult failed =
          place.Import({"customers", "--replace", "--columns", kAllColumns, "bad.csv"});
      ASSERT_EQ(failed.exitCode, 1) << failed.err;
    }
  }

  static ToolResult KilledAt(const CustomerWorkplace& place, const std::string& step,
                             const std::vector<std::string>& args, const char* tool) {
    return RunTool(tool, args, place.path(), {"QUORVANE_STEP_FAULT=" + step + ":kill"});
  }

  static ToolResult Replace(const CustomerWorkplace& place, const std::string& step = "") {
    const std::vector<std::string> args = {"customers", "--replace", "--columns", kAllColumns,
                                           "new.csv"};
    if (step.empty()) return place.Import(args);
    return KilledAt(place, step, args, QUORVANE_IMPORT_TOOL);
  }

  static ToolResult Restore(const CustomerWorkplace& place, const std::string& step = "") {
    if (step.empty()) return RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place.path());
    return KilledAt(place, step, {"restore", "customer"}, QUORVANE_TABLE_TOOL);
  }

  Records old_;
  Records fresh_;
};

TEST_F(CrashAtEachStepTest, AKilledResetThenAReplaceAndARestoreLoseNothing) {
  for (size_t i = 0; i < kResetStepCount; ++i) {
    const std::string step = kResetSteps[i];
    SCOPED_TRACE("killed at " + step);
    // The steps that discard a table are reached only from an unfinished one.
    const bool unfinished = step.find("discarded") != std::string::npos;
    CustomerWorkplace place;
    ASSERT_NO_FATAL_FAILURE(Prepare(place, unfinished));
    const ToolResult killed = Replace(place, step);
    ASSERT_EQ(killed.exitCode, -1) << "not killed: " << killed.err;

    SetContents after = ReadSet(place, 1);
    EXPECT_TRUE(after.table == old_ || after.backup == old_)
        << "the table holds " << Describe(after.table) << ", the backup " << Describe(after.backup);

    const ToolResult retried = Replace(place);
    ASSERT_EQ(retried.exitCode, 0) << retried.err;
    after = ReadSet(place, 2);
    EXPECT_EQ(after.table, fresh_);
    EXPECT_EQ(after.backup, old_);
    EXPECT_EQ(Leftovers(place), std::vector<std::string>{});

    const ToolResult restored = Restore(place);
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    after = ReadSet(place, 3);
    EXPECT_EQ(after.table, old_);
    EXPECT_EQ(after.backup, fresh_);
    EXPECT_EQ(Leftovers(place), std::vector<std::string>{});
  }
}

TEST_F(CrashAtEachStepTest, AKilledRestoreThenARestoreAgainLosesNothing) {
  struct Case {
    const char* step;
    bool fromNoTable;  // the restore starts where a replace was killed after moving both files
    bool tableIsOld;   // after the second restore
  };
  const Case cases[] = {
      {RestoreStep::kChecked, false, true},
      {RestoreStep::kExchangedTable, false, true},   // the second restore finishes the first
      {RestoreStep::kExchangedIndex, false, false},  // the first was done; the second undoes it
      {RestoreStep::kBroughtBackTable, true, true},
  };
  static_assert(sizeof cases / sizeof cases[0] == 4);
  ASSERT_EQ(kRestoreStepCount, 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("killed at ") + c.step);
    CustomerWorkplace place;
    ASSERT_NO_FATAL_FAILURE(Prepare(place, false));
    if (c.fromNoTable) {
      ASSERT_EQ(Replace(place, ResetStep::kMovedIndex).exitCode, -1);
      ASSERT_FALSE(place.Has("customer.adt"));
    } else {
      ASSERT_EQ(Replace(place).exitCode, 0);
    }
    const ToolResult killed = Restore(place, c.step);
    ASSERT_EQ(killed.exitCode, -1) << "not killed: " << killed.out << killed.err;

    const ToolResult again = Restore(place);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const SetContents after = ReadSet(place, 1);
    if (c.fromNoTable) {
      EXPECT_EQ(after.table, old_);
      EXPECT_FALSE(after.backup.has_value());
    } else {
      EXPECT_EQ(after.table, c.tableIsOld ? old_ : fresh_);
      EXPECT_EQ(after.backup, c.tableIsOld ? fresh_ : old_);
    }
    EXPECT_EQ(Leftovers(place), std::vector<std::string>{});
  }
}

// Where the file system cannot exchange two names in one step, a restore exchanges each pair in
// three renames behind a record; killed at every step of either exchange, the next restore, or
// the next open of the table (by quorvane-table check), finishes or undoes what it finds, and
// neither table nor index is lost.
TEST_F(CrashAtEachStepTest, AKilledRestoreWithoutAnAtomicExchangeLosesNothing) {
  const char* const steps[] = {"exchange.recorded", "exchange.moved-first",
                               "exchange.moved-second"};
  for (const bool byOpen : {false, true}) {
    for (const int exchange : {1, 2}) {
      for (const char* step : steps) {
        const std::string fault = std::string(step) + "@" + std::to_string(exchange);
        SCOPED_TRACE("killed at " + fault + (byOpen ? ", then opened" : ", then restored"));
        CustomerWorkplace place;
        ASSERT_NO_FATAL_FAILURE(Prepare(place, false));
        ASSERT_EQ(Replace(place).exitCode, 0);
        const std::vector<std::string> renames = {"QUORVANE_EXCHANGE=renames"};
        const ToolResult killed =
            RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place.path(),
                    {renames[0], "QUORVANE_STEP_FAULT=" + fault + ":kill"});
        ASSERT_EQ(killed.exitCode, -1) << "not killed: " << killed.out << killed.err;

        const ToolResult again =
            byOpen ? RunTool(QUORVANE_TABLE_TOOL, {"check", "customer.adt"}, place.path(), renames)
                   : RunTool(QUORVANE_TABLE_TOOL, {"restore", "customer"}, place.path(), renames);
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(again.err, "");
        const SetContents after = ReadSet(place, 1);
        const bool restored = after.table == old_ && after.backup == fresh_;
        const bool asBefore = after.table == fresh_ && after.backup == old_;
        EXPECT_TRUE(restored || asBefore) << "the table holds " << Describe(after.table)
                                          << ", the backup " << Describe(after.backup) << "\n"
                                          << again.out;
        EXPECT_EQ(Leftovers(place), std::vector<std::string>{});
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
