// The report of a failed quorvane-import made in the process: the reset's notes, where the import
// stopped, and what stayed of the run in each state a run can stop in, on the table files of a
// folder.
#include "tools/FailureReport.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

// Each note ends with a newline, the last one included, and the notes keep their order. Without
// notes the text is empty, not a blank line.
TEST(FailureReport, WritesTheResetsNotesOneLineEach) {
  ImportState state;
  EXPECT_EQ(ResetNotesText(state), "");
  state.resetNotes = {"removed .customer.adt.copy-1-2, left by a program that was stopped",
                      "removed the empty file customer.adi, which held nothing"};
  EXPECT_EQ(ResetNotesText(state),
            "removed .customer.adt.copy-1-2, left by a program that was stopped\n"
            "removed the empty file customer.adi, which held nothing\n");
}

TEST(FailureReport, SaysAtWhichLineAndColumnTheImportStopped) {
  const struct {
    int64_t line;
    // Column 0 leaves the column out and names the line alone.
    int column;
    // The escape byte in the last name must come out as the four visible characters \x1b, so that
    // a terminal showing the report does not act on it.
    std::string file;
    std::string text;
  } cases[] = {
      {0, 0, "in.csv", ""},
      {0, 3, "in.csv", ""},
      {1, 0, "in.csv", "line 1 of in.csv\n"},
      {12, 4, "in.csv", "line 12 of in.csv, column 4\n"},
      {7, 2, "lists/\x1b[2Jnew.csv", "line 7 of lists/\\x1b[2Jnew.csv, column 2\n"},
  };
  for (const auto& c : cases) {
    ImportState state;
    state.lineNumber = c.line;
    state.columnNumber = c.column;
    EXPECT_EQ(StoppedAtText(state, c.file), c.text) << c.line << " " << c.column;
  }
}

TEST(FailureReport, SaysWhatStayedOfTheRun) {
  const struct {
    const char* name;
    const char* base;
    // A replace that has not reached its reset adds the sentence that no file was changed; an
    // append never does.
    bool replace;
    // The count also picks the grammar: 1 gives "record ... is stored and stays", 42 gives
    // "records ... are stored and stay". A count of 0 reads "No record was stored" before a reset
    // but "0 records" after one.
    int64_t posted;
    bool reset;
    // Matters once the reset is done: true says the backup is the table as it was before this
    // import, false says it is the last whole table. Both name the same restore command.
    bool kept;
    std::string text;
    // The default lets the rows before the last two leave it out. When true it changes only the
    // first sentence, from stored to written but perhaps not kept; the backup sentence stays as it
    // is.
    bool closeFailed = false;
  } cases[] = {
      {"append, nothing stored", "customer", false, 0, false, false,
       "No record was stored by this import.\n"},
      {"append, one record stored", "customer", false, 1, false, false,
       "1 record from this import is stored and stays in customer.adt.\n"},
      {"append, records stored", "product", false, 42, false, false,
       "42 records from this import are stored and stay in product.adt.\n"},
      {"replace stopped before its reset", "customer", true, 0, false, false,
       "No record was stored by this import.\nNo file of customer.adt was changed.\n"},
      {"replace after the reset, the table kept as the backup", "customer", true, 0, true, true,
       "0 records from this import are stored and stay in customer.adt.\n"
       "The table as it was before this import is kept as customer.xdt and customer.xdi; "
       "'quorvane-table restore customer' brings it back.\n"},
      {"replace after the reset, an unfinished table discarded", "product", true, 3, true, false,
       "3 records from this import are stored and stay in product.adt.\n"
       "The last whole table is kept as product.xdt and product.xdi; "
       "'quorvane-table restore product' brings it back.\n"},
      {"append, the close failed", "customer", false, 40, false, false,
       "40 records from this import were written, but closing customer.adt failed, so they may "
       "not be kept in it.\n",
       true},
      {"replace, the close failed", "customer", true, 1, true, true,
       "1 record from this import was written, but closing customer.adt failed, so it may not be "
       "kept in it.\n"
       "The table as it was before this import is kept as customer.xdt and customer.xdi; "
       "'quorvane-table restore customer' brings it back.\n",
       true},
  };
  const TAdsConnection connection;
  for (const auto& c : cases) {
    // A fresh state for each case, so that no flag carries over from the one before.
    ImportState state;
    state.postedRecords = c.posted;
    state.tableReset = c.reset;
    state.keptTableAsBackup = c.kept;
    state.closeFailed = c.closeFailed;
    EXPECT_EQ(WhatStayedText(state, c.base, c.replace, connection), c.text) << c.name;
  }
}

// After a failure the records counted are those stored; those read and not stored, and those
// whose commit got no answer, are named with the line they start at.
TEST(FailureReport, NamesTheRecordsReadButNotStoredAndThoseOfUnknownFate) {
  const TAdsConnection connection;
  ImportState state;
  state.postedRecords = 771481;
  state.unstoredRecords = 9372;
  EXPECT_EQ(WhatStayedText(state, "customer", false, connection),
            "771481 records from this import are stored and stay in customer.adt.\n"
            "9372 records read from line 771482 on were not stored.\n");
  // The same state is used again, so all three counts are set anew.
  state.postedRecords = 0;
  state.unstoredRecords = 1;
  state.unknownRecords = 40;
  EXPECT_EQ(WhatStayedText(state, "customer", false, connection),
            "No record from this import is known to be stored.\n"
            "1 record read from line 41 on was not stored.\n"
            "Whether the 40 records read from line 1 on were stored is unknown (the connection was "
            "lost as they were committed); 'quorvane-table info customer' (on the same database) "
            "gives how many records the table holds.\n");
}

}  // namespace
}  // namespace quorvane
