// One import as the assistant runs it beside its window: ImportRun (the import of the window and
// of `quorvane-import`) on the assistant's mapping, on a connection and table of its own, with a
// progress that the window's thread reads and a Cancel that ends the run after the record in
// hand (every record posted before it stays, committed). What it did is told as the tools tell
// it: "N records imported into customer.adt", or, after a failure or a cancel, where it stopped,
// what stayed (WhatStayedText) and the error's text; and the records the table holds then.
// Plain code, run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "assistant/ColumnMapping.h"
#include "import/reading/SourceReading.h"
#include "import/run/ImportChoices.h"

namespace quorvane {

struct ImportRequest {
  ColumnMapping mapping;  // names the page
  SourceReading reading;
  bool append = true;
  std::string file;
  std::string database;  // "" for the table files of the working directory
  // Where refused lines are kept while the import goes on past them (LineRejects.h: FILE and
  // FILE.why); "" stops the import at the first.
  std::string rejects;
  // Update by key, and how the run was asked for, for the table's history (ImportChoices.h).
  ImportChoices choices;
};

// What the window reads while the run goes on, and its Cancel.
struct ImportProgress {
  std::atomic<int64_t> lines{0};   // lines counted (0 until the count is done)
  std::atomic<int64_t> stored{0};  // records posted so far
  std::atomic<bool> cancel{false};
};

struct ImportOutcome {
  bool completed = false;
  bool cancelled = false;
  bool refusedBeforehand = false;  // stopped before anything was written (ImportGuard.h)
  int64_t stored = 0;              // records this run posted (they stay, also after a failure)
  int64_t rejected = 0;            // lines kept in the rejects file
  int64_t updated = 0;             // update by key: records updated and left unchanged
  int64_t unchanged = 0;
  std::string table;          // the table's label: "customer.adt", or the server's table
  int64_t tableRecords = -1;  // what the table holds afterwards; -1 when it cannot be counted
  std::string report;         // "N records imported into T", or the failure's report
};

ImportOutcome RunImport(const ImportRequest& request, ImportProgress& progress);

// The history of the table of baseName, newest first, one line each as `quorvane-table history`
// writes them (or the line that none is recorded); *why when it cannot be read.
std::vector<std::string> TableHistory(const std::string& database, const std::string& baseName,
                                      std::string* why);
// Undoes the table's last import not undone (ImportHistory.h); what was done, or *why not.
std::string UndoLastImportText(const std::string& database, const std::string& baseName,
                               std::string* why);

// The records the table of baseName holds now (-1 with *why when it cannot be told).
int64_t TableRecords(const std::string& database, const std::string& baseName, std::string* why);

}  // namespace quorvane
