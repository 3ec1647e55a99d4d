/*
 * Runs one import from start to report, and offers three smaller calls that read a table's
 * history, undo its last import and count its records. RunImport first tests the file for a
 * wholesale misreading, then opens the rejects file, then hands ImportRun a context built from its
 * own connection, table, bar and state. While that runs, ThreadProgress publishes counts through
 * the shared atomics and turns the cancel flag into an exception. RunImport reads the state
 * afterwards, on success and on failure alike, and ends by counting the table. The smaller calls
 * open a connection each and give failures back through *why.
 */
#include "assistant/ImportJob.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/TableFileSet.h"
#include "import/preflight/CheckWarning.h"
#include "import/reading/VisibleText.h"
#include "import/run/ErrorText.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportGuard.h"
#include "import/run/ImportHistory.h"
#include "import/run/ImportRun.h"
#include "import/run/LineRejects.h"
#include "platform/Exceptions.h"
#include "platform/RegionalSettings.h"
#include "tools/FailureReport.h"

namespace quorvane {

namespace {

// Raised by the progress after the record in hand was posted, when Cancel was pressed.
class ImportCancelled : public std::runtime_error {
 public:
  // Derives from std::runtime_error so that the handler in RunImport which takes failures takes it
  // too, and tells it apart by its type.
  ImportCancelled() : std::runtime_error("Stopped at the user's request") {}
};

// The progress bar the import steps, kept in atomics for the window's thread; the step after
// each posted record is where a Cancel ends the run.
class ThreadProgress : public ProgressBar {
 public:
  explicit ThreadProgress(ImportProgress& shared) : shared_(shared) {}
  int Max() const override { return max_; }
  // The maximum contains the bar's 100 starting steps, so SetMax(1100) publishes 1000 lines. Max()
  // still gives back the full 1100.
  void SetMax(int max) override {
    max_ = max;
    shared_.lines.store(max_ - kStartMax, std::memory_order_relaxed);
  }
  void StepIt() override {
    // Counted before the cancel test, so the record just posted is in the figure even when this
    // step ends the run. Relaxed order is enough, since no other data is handed over through these
    // atomics.
    shared_.stored.fetch_add(1, std::memory_order_relaxed);
    if (shared_.cancel.load(std::memory_order_relaxed)) throw ImportCancelled();
  }
  // Progress is told by the two counters, so a position has nothing to set.
  void SetPosition(int) override {}

 private:
  static constexpr int kStartMax = 100;  // the window's bar starts at 100, as the import expects
  ImportProgress& shared_;
  int max_ = kStartMax;
};

}  // namespace

// On failure *why is set and the lines gathered so far are returned. On success *why is left
// untouched, so a caller that tests it must pass it in empty.
std::vector<std::string> TableHistory(const std::string& database, const std::string& baseName,
                                      std::string* why) {
  std::vector<std::string> lines;
  try {
    TAdsConnection connection;
    connection.SetDatabase(database);
    for (const engine::ImportEntry& entry : ImportHistoryOf(connection, baseName, "AdsTable1")) {
      std::string line = HistoryLine(entry);
      // Each entry becomes one item of the list, so its closing newline comes off before
      // VisibleText is applied.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(VisibleText(line));
    }
    if (lines.empty()) {
      lines.push_back("no import is recorded in " + VisibleText(connection.Source().TableLabel(
                                                        TableFileSet::For(baseName).table)));
    }
  } catch (const std::exception& error) {
    *why = VisibleText(ErrorText(MessageOf(error)));
  }
  return lines;
}

// On failure the result is empty and *why holds the text.
std::string UndoLastImportText(const std::string& database, const std::string& baseName,
                               std::string* why) {
  try {
    TAdsConnection connection;
    connection.SetDatabase(database);
    return VisibleLines(UndoLastImport(connection, baseName));
  } catch (const std::exception& error) {
    *why = VisibleText(ErrorText(MessageOf(error)));
    return std::string();
  }
}

int64_t TableRecords(const std::string& database, const std::string& baseName, std::string* why) {
  try {
    TAdsConnection connection;
    connection.SetDatabase(database);
    connection.Connect();
    std::unique_ptr<engine::Table> table;
    engine::Status status = connection.Source().Open(TableFileSet::For(baseName).table, &table);
    // The count is asked for only when the open succeeded, and status then holds the outcome of
    // whichever step came last. The table is closed before status is judged, so a failed count
    // does not leave it open.
    int64_t count = -1;
    if (status.ok()) status = table->RecordCount(&count);
    if (table) table->Close();
    if (!status.ok()) {
      *why = VisibleText(status.text());
      return -1;
    }
    return count;
  } catch (const std::exception& error) {
    *why = VisibleText(ErrorText(MessageOf(error)));
    return -1;
  }
}

// The order of the steps matters: both early returns lie before ImportRun, which is why their
// reports can say that no record was stored. Each of them still counts the table, so the outcome
// tells what it holds even when nothing was imported.
ImportOutcome RunImport(const ImportRequest& request, ImportProgress& progress) {
  ImportOutcome outcome;
  const ImportProfile& profile = request.mapping.profile();
  const std::string baseName(profile.tableBaseName);
  const bool tab = request.reading.delimiter == '\t';
  TAdsConnection connection;
  connection.SetDatabase(request.database);
  // Taken before anything can end the import, so that refused and failed outcomes carry the label
  // too.
  outcome.table = connection.Source().TableLabel(TableFileSet::For(baseName).table);
  // A file that every line of would go in wrong is refused before anything is written. A source
  // that cannot be read is left to the import, which reports it with what stayed of the table.
  std::optional<std::string> misreading;
  try {
    misreading = WholesaleMisreading(profile, request.reading,
                                     MappingColumns(profile, request.mapping), request.file);
  } catch (const Exception&) {
    misreading.reset();
  }
  if (misreading) {
    outcome.refusedBeforehand = true;
    outcome.report = "No record was stored by this import.\n" + *misreading + "\n";
    std::string why;
    outcome.tableRecords = TableRecords(request.database, baseName, &why);
    return outcome;
  }
  // Stays null when no rejects file was asked for; ImportRun gets that null and keptText then adds
  // nothing to the report.
  std::unique_ptr<LineRejects> rejects;
  if (!request.rejects.empty()) {
    try {
      rejects = std::make_unique<LineRejects>(request.rejects);
    } catch (const std::exception& error) {
      outcome.report =
          "No record was stored by this import.\n" + FailureText(error, "", tab, request.file);
      std::string why;
      outcome.tableRecords = TableRecords(request.database, baseName, &why);
      return outcome;
    }
  }
  // Declared after connection, which it points to, so it is destroyed first.
  TAdsTable table;
  table.SetAdsConnection(&connection);
  ThreadProgress bar(progress);
  // Lives outside the try block because the handler needs what ImportRun had noted in it by the
  // time of the failure.
  ImportState state;
  std::string selected = request.file;
  ImportContext context{
      connection,      table, bar, selected, request.mapping, state, SystemRegionalSettings(),
      &request.choices};
  // What was kept of the refused lines, also when the import failed after some.
  auto keptText = [&]() -> std::string {
    if (!rejects) return "";
    try {
      // Finish comes before the count and the paths are reported. Its failure becomes a line of
      // the report instead of an exception, because this also runs inside the handler below, where
      // a throw would lose the report of the first error. outcome.rejected then stays 0.
      rejects->Finish();
    } catch (const std::exception& keepError) {
      return "keeping the rejected lines: " + VisibleText(ErrorText(MessageOf(keepError))) + "\n";
    }
    outcome.rejected = rejects->count();
    if (rejects->count() == 0) return "No line was rejected.\n";
    return Counted(rejects->count(), "line", "lines") + " rejected, kept in " +
           VisibleText(rejects->path()) + " (why: " + VisibleText(rejects->whyPath()) + ")\n";
  };
  try {
    ImportRun(profile, request.reading, request.append, context, rejects.get());
    // Reached only when ImportRun returned normally; a cancel or an error leaves completed false.
    outcome.completed = true;
    outcome.stored = state.postedRecords;
    outcome.updated = state.updatedRecords;
    outcome.unchanged = state.unchangedRecords;
    std::string report = ResetNotesText(state);
    if (!state.sameFileNote.empty()) report += "warning: " + VisibleText(state.sameFileNote) + "\n";
    // With an update key the report tells three counts, such as "3 new records, 2 updated, 5
    // unchanged in customer.adt"; without one, only the records stored.
    if (!request.choices.updateBy.empty()) {
      report += std::to_string(outcome.stored) + " new records, " +
                std::to_string(outcome.updated) + " updated, " + std::to_string(outcome.unchanged) +
                " unchanged in " + outcome.table + "\n";
    } else {
      report += std::to_string(outcome.stored) + " records imported into " + outcome.table + "\n";
    }
    outcome.report = report + keptText();
  } catch (const std::exception& error) {
    // A cancel arrives here as an exception like an error does. Its type decides the flag and,
    // further down, whether the report ends with the stop notice or with the failure's text.
    outcome.cancelled = dynamic_cast<const ImportCancelled*>(&error) != nullptr;
    // Taken from the run's own state, not from the progress counter that the window reads.
    outcome.stored = state.postedRecords;
    std::string report = keptText() + ResetNotesText(state);
    // The run left its table open; it is closed here, and what the close reports is told.
    try {
      // Done before WhatStayedText looks at the table through the same connection. A failing close
      // adds a line and does not replace the error that ended the run.
      table.SetActive(false);
    } catch (const std::exception& closeError) {
      report += "closing the table: " + VisibleText(ErrorText(MessageOf(closeError))) + "\n";
    }
    // The name is still empty when the run failed before setting it; it is filled in before the
    // state goes into the texts below.
    if (state.TableBaseName.empty()) state.TableBaseName = baseName;
    report += StoppedAtText(state, request.file);
    report += WhatStayedText(state, baseName, !request.append, connection);
    // A line of the file is quoted only when lineNumber is above 0; before the first line there is
    // none to show, so the text gets an empty one.
    report +=
        outcome.cancelled
            ? "Stopped at your request after the record in hand.\n"
            : FailureText(error, state.lineNumber > 0 ? std::string_view(state.CurrentLine) : "",
                          tab, request.file);
    outcome.report = report;
  }
  std::string why;
  // Counted last, over a fresh connection. The reason for a failed count is dropped here;
  // tableRecords is then -1.
  outcome.tableRecords = TableRecords(request.database, baseName, &why);
  return outcome;
}

}  // namespace quorvane
