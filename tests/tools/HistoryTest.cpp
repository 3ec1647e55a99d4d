// The import history, undo and update by key on the table files, through the tools as processes:
// quorvane-import --update-by (and its plan under --check), --once, quorvane-table history and
// undo (HistoryBackendsTest has what both backends do: the history of appends, a kill in the
// middle of one, undo across a replace, a kill at each step of an undo). Each case ends with
// the table passing its check.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "import/run/ImportHistory.h"
#include "support/FileBytes.h"
#include "support/ToolProcess.h"
#include "tools/CheckWorkplace.h"

namespace quorvane::testing {
namespace {

// The product list's columns: category, description, quantity, cost, price, vendor, barcode
// (the page's boxes are category, description, barcode, quantity, cost, price, vendor).
const std::string kColumns = "1,2,7,3,4,5,6";

// The product layout with the names the installed one gives its fields.
const std::string kProducts =
    "CATEGORY character 20\nDESCRIPTION character 40\nQUANTITY integer\n"
    "REORDER numeric 10 2\nCOST numeric 10 2\nPRICE numeric 10 2\nLASTSOLD date\n"
    "VENDOR character 30\nTAXABLE logical\nBARCODE character 20\nSOURCE character 10\n"
    "index BARCODE BARCODE\n";

const std::string kFirstList =
    "Tools,Hammer,12,1.50,4.99,Acme,111\r\n"
    "Tools,Saw,5,2.00,7.50,Acme,222\r\n"
    "Paint,Red,7,3.00,9.00,Bolt,333\r\n";

class HistoryTest : public ::testing::Test {
 protected:
  ToolResult Import(const std::string& list, std::vector<std::string> more = {}) const {
    place_->Write("list.csv", list);
    std::vector<std::string> args = {"products", "--columns", kColumns};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("list.csv");
    return place_->Import(args);
  }
  ToolResult Table(const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}) const {
    return RunTool(QUORVANE_TABLE_TOOL, args, place_->path(), env);
  }
  // The records as quorvane-table dump writes them, without the header line.
  std::vector<std::string> Records() const {
    const ToolResult dumped = Table({"dump", "product.adt"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
    std::vector<std::string> lines = Lines(dumped.out);
    if (!lines.empty()) lines.erase(lines.begin());
    for (std::string& line : lines) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return lines;
  }
  void ExpectSound() const {
    const ToolResult checked = Table({"check", "product.adt"});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
  }
  // Runs SQL of another program on the table file.
  void Sql(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((*place_ / "product.adt").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  std::unique_ptr<Workplace> place_ = std::make_unique<Workplace>(kCustomerSchema, kProducts);
};

// Update by key: which records change, which are added, and what they hold afterwards.
TEST_F(HistoryTest, UpdateByKeyCases) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string update;
    std::string out;
    std::vector<std::string> records;
    std::string sql = {};  // what another program changed in the table before the update
  };
  const std::vector<Case> cases = {
      {"a price and a quantity change, a new barcode is a new record, a line as stored is "
       "unchanged",
       {"--update-by", "BARCODE"},
       "Tools,Hammer,20,1.50,5.49,Acme,111\r\nGarden,Hose,3,4.00,12.00,Cnop,444\r\n"
       "Tools,Saw,5,2.00,7.50,Acme,222\r\n",
       "1 new records, 1 updated, 1 unchanged in product.adt\n",
       {"Tools,Hammer,20,5.00,1.50,5.49,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,7,0.00,3.00,9.00,,Bolt,true,333,IMPORT",
        "Garden,Hose,3,0.00,4.00,12.00,,Cnop,true,444,IMPORT"}},
      // Changes that come out of record order are written sorted, at the end: the same outcome.
      {"lines out of record order",
       {"--update-by", "BARCODE"},
       "Paint,Red,7,3.00,9.50,Bolt,333\r\nTools,Hammer,20,1.50,5.49,Acme,111\r\n"
       "Tools,Saw,5,2.00,7.50,Acme,222\r\nGarden,Hose,3,4.00,12.00,Cnop,444\r\n",
       "1 new records, 2 updated, 1 unchanged in product.adt\n",
       {"Tools,Hammer,20,5.00,1.50,5.49,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,7,0.00,3.00,9.50,,Bolt,true,333,IMPORT",
        "Garden,Hose,3,0.00,4.00,12.00,,Cnop,true,444,IMPORT"}},
      {"a blank cell keeps the stored value",
       {"--update-by", "barcode"},
       "Tools,,,,6.00,,111\r\n",
       "0 new records, 1 updated, 0 unchanged in product.adt\n",
       {"Tools,Hammer,12,5.00,1.50,6.00,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,7,0.00,3.00,9.00,,Bolt,true,333,IMPORT"}},
      {"--blank clear empties the field",
       {"--update-by", "BARCODE", "--blank", "clear"},
       "Tools,,,,6.00,,111\r\n",
       "0 new records, 1 updated, 0 unchanged in product.adt\n",
       {"Tools,,,5.00,,6.00,2026-12-24,,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,7,0.00,3.00,9.00,,Bolt,true,333,IMPORT"}},
      {"a key field without an index tag",
       {"--update-by", "DESCRIPTION"},
       "Paint,Red,70,3.00,9.50,Bolt,999\r\n",
       "0 new records, 1 updated, 0 unchanged in product.adt\n",
       {"Tools,Hammer,12,5.00,1.50,4.99,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,70,0.00,3.00,9.50,,Bolt,true,999,IMPORT"}},
      // A spreadsheet's export read as the append reads it: quoted cells, a header row.
      {"a quoted CSV with a header row",
       {"--update-by", "BARCODE", "--csv", "--header"},
       "Category,Description,Quantity,Cost,Price,Vendor,Barcode\r\n"
       "\"Tools\",\"Claw hammer\",20,1.50,\"5.49\",\"Acme\",\"111\"\r\n"
       "\"Paint\",\"Red\",7,3.00,\"9.25\",\"Bolt\",\"333\"\n",
       "0 new records, 2 updated, 0 unchanged in product.adt\n",
       {"Tools,Claw hammer,20,5.00,1.50,5.49,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,7,0.00,3.00,9.25,,Bolt,true,333,IMPORT"}},
      {"encoding latin1",
       {"--update-by", "BARCODE", "--encoding", "latin1"},
       "Tools,H\xE4mmer,12,1.50,4.99,Acme,111\r\nPaint,R\xF6t,7,3.00,9.00,Bolt,\xA7"
       "333\r\n",
       "1 new records, 1 updated, 0 unchanged in product.adt\n",
       {"Tools,H\xE4mmer,12,5.00,1.50,4.99,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Red,7,0.00,3.00,9.00,,Bolt,true,333,IMPORT",
        "Paint,R\xF6t,7,0.00,3.00,9.00,,Bolt,true,\xA7"
        "333,IMPORT"}},
      // The key converted before it is matched: UTF-8 "\xC3\xA9" is the table's "\xE9".
      {"encoding utf-8, the key converted too",
       {"--update-by", "DESCRIPTION", "--encoding", "utf-8"},
       "Paint,Caf\xC3\xA9,8,3.00,9.75,Bolt,333\r\n",
       "0 new records, 1 updated, 0 unchanged in product.adt\n",
       {"Tools,Hammer,12,5.00,1.50,4.99,2026-12-24,Acme,false,111,OLD",
        "Tools,Saw,5,0.00,2.00,7.50,,Acme,true,222,IMPORT",
        "Paint,Caf\xE9,8,0.00,3.00,9.75,,Bolt,true,333,IMPORT"},
       "UPDATE records SET DESCRIPTION = CAST(X'436166E9' AS TEXT) WHERE _recno = 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place_ = std::make_unique<Workplace>(kCustomerSchema, kProducts);
    ASSERT_EQ(Import(kFirstList).exitCode, 0);
    // What the point of sale keeps in the first record: a reorder level, the last sale, the
    // source; no update may reset them.
    Sql("UPDATE records SET REORDER = 5, LASTSOLD = '2026-12-24', TAXABLE = 0, SOURCE = 'OLD' "
        "WHERE _recno = 1");
    if (!c.sql.empty()) Sql(c.sql);
    const ToolResult updated = Import(c.update, c.options);
    EXPECT_EQ(updated.exitCode, 0) << updated.err;
    EXPECT_EQ(updated.out, c.out);
    EXPECT_EQ(Records(), c.records);
    ExpectSound();
  }
}

// Refused before anything is written, each named.
TEST_F(HistoryTest, UpdateRefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::string update;
    std::string message;                    // what the last line of stderr holds
    std::vector<std::string> options = {};  // beside --update-by BARCODE
  };
  const std::vector<Case> cases = {
      {"a key on two lines",
       "Tools,A,1,1,1,X,555\r\nTools,B,1,1,1,X,777\r\nTools,C,1,1,1,X,555\r\n",
       "line 3: BARCODE 555 stands on lines 1 and 3"},
      {"a key of two records", "Tools,A,1,1,1,X,888\r\n",
       "line 1: BARCODE 888 matches records 4 and 5"},
      {"an empty key", "Tools,A,1,1,1,X,111\r\nTools,B,1,1,1,X,\r\n",
       "line 2: its key BARCODE is empty"},
      {"a text the field refuses", "Tools,A,1,1,1,X,111\r\nTools,B,many,1,1,X,222\r\n",
       "'many' is not a valid integer value for field 'QUANTITY'"},
      // Lines named as the file numbers them, the header row being line 1.
      {"a key on two lines of a spreadsheet export",
       "Category,Description,Quantity,Cost,Price,Vendor,Barcode\r\n"
       "Tools,\"A\",1,1,1,X,555\r\nTools,\"B\",1,1,1,X,777\r\nTools,C,1,1,1,X,\"555\"\r\n",
       "line 4: BARCODE 555 stands on lines 2 and 4",
       {"--csv", "--header"}},
      // A byte Latin-1 gives a control character the tables' character set has no place for.
      {"a text its encoding refuses",
       "Tools,A,1,1,1,X,111\r\nTools,B\x85,1,1,1,X,222\r\n",
       "which has no place in Windows-1252",
       {"--encoding", "latin1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place_ = std::make_unique<Workplace>(kCustomerSchema, kProducts);
    ASSERT_EQ(Import(kFirstList + "Junk,One,1,1,1,Z,888\r\nJunk,Two,1,1,1,Z,888\r\n").exitCode, 0);
    const std::string before = ReadBytes(*place_ / "product.adt");
    std::vector<std::string> options = {"--update-by", "BARCODE"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ToolResult updated = Import(c.update, options);
    EXPECT_EQ(updated.exitCode, 1);
    EXPECT_NE(updated.LastErrorLine().find(c.message), std::string::npos) << updated.err;
    EXPECT_EQ(ReadBytes(*place_ / "product.adt"), before) << "the table was written";
  }
  const ToolResult unknown = Import("Tools,A,1,1,1,X,111\r\n", {"--update-by", "COLOUR"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("the table has no field of that name"), std::string::npos);
  const ToolResult unfed = Import("Tools,A,1,1,1,X,111\r\n", {"--update-by", "LASTSOLD"});
  EXPECT_EQ(unfed.exitCode, 1);
  EXPECT_NE(unfed.err.find("no box of the page feeds it"), std::string::npos);
}

TEST_F(HistoryTest, ThePlanSaysPerLineWhatTheUpdateWouldDo) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);
  std::string update =
      "Tools,Hammer,20,1.50,5.49,Acme,111\r\nTools,Saw,5,2.00,7.50,Acme,222\r\n"
      "Paint,Red,7,3.00,9.00,Bolt,\r\n";
  for (int i = 0; i < 40; ++i) update += "New,Item,1,1,1,V," + std::to_string(1000 + i) + "\r\n";
  place_->Write("list.csv", update);
  const std::string before = ReadBytes(*place_ / "product.adt");
  const ToolResult plan =
      place_->Check({"products", "--columns", kColumns, "--update-by", "BARCODE", "list.csv"});
  EXPECT_EQ(plan.exitCode, 1) << plan.err;
  const std::vector<std::string> lines = Lines(plan.out);
  ASSERT_EQ(lines.size(), 3u + 36u + 2u) << plan.out;
  EXPECT_EQ(lines[0], "line 1: update record 1 (QUANTITY 12 -> 20, PRICE 4.99 -> 5.49)");
  EXPECT_EQ(lines[1], "line 2: unchanged");
  EXPECT_EQ(lines[2], "line 3: refused: its key BARCODE is empty");
  EXPECT_EQ(lines[3], "line 4: new record");
  EXPECT_EQ(lines[38], "line 39: new record");
  EXPECT_EQ(lines[39], "... and 4 more lines new");
  EXPECT_EQ(lines[40], "43 lines: 40 new, 1 updated, 1 unchanged, 1 would be refused");
  EXPECT_EQ(ReadBytes(*place_ / "product.adt"), before);
}

// Undo after each kind of import, and again, as far as the history reaches.
TEST_F(HistoryTest, UndoTakesBackEachImportInTurn) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);  // 1: append
  const std::vector<std::string> first = Records();
  EXPECT_EQ(Import("Tools,Axe,1,1,1,Acme,666\r\nTools,Bad,x,1,1,Acme,667\r\n").exitCode, 1);
  const ToolResult updated = Import("Tools,Hammer,20,1.50,5.49,Acme,111\r\nNew,Pot,2,1,1,V,777\r\n",
                                    {"--update-by", "BARCODE"});  // 3: update
  ASSERT_EQ(updated.exitCode, 0) << updated.err;
  ASSERT_EQ(Import(kFirstList, {"--replace"}).exitCode, 0);                     // 4: replace
  const ToolResult appended = Import("Garden,Hose,3,4.00,12.00,Cnop,444\r\n");  // 5: append
  ASSERT_EQ(appended.exitCode, 0);

  const ToolResult history = Table({"history", "product"});
  ASSERT_EQ(history.exitCode, 0) << history.err;
  const std::vector<std::string> entries = Lines(history.out);
  ASSERT_EQ(entries.size(), 5u) << history.out;
  EXPECT_NE(entries[0].find("append  products  list.csv"), std::string::npos) << entries[0];
  EXPECT_NE(entries[1].find("replace"), std::string::npos) << entries[1];
  EXPECT_NE(entries[2].find("(the backup's)"), std::string::npos) << entries[2];
  EXPECT_NE(entries[2].find("1 records stored (5 to 5), 1 updated  completed"), std::string::npos)
      << entries[2];
  EXPECT_NE(entries[3].find("1 records stored (4 to 4)  refused at line 2: 'x' is not a valid"),
            std::string::npos)
      << entries[3];
  EXPECT_NE(entries[4].find("3 records stored (1 to 3)  completed"), std::string::npos)
      << entries[4];

  struct Step {
    const char* says;
    size_t records;
  };
  const std::vector<Step> steps = {
      {"removed 1 records (4 to 4)", 3},  // the last append
      {"undid the last replace", 5},      // the table before the replace is back
      {"put back the old values of 1 records and removed 1 new records (5 to 5)", 4},
      {"removed 1 records (4 to 4)", 3},  // the failed append
      {"removed 3 records (1 to 3)", 0},  // the first append
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.says);
    const ToolResult undone = Table({"undo", "product"});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_NE(undone.out.find(step.says), std::string::npos) << undone.out;
    EXPECT_EQ(Records().size(), step.records);
    ExpectSound();
    if (step.records == 4) {
      std::vector<std::string> expected = first;
      expected.push_back("Tools,Axe,1,0.00,1.00,1.00,,Acme,true,666,IMPORT");
      EXPECT_EQ(Records(), expected);
    }
  }
  const ToolResult nothing = Table({"undo", "product"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.err.find("is left to undo"), std::string::npos) << nothing.err;
}

// The undo of an append takes the keys of its records out of the index's order and keeps those of
// the records around them: the table's own, and one another program appended between the two
// imports; the records appended next are found too.
TEST_F(HistoryTest, UndoOfAnAppendKeepsTheIndexOfTheRecordsAroundIt) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);
  Sql("INSERT INTO records (CATEGORY, DESCRIPTION, BARCODE) VALUES ('Other', 'Rake', '999')");
  ASSERT_EQ(
      Import("Paint,Blue,7,3.00,9.00,Bolt,444\r\nPaint,Green,7,3.00,9.00,Bolt,555\r\n").exitCode,
      0);
  const ToolResult undone = Table({"undo", "product"});
  ASSERT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_NE(undone.out.find("removed 2 records (5 to 6)"), std::string::npos) << undone.out;
  EXPECT_EQ(Records().size(), 4u);
  ExpectSound();
  ASSERT_EQ(Import("Paint,White,7,3.00,9.00,Bolt,666\r\n").exitCode, 0);
  ExpectSound();
  const ToolResult plan = Import(
      "Tools,Hammer,1,1.50,4.99,Acme,111\r\nOther,Rake,1,1,1,V,999\r\nPaint,Blue,1,1,1,V,444\r\n"
      "Paint,White,1,3.00,9.00,Bolt,666\r\n",
      {"--update-by", "BARCODE", "--check"});
  EXPECT_NE(plan.out.find("line 1: update record 1 ("), std::string::npos) << plan.out;
  EXPECT_NE(plan.out.find("line 2: update record 4 ("), std::string::npos) << plan.out;
  EXPECT_NE(plan.out.find("line 3: new record"), std::string::npos) << plan.out;
  EXPECT_NE(plan.out.find("line 4: update record 5 ("), std::string::npos) << plan.out;
}

// Undo refuses, changing nothing, an import whose records another program changed since: a
// record an update changed (its values are not those the update left) and a record an append
// stored (the history's trigger noted the change), also an older import's once the later ones
// are undone. The changes of our own imports and undos are not another program's.
TEST_F(HistoryTest, UndoRefusesARecordChangedSince) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> imports;  // the options of each import of kFirstList
    const char* sql;                                // another program's change
    int undosBefore;                                // undos that go through first
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"a record the update changed",
       {{}, {"--update-by", "BARCODE"}},
       "UPDATE records SET PRICE = 1.25 WHERE _recno = 1",
       0,
       "cannot undo import 2: record 1 of ./product.adt was changed since; nothing was undone"},
      {"a record the append stored",
       {{}},
       "UPDATE records SET PRICE = 1.25 WHERE _recno = 2",
       0,
       "cannot undo import 1: record 2 of ./product.adt was changed since; nothing was undone"},
      {"a record an earlier append stored",
       {{}, {}},
       "UPDATE records SET VENDOR = 'Other' WHERE _recno = 3",
       1,
       "cannot undo import 1: record 3 of ./product.adt was changed since; nothing was undone"},
      {"a record renumbered",
       {{}},
       "UPDATE records SET _recno = 10 WHERE _recno = 3",
       0,
       "cannot undo import 1: record 3 of ./product.adt was changed since; nothing was undone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    place_ = std::make_unique<Workplace>(kCustomerSchema, kProducts);
    for (const auto& options : c.imports) {
      const std::string list =
          options.empty() ? kFirstList : "Tools,Hammer,20,1.50,5.49,Acme,111\r\n";
      ASSERT_EQ(Import(list, options).exitCode, 0);
    }
    Sql(c.sql);
    for (int i = 0; i < c.undosBefore; ++i) ASSERT_EQ(Table({"undo", "product"}).exitCode, 0);
    const std::vector<std::string> before = Records();
    const std::string history = Table({"history", "product"}).out;
    const ToolResult undone = Table({"undo", "product"});
    EXPECT_EQ(undone.exitCode, 1);
    EXPECT_NE(undone.err.find(c.refusal), std::string::npos) << undone.err;
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(Table({"history", "product"}).out, history);
    ExpectSound();
  }
}

// A table whose history was made without the watch of other programs' changes (its trigger
// and tables) opens as before and gains it with its next import; a change made before is not
// known, one made after is.
TEST_F(HistoryTest, AHistoryWithoutTheWatchGainsIt) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);
  Sql("DROP TRIGGER history_touch; DROP TABLE history_touched; DROP TABLE history_writing");
  Sql("UPDATE records SET PRICE = 1.25 WHERE _recno = 1");
  ExpectSound();
  ASSERT_EQ(Import("Garden,Hose,3,4.00,12.00,Cnop,444\r\n").exitCode, 0);
  Sql("UPDATE records SET PRICE = 1.50 WHERE _recno = 4");
  const ToolResult refused = Table({"undo", "product"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("record 4 of ./product.adt was changed since"), std::string::npos)
      << refused.err;
  // Put back as the import stored it, the record is still one another program changed.
  Sql("UPDATE records SET PRICE = 12.00 WHERE _recno = 4");
  EXPECT_EQ(Table({"undo", "product"}).exitCode, 1);
  Sql("DELETE FROM history_touched");  // what a user who knows better may do
  EXPECT_EQ(Table({"undo", "product"}).exitCode, 0);
  const ToolResult first = Table({"undo", "product"});
  EXPECT_EQ(first.exitCode, 0) << first.err;  // its change was made before the watch
  EXPECT_EQ(Records(), std::vector<std::string>{});
  ExpectSound();
}

// An entry written before the history kept its times in UTC (a local time without its offset)
// is listed, warned of and undone with its time as it was written.
TEST_F(HistoryTest, AnOlderEntryKeepsItsTimeAsWritten) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);
  Sql("UPDATE history SET started = '2027-01-03 14:02:05', ended = '2027-01-03 14:02:06'");
  const ToolResult history = Table({"history", "product"});
  EXPECT_EQ(history.exitCode, 0) << history.err;
  EXPECT_EQ(history.out.rfind("1  2027-01-03 14:02:05  append  products  list.csv", 0), 0u)
      << history.out;
  EXPECT_NE(history.out.find("  completed 2027-01-03 14:02:06\n"), std::string::npos)
      << history.out;
  const ToolResult again = Import(kFirstList, {"--once"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("the same file was imported into product.adt on 2027-01-03 14:02: 3 "
                           "records"),
            std::string::npos)
      << again.err;
  const ToolResult undone = Table({"undo", "product"});
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_NE(undone.out.find("(append of list.csv, 2027-01-03 14:02:05): removed 3 records"),
            std::string::npos)
      << undone.out;
}

TEST_F(HistoryTest, TheSameFileIsWarnedOfAndOnceRefusesIt) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);
  place_->Write("list.csv", kFirstList);
  const ToolResult check = place_->Check({"products", "--columns", kColumns, "list.csv"});
  EXPECT_EQ(check.exitCode, 3);
  EXPECT_EQ(
      Lines(check.out)[0].rfind("warning: the same file was imported into product.adt on ", 0), 0u)
      << check.out;
  EXPECT_NE(check.out.find(": 3 records\n"), std::string::npos) << check.out;

  const std::string before = ReadBytes(*place_ / "product.adt");
  const ToolResult once = Import(kFirstList, {"--once"});
  EXPECT_EQ(once.exitCode, 1);
  EXPECT_NE(once.LastErrorLine().find("with --once it is not imported again, nothing was written"),
            std::string::npos)
      << once.err;
  EXPECT_EQ(ReadBytes(*place_ / "product.adt"), before);

  const ToolResult again = Import(kFirstList);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.err.find("warning: the same file was imported into product.adt"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(Records().size(), 6u);
  // Once undone, the file counts as not imported.
  ASSERT_EQ(Table({"undo", "product"}).exitCode, 0);
  ASSERT_EQ(Table({"undo", "product"}).exitCode, 0);
  const ToolResult fresh = Import(kFirstList, {"--once"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_EQ(fresh.err.find("warning"), std::string::npos) << fresh.err;
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// A replace is undone as restore does it; with its backup gone that is refused, changing nothing.
TEST_F(HistoryTest, UndoOfAReplaceWhoseBackupIsGoneIsRefused) {
  ASSERT_EQ(Import(kFirstList).exitCode, 0);
  ASSERT_EQ(Import("Paint,Red,7,3.00,9.00,Bolt,555\r\n", {"--replace"}).exitCode, 0);
  std::filesystem::remove(*place_ / "product.xdt");
  std::filesystem::remove(*place_ / "product.xdi");
  const std::string before = ReadBytes(*place_ / "product.adt");
  const ToolResult undone = Table({"undo", "product"});
  EXPECT_EQ(undone.exitCode, 1);
  EXPECT_NE(undone.err.find("nothing was restored"), std::string::npos) << undone.err;
  EXPECT_EQ(ReadBytes(*place_ / "product.adt"), before);
  EXPECT_EQ(Records(),
            std::vector<std::string>{"Paint,Red,7,0.00,3.00,9.00,,Bolt,true,555,IMPORT"});
  ExpectSound();
}

}  // namespace
}  // namespace quorvane::testing
