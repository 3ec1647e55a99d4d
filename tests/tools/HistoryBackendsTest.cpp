// The import history and undo on both backends, through the tools as processes: the entries of
// appends (completed, refused part-way, killed) and of a replace, undo of each in turn back
// across the replace, the same file warned of and refused with --once. The same bodies on the
// table files and on the test server.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "import/run/ImportHistory.h"
#include "support/Backend.h"
#include "support/BackendPlace.h"
#include "support/FileBytes.h"
#include "support/ToolProcess.h"
#include "tools/CheckWorkplace.h"

namespace quorvane::testing {
namespace {

const std::string kColumns = "1,2,7,3,4,5,6";

class HistoryBackendsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    const std::string layout = std::string(QUORVANE_SOURCE_DIR) + "/data/product.schema";
    ASSERT_NO_FATAL_FAILURE(place_.CreateFromFile("product.adt", layout));
    ASSERT_NO_FATAL_FAILURE(place_.CreateFromFile("bproduct.adt", layout));
  }
  std::vector<std::string> Env() const { return place_.Env({"LC_ALL=en_US.UTF-8"}); }
  ToolResult Import(const std::string& list, std::vector<std::string> more = {}) const {
    WriteBytes(place_ / "list.csv", list);
    std::vector<std::string> args = {"products", "--columns", kColumns};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("list.csv");
    return RunTool(QUORVANE_IMPORT_TOOL, args, place_.path(), Env());
  }
  ToolResult Table(const std::vector<std::string>& args) const {
    return RunTool(QUORVANE_TABLE_TOOL, args, place_.path(), Env());
  }
  // The descriptions of the records, in record order.
  std::vector<std::string> Descriptions() const {
    std::vector<std::string> found;
    const auto records = place_.Read(place_.Name("product.adt"));
    EXPECT_TRUE(records.has_value());
    if (records) {
      for (const auto& record : *records) found.push_back(TextOf(record[1]));
    }
    return found;
  }
  std::vector<std::string> History() const {
    const ToolResult listed = Table({"history", "product"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    return Lines(listed.out);
  }

  BackendPlace place_{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(, HistoryBackendsTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(HistoryBackendsTest, EachImportIsListedAndUndoneInTurn) {
  ASSERT_EQ(
      Import("Tools,Hammer,12,1.50,4.99,Acme,111\r\nTools,Saw,5,2.00,7.50,Acme,222\r\n").exitCode,
      0);
  EXPECT_EQ(Import("Tools,Axe,1,1,1,Acme,333\r\nTools,Bad,x,1,1,Acme,444\r\n").exitCode, 1);
  ASSERT_EQ(Import("Paint,Red,7,3.00,9.00,Bolt,555\r\n", {"--replace"}).exitCode, 0);
  ASSERT_EQ(Import("Paint,Blue,7,3.00,9.00,Bolt,666\r\n").exitCode, 0);

  const std::vector<std::string> entries = History();
  ASSERT_EQ(entries.size(), 4u) << ::testing::PrintToString(entries);
  EXPECT_NE(entries[0].find("append  products  list.csv"), std::string::npos) << entries[0];
  EXPECT_NE(entries[0].find("1 records stored (2 to 2)  completed"), std::string::npos)
      << entries[0];
  EXPECT_NE(entries[1].find("replace"), std::string::npos) << entries[1];
  EXPECT_NE(entries[2].find("1 records stored (3 to 3)  refused at line 2: "), std::string::npos)
      << entries[2];
  EXPECT_NE(entries[2].find("(the backup's)"), std::string::npos) << entries[2];
  EXPECT_NE(entries[3].find("2 records stored (1 to 2)  completed"), std::string::npos)
      << entries[3];
  if (place_.OnServer()) {
    EXPECT_NE(entries[0].find("  role "), std::string::npos) << entries[0];
  }

  const std::vector<std::vector<std::string>> after = {
      {"Red"}, {"Hammer", "Saw", "Axe"}, {"Hammer", "Saw"}, {}};
  for (const auto& expected : after) {
    const ToolResult undone = Table({"undo", "product"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_EQ(Descriptions(), expected) << undone.out;
  }
  const ToolResult nothing = Table({"undo", "product"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.err.find("is left to undo"), std::string::npos) << nothing.err;
  const ToolResult checked = Table({"check", place_.Name("product.adt")});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
}

// The times are kept in UTC and shown in the local time of the zone the tool runs in, with its
// offset; the same-file warning gives the local time's minutes, as it always did.
TEST_P(HistoryBackendsTest, TimesAreShownInTheLocalTimeWithItsOffset) {
  const std::string list = "Tools,Hammer,12,1.50,4.99,Acme,111\r\n";
  ASSERT_EQ(Import(list).exitCode, 0);
  const auto listedIn = [&](const std::string& zone) {
    std::vector<std::string> env = Env();
    env.push_back("TZ=" + zone);
    const ToolResult listed =
        RunTool(QUORVANE_TABLE_TOOL, {"history", "product"}, place_.path(), env);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    return listed.out;
  };
  const std::string utc = listedIn("UTC0");
  const std::string kolkata = listedIn("IST-5:30");
  const std::regex entry(
      R"(1  (\d{4}-\d\d-\d\d (\d\d):(\d\d):\d\d) ([-+]\d{4})  append  products  list\.csv .*  completed (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [-+]\d{4})\n)");
  std::smatch inUtc, inKolkata;
  ASSERT_TRUE(std::regex_match(utc, inUtc, entry)) << utc;
  ASSERT_TRUE(std::regex_match(kolkata, inKolkata, entry)) << kolkata;
  EXPECT_EQ(inUtc[4], "+0000");
  EXPECT_EQ(inKolkata[4], "+0530");
  const int minutesUtc = std::stoi(inUtc[2]) * 60 + std::stoi(inUtc[3]);
  const int minutesKolkata = std::stoi(inKolkata[2]) * 60 + std::stoi(inKolkata[3]);
  EXPECT_EQ((minutesKolkata - minutesUtc + 24 * 60) % (24 * 60), 5 * 60 + 30);
  EXPECT_EQ(std::string(inKolkata[5]).substr(20), "+0530");

  std::vector<std::string> env = Env();
  env.push_back("TZ=IST-5:30");
  WriteBytes(place_ / "list.csv", list);
  const ToolResult warned = RunTool(
      QUORVANE_IMPORT_TOOL, {"products", "--columns", kColumns, "list.csv"}, place_.path(), env);
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find("the same file was imported into " +
                            place_.Label(place_.Name("product.adt")) + " on " +
                            std::string(inKolkata[1]).substr(0, 16) + ": 1 record\n"),
            std::string::npos)
      << warned.err;
}

TEST_P(HistoryBackendsTest, TheSameFileIsWarnedOfAndOnceRefusesIt) {
  const std::string list = "Tools,Hammer,12,1.50,4.99,Acme,111\r\n";
  ASSERT_EQ(Import(list).exitCode, 0);
  const ToolResult once = Import(list, {"--once"});
  EXPECT_EQ(once.exitCode, 1);
  EXPECT_NE(once.LastErrorLine().find("the same file was imported into " +
                                      place_.Label(place_.Name("product.adt")) + " on "),
            std::string::npos)
      << once.err;
  EXPECT_EQ(Descriptions().size(), 1u);
  const ToolResult again = Import(list);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.err.find("warning: the same file was imported into"), std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find(": 1 record"), std::string::npos) << again.err;
  EXPECT_EQ(Descriptions().size(), 2u);
}

TEST_P(HistoryBackendsTest, AKilledImportIsListedAsKilledWithWhatItStored) {
  std::string big;
  for (int i = 0; i < 600000; ++i) {
    big +=
        "Bulk,Item " + std::to_string(i) + ",1,1.00,2.00,V," + std::to_string(100000 + i) + "\r\n";
  }
  WriteBytes(place_ / "big.csv", big);
  RunningTool running(
      QUORVANE_IMPORT_TOOL, {"products", "--columns", kColumns, "big.csv"}, place_.path(), [this] {
        for (const std::string& setting : Env()) {
          const size_t eq = setting.find('=');
          ::setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
        }
      });
  // Until its first records are stored; the kill comes soon after.
  for (int i = 0; i < 500 && place_.Count(place_.Name("product.adt")) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(running.Kill()) << "the import ended before the kill";
  place_.Settle();
  const size_t stored = Descriptions().size();
  ASSERT_GT(stored, 0u);
  const std::vector<std::string> entries = History();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find(GroupedNumber(static_cast<int64_t>(stored)) + " records stored (1 to " +
                            std::to_string(stored) + ")  killed"),
            std::string::npos)
      << entries[0] << " with " << stored << " stored";
  const ToolResult undone = Table({"undo", "product"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(Descriptions().size(), 0u);
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// Update by key and its undo: a changed record keeps its number and gets its old values back, a
// new one goes (HistoryTest has the undo refused for a record changed since, on the files).
TEST_P(HistoryBackendsTest, AnUpdateByKeyIsUndone) {
  ASSERT_EQ(
      Import("Tools,Hammer,12,1.50,4.99,Acme,111\r\nTools,Saw,5,2.00,7.50,Acme,222\r\n").exitCode,
      0);
  const ToolResult updated =
      Import("Tools,Mallet,12,,5.49,Acme,111\r\nPaint,Red,7,3.00,9.00,Bolt,333\r\n",
             {"--update-by", "BARCODE"});
  ASSERT_EQ(updated.exitCode, 0) << updated.err;
  EXPECT_EQ(updated.out, "1 new records, 1 updated, 0 unchanged in " +
                             place_.Label(place_.Name("product.adt")) + "\n");
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Mallet", "Saw", "Red"}));
  const std::vector<std::string> entries = History();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(entries[0].find("update  products"), std::string::npos) << entries[0];
  EXPECT_NE(entries[0].find("1 records stored (3 to 3), 1 updated  completed"), std::string::npos)
      << entries[0];

  const ToolResult undone = Table({"undo", "product"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_NE(undone.out.find("put back the old values of 1 records and removed 1 new records"),
            std::string::npos)
      << undone.out;
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Hammer", "Saw"}));
  const auto records = place_.Read(place_.Name("product.adt"));
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(std::get<double>((*records)[0][5]), 4.99);

  const ToolResult history = Table({"history", "product"});
  EXPECT_NE(Lines(history.out)[0].find("  undone"), std::string::npos) << history.out;
  const ToolResult checked = Table({"check", place_.Name("product.adt")});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
}

// A kill at each step of an undo leaves the table as it was before the undo or as it is after,
// never between; the table passes its check, its index serves the keys left, and the next undo
// goes on from there. Inside the undo's one transaction (everything changed, nothing committed)
// and just after its commit on both backends (on the server the kill ends the undo's session,
// and the server rolls its transaction back); on the table files also where the index is
// marked to be ordered anew before the records change (an update's undo) and where the keys of
// an append's records are taken out of the order after the commit.
TEST_P(HistoryBackendsTest, AnUndoKilledAtEachStepLeavesTheTableBeforeOrAfter) {
  struct Case {
    const char* step;
    bool update;     // the import undone: an update by key, or an append
    bool after;      // the kill comes after the commit
    bool filesOnly;  // a step of the table files' undo
  };
  const Case cases[] = {
      {"undo-index-marked", true, false, true},     {"undo-index-marked", false, false, true},
      {"undo-records-changed", true, false, false}, {"undo-records-changed", false, false, false},
      {"undo-committed", true, true, false},        {"undo-committed", false, true, false},
      {"undo-keys-removed", false, true, true},
  };
  const std::vector<std::string> first = {"Hammer", "Saw"};
  for (const Case& c : cases) {
    if (c.filesOnly && place_.OnServer()) continue;
    SCOPED_TRACE(std::string(c.step) + (c.update ? " (update)" : " (append)"));
    place_.Drop("product.adt");
    ASSERT_NO_FATAL_FAILURE(place_.CreateFromFile(
        "product.adt", std::string(QUORVANE_SOURCE_DIR) + "/data/product.schema"));
    ASSERT_EQ(
        Import("Tools,Hammer,12,1.50,4.99,Acme,111\r\nTools,Saw,5,2.00,7.50,Acme,222\r\n").exitCode,
        0);
    const ToolResult imported =
        c.update ? Import("Tools,Mallet,12,,5.49,Acme,111\r\nPaint,Red,7,3.00,9.00,Bolt,333\r\n",
                          {"--update-by", "BARCODE"})
                 : Import("Paint,Red,7,3.00,9.00,Bolt,333\r\nPaint,Blue,7,3.00,9.00,Bolt,444\r\n");
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const std::vector<std::string> importedRecords = Descriptions();

    std::vector<std::string> env = Env();
    env.push_back(std::string("QUORVANE_STEP_FAULT=") + c.step + ":kill");
    const ToolResult killed = RunTool(QUORVANE_TABLE_TOOL, {"undo", "product"}, place_.path(), env);
    EXPECT_EQ(killed.exitCode, -1) << "not killed: " << killed.out << killed.err;
    place_.Settle();
    EXPECT_EQ(Descriptions(), c.after ? first : importedRecords);
    const std::vector<std::string> entries = History();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("  undone") != std::string::npos, c.after) << entries[0];
    const ToolResult checked = Table({"check", place_.Name("product.adt")});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    // The keys left are found (through the index on the files).
    const ToolResult found =
        Import("Tools,Hammer,21,1.50,4.99,Acme,222\r\n", {"--update-by", "BARCODE", "--check"});
    EXPECT_NE(found.out.find("line 1: update record 2 (DESCRIPTION "), std::string::npos)
        << found.out;

    const ToolResult again = Table({"undo", "product"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Descriptions(), c.after ? std::vector<std::string>{} : first);
    const ToolResult sound = Table({"check", place_.Name("product.adt")});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
  }
}

// Undo refuses an append whose records another program changed since (on the server a role of
// its own, the superuser), and changes nothing; an update by key of ours and its undo are not
// another program's change.
TEST_P(HistoryBackendsTest, UndoRefusesARecordAnotherProgramChanged) {
  ASSERT_EQ(
      Import("Tools,Hammer,12,1.50,4.99,Acme,111\r\nTools,Saw,5,2.00,7.50,Acme,222\r\n").exitCode,
      0);
  ASSERT_EQ(Import("Tools,Mallet,12,,5.49,Acme,111\r\n", {"--update-by", "BARCODE"}).exitCode, 0);
  ASSERT_EQ(Table({"undo", "product"}).exitCode, 0);
  const std::string change = "UPDATE product SET \"DESCRIPTION\" = 'Jigsaw' WHERE \"_recno\" = 2";
  if (place_.OnServer()) {
    place_.Sql(change);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((place_ / "product.adt").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE records SET DESCRIPTION = 'Jigsaw' WHERE _recno = 2",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::vector<std::string> history = History();
  const ToolResult undone = Table({"undo", "product"});
  EXPECT_EQ(undone.exitCode, 1);
  EXPECT_NE(undone.err.find("cannot undo import 1: record 2 of "), std::string::npos) << undone.err;
  EXPECT_NE(undone.err.find(" was changed since; nothing was undone"), std::string::npos)
      << undone.err;
  EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Hammer", "Jigsaw"}));
  EXPECT_EQ(History(), history);
  const ToolResult checked = Table({"check", place_.Name("product.adt")});
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
}

}  // namespace
}  // namespace quorvane::testing
