// A SQLite program (one that takes no flock, as the sqlite3 shell) opening the table and its index
// while a replace holds still at each step of its reset: it gets "database is locked" (or finds
// no file), and once the replace goes on, the replace completes, the backup holds the table as it
// was, every file passes check and nothing of the program stays beside a file. And a journal that
// such a program leaves under the index's name before the fresh index arrives makes the replace
// put everything back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "CustomerWorkplace.h"
#include "SetStateSupport.h"
#include "support/FileBytes.h"
#include "support/ToolProcess.h"
#include "tablefiles/TableFilesReset.h"

namespace quorvane::testing {
namespace {

constexpr uint32_t kSeed = 31337;

class SqliteDuringReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = MakeCustomerList(kSeed, 25, 'O');
    fresh_ = MakeCustomerList(kSeed + 1, 20, 'N');
  }

  // The table holds old_; with `unfinished`, a replace that failed at its second line came after.
  void Prepare(const CustomerWorkplace& place, bool unfinished) const {
    WriteBytes(place / "old.csv", ListText(old_));
    WriteBytes(place / "new.csv", ListText(fresh_));
    WriteBytes(place / "bad.csv", "only,three,columns\r\n");
    ASSERT_EQ(place.Import({"customers", "--columns", kAllColumns, "old.csv"}).exitCode, 0);
    if (unfinished) {
      ASSERT_EQ(
          place.Import({"customers", "--replace", "--columns", kAllColumns, "bad.csv"}).exitCode,
          1);
    }
  }

  // Starts the replace, stopped at step; gives it once it has stopped there.
  static std::unique_ptr<RunningTool> StoppedReplace(const CustomerWorkplace& place,
                                                     const std::string& step) {
    const std::string fault = step + ":stop";
    auto replace = std::make_unique<RunningTool>(
        QUORVANE_IMPORT_TOOL,
        std::vector<std::string>{"customers", "--replace", "--columns", kAllColumns, "new.csv"},
        place.path(), [fault] { ::setenv("QUORVANE_STEP_FAULT", fault.c_str(), 1); });
    int status = 0;
    EXPECT_EQ(::waitpid(replace->pid(), &status, WUNTRACED), replace->pid());
    EXPECT_TRUE(WIFSTOPPED(status)) << "the replace did not stop at " << step;
    return replace;
  }

  Records old_;
  Records fresh_;
};

// What a SQLite program that opens path, reads and writes gets: SQLite's result code.
int TryAsAnotherProgram(const std::string& path, sqlite3** db) {
  int code = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE, nullptr);
  if (code != SQLITE_OK) return code;
  code = sqlite3_exec(*db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return code;
  return sqlite3_exec(*db, "CREATE TABLE intruder (x)", nullptr, nullptr, nullptr);
}

TEST_F(SqliteDuringReplaceTest, IsKeptOffAtEveryStepAndNothingIsDamaged) {
  for (size_t i = 0; i < kResetStepCount; ++i) {
    const std::string step = kResetSteps[i];
    SCOPED_TRACE("held at " + step);
    CustomerWorkplace place;
    ASSERT_NO_FATAL_FAILURE(Prepare(place, step.find("discarded") != std::string::npos));
    std::unique_ptr<RunningTool> replace = StoppedReplace(place, step);

    std::vector<sqlite3*> connections;
    for (const char* name : {"customer.adt", "customer.adi"}) {
      sqlite3* db = nullptr;
      const int code = TryAsAnotherProgram(place / name, &db);
      connections.push_back(db);
      if (place.Has(name)) {
        EXPECT_EQ(code, SQLITE_BUSY) << name << ": " << sqlite3_errstr(code);
      } else {
        EXPECT_EQ(code, SQLITE_CANTOPEN) << name << ": " << sqlite3_errstr(code);
      }
    }
    ::kill(replace->pid(), SIGCONT);
    const ToolResult result = replace->Wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (sqlite3* db : connections) sqlite3_close(db);

    const SetContents after = ReadSet(place, 1);
    EXPECT_EQ(after.table, fresh_);
    EXPECT_EQ(after.backup, Records(old_));
    EXPECT_EQ(Leftovers(place), std::vector<std::string>{});
  }
}

// The sqlite3 shell makes the file it is told to open: while the table's name is free, that is an
// empty file, which holds nothing and gives way to the fresh table.
TEST_F(SqliteDuringReplaceTest, AnEmptyFileMadeWhileTheNameWasFreeGivesWay) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Prepare(place, false));
  std::unique_ptr<RunningTool> replace = StoppedReplace(place, ResetStep::kMovedIndex);
  ASSERT_FALSE(place.Has("customer.adt"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((place / "customer.adt").c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(place.Has("customer.adt"));
  ::kill(replace->pid(), SIGCONT);
  const ToolResult result = replace->Wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  sqlite3_close(db);
  const SetContents after = ReadSet(place, 1);
  EXPECT_EQ(after.table, fresh_);
  EXPECT_EQ(after.backup, Records(old_));
  EXPECT_EQ(Leftovers(place), std::vector<std::string>{});
}

// The same empty file after a replace that was killed while the name was free: the next replace
// removes it, says so, and completes.
TEST_F(SqliteDuringReplaceTest, AnEmptyFileLeftAfterAKilledReplaceIsRemovedByTheNext) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Prepare(place, false));
  const ToolResult killed =
      RunTool(QUORVANE_IMPORT_TOOL, {"customers", "--replace", "--columns", kAllColumns, "new.csv"},
              place.path(), {"QUORVANE_STEP_FAULT=reset.moved-index:kill"});
  ASSERT_EQ(killed.exitCode, -1) << killed.err;
  WriteBytes(place / "customer.adt", "");
  const ToolResult replaced =
      place.Import({"customers", "--replace", "--columns", kAllColumns, "new.csv"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_NE(replaced.err.find("removed the empty file customer.adt, which held nothing"),
            std::string::npos)
      << replaced.err;
  const SetContents after = ReadSet(place, 1);
  EXPECT_EQ(after.table, fresh_);
  EXPECT_EQ(after.backup, Records(old_));
}

TEST_F(SqliteDuringReplaceTest, AJournalUnderTheIndexNameMakesTheReplacePutEverythingBack) {
  CustomerWorkplace place;
  ASSERT_NO_FATAL_FAILURE(Prepare(place, false));
  std::unique_ptr<RunningTool> replace = StoppedReplace(place, ResetStep::kMovedIndex);
  WriteBytes(place / "customer.adi-journal", "left by another program");
  ::kill(replace->pid(), SIGCONT);
  const ToolResult result = replace->Wait();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.LastErrorLine().find("customer.adi-journal has not been settled into "
                                        "customer.adi; every file was put back"),
            std::string::npos)
      << result.err;
  std::filesystem::remove(place / "customer.adi-journal");
  const SetContents after = ReadSet(place, 1);
  EXPECT_EQ(after.table, Records(old_));
  EXPECT_FALSE(after.backup.has_value());
  EXPECT_EQ(Leftovers(place), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvane::testing
