/*
 * Builds the error report of a failed import from the counters and flags the run left in
 * ImportState. WhatStayedText does most of the work: one sentence on the stored records, then
 * others on unstored records, records of unknown fate and the backup, as the state calls for them.
 * The functions only return text, so the caller decides the order in which it is written.
 */
#include "tools/FailureReport.h"

#include "engine/TableFileSet.h"
#include "import/reading/VisibleText.h"
#include "import/run/ErrorText.h"
#include "import/run/FailureHint.h"
#include "platform/Exceptions.h"

namespace quorvane {

std::string ResetNotesText(const ImportState& state) {
  std::string text;
  for (const std::string& note : state.resetNotes) text += note + "\n";
  return text;
}

std::string StoppedAtText(const ImportState& state, const std::string& file) {
  // Line numbers count from 1, so zero means that no line had been reached.
  if (state.lineNumber <= 0) return std::string();
  std::string where = "line " + std::to_string(state.lineNumber) + " of " + file;
  if (state.columnNumber != 0) where += ", column " + std::to_string(state.columnNumber);
  return VisibleText(where) + "\n";
}

std::string WhatStayedText(const ImportState& state, std::string_view baseName, bool replace,
                           const TAdsConnection& connection) {
  const engine::DataSource& source = connection.Source();
  const std::string base(baseName);
  const TableFileSet files = TableFileSet::For(base);
  const std::string table = source.TableLabel(files.table);
  const std::string backup = source.BackupLabel(base);
  const long long posted = static_cast<long long>(state.postedRecords);
  std::string text;
  // Tested first: after a failed close even the posted records are not certain, so the plain "are
  // stored" sentence must not be used.
  if (state.closeFailed) {
    const bool one = posted == 1;
    // One record reads "1 record from this import was written", and zero takes the plural.
    text += std::to_string(posted) + " record" + (one ? "" : "s") + " from this import " +
            (one ? "was" : "were") + " written, but closing " + table + " failed, so " +
            (one ? "it" : "they") + " may not be kept in it.\n";
  } else if (posted > 0 || state.tableReset) {
    // After a reset this branch also runs with nothing posted and says that 0 records are stored,
    // since the table itself has been replaced.
    const bool one = posted == 1;
    text += std::to_string(posted) + " record" + (one ? "" : "s") + " from this import " +
            (one ? "is" : "are") + " stored and stay" + (one ? "s" : "") + " in " + table + ".\n";
  } else if (state.unknownRecords > 0) {
    // With records of unknown fate, a flat "no record was stored" could be false.
    text += "No record from this import is known to be stored.\n";
  } else {
    text += "No record was stored by this import.\n";
  }
  if (state.unstoredRecords > 0) {
    // The lines of the records it stored come first; those after them were read, not stored.
    const long long first = posted + state.unknownRecords + 1;
    text += std::to_string(state.unstoredRecords) + " record" +
            (state.unstoredRecords == 1 ? "" : "s") + " read from line " + std::to_string(first) +
            " on " + (state.unstoredRecords == 1 ? "was" : "were") + " not stored.\n";
  }
  if (state.unknownRecords > 0) {
    text += "Whether the " + std::to_string(state.unknownRecords) + " records read from line " +
            std::to_string(posted + 1) +
            " on were stored is unknown (the connection was lost as they were committed); "
            "'quorvane-table info " +
            base + "' (on the same database) gives how many records the table holds.\n";
  }
  // Said only in replace mode; other runs without a reset end here with no word on a backup.
  if (replace && !state.tableReset) text += "No file of " + table + " was changed.\n";
  if (!state.tableReset) return text;
  // The flag decides whether the backup may be called the table from just before this run or only
  // the last whole one.
  text += std::string(state.keptTableAsBackup ? "The table as it was before this import is kept"
                                              : "The last whole table is kept") +
          " as " + backup + "; 'quorvane-table restore " + base + "' brings it back.\n";
  return text;
}

std::string FailureText(const std::exception& error, std::string_view line, bool tabChosen,
                        const std::string& file) {
  std::string text;
  // The hint is optional, and the error text follows it so that it always ends the report.
  if (const auto hint = FailureHint(error, line, tabChosen, file)) text += *hint + "\n";
  return text + VisibleText(ErrorText(MessageOf(error))) + "\n";
}

}  // namespace quorvane
