#include "import/run/ImportRun.h"

#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/TableFileSet.h"
#include "import/reading/Delimiter.h"
#include "import/reading/SourceFile.h"
#include "import/reading/SourceLines.h"
#include "import/reading/SplitLine.h"
#include "import/run/FillRecord.h"
#include "import/run/LineRejects.h"
#include "import/run/ResetTableFiles.h"
#include "import/run/RunRecording.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

// Every byte of the file into hash (or, once stop turns true, those read by then).
void HashSourceFile(const std::string& path, ContentHash* hash, const std::atomic<bool>* stop) {
  const int fd = OpenSourceFile(path);
  std::vector<char> block(64 * 1024);
  try {
    while (stop == nullptr || !stop->load(std::memory_order_relaxed)) {
      const size_t got = ReadSourceBlock(fd, block.data(), block.size());
      if (got == 0) break;
      hash->Add(block.data(), got);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// Counting pass: reads the whole source file once; gives its number of lines (or, once stop
// turns true, what it counted by then). A run that failed part-way left the reader open; the
// program holds one source file at most.
// The hash of the source's bytes for the history (ContentHash.h) is taken in the same pass where
// the window's reading reads through the program's reader; another reading's reader reads by
// itself, so the file's bytes are hashed in a read of their own.
int64_t CountLines(SourceLines& lines, ImportContext& context, ContentHash* hash,
                   const std::atomic<bool>* stop = nullptr) {
  if (lines.IsOpen()) lines.Close();
  const bool plain = lines.reading().rules == LineRules::kPlain;
  if (!plain) HashSourceFile(context.selectedSourceFile, hash, stop);
  if (plain) context.state.Reader.HashInto(hash);
  lines.Open(context.selectedSourceFile);
  const int64_t counted = lines.CountLines(context.state.CurrentLine, stop);
  lines.Close();
  return counted;
}

// The name of the field that the entry feeding column (or at place) fills, "" when none is known.
std::string FieldNameFor(const ImportProfile& profile, const MappingColumns& columns,
                         const FillPlace& place, int column, TAdsTable& table) {
  int ordinal = place.mapping != nullptr    ? place.mapping->ordinal
                : place.constant != nullptr ? place.constant->ordinal
                                            : -1;
  if (const int entry = columns.EntryOfColumn(column); ordinal < 0 && entry >= 0) {
    ordinal = profile.mapping[static_cast<size_t>(entry)].ordinal;
  }
  if (ordinal < 0 || ordinal >= table.FieldCount()) return std::string();
  return table.Fields(ordinal).FieldName();
}

// Sets the flag when it goes out of scope.
class StopOnExit {
 public:
  explicit StopOnExit(std::atomic<bool>& flag) : flag_(flag) {}
  ~StopOnExit() { flag_.store(true, std::memory_order_relaxed); }
  StopOnExit(const StopOnExit&) = delete;
  StopOnExit& operator=(const StopOnExit&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// The progress maximum grows by one per line counted, from whatever it is now.
void RaiseProgressMax(ImportContext& context, int64_t lines) {
  for (int64_t line = 0; line < lines; ++line) context.progress.SetMax(context.progress.Max() + 1);
}

// The import pass, once the table is open and the lines are counted. Every failure is raised
// where it happens; the caller commits what was posted before passing the failure on.
void ReadAndAppend(const ImportProfile& profile, SourceLines& lines, ImportContext& context,
                   LineRejects* rejects) {
  ImportState& state = context.state;
  const std::string& path = context.selectedSourceFile;

  // Import pass: the file again from its first byte, one record per line, in file order.
  lines.Open(path);
  if (rejects != nullptr && !lines.headerLine().empty()) rejects->WriteHeader(lines.headerLine());
  context.table.GotoTop();
  // The boxes stay as they are while the run goes on, so they are read once for every line.
  const MappingColumns columns(profile, context.boxes);
  if (lines.encoder().Converts()) {
    lines.SetConvertedColumns(columns.UsedColumns(),
                              columns.ColumnFieldNames(profile, [&](int ordinal) {
                                return ordinal >= 0 && ordinal < context.table.FieldCount()
                                           ? context.table.Fields(ordinal).FieldName()
                                           : std::string();
                              }));
  }
  ConstantValues constants(profile);
  FieldList fields;
  while (!lines.AtEnd()) {
    state.columnNumber = 0;
    lines.ReadLine(state.CurrentLine, fields);
    state.lineNumber = lines.reader().FirstSourceLine();
    if (rejects == nullptr) {
      lines.Convert(fields, &state.columnNumber);
      context.table.Append();
      FillRecord(profile, columns, fields, context, &constants);
    } else {
      // A line refused by its texts is kept with why, its record dropped; the import goes on.
      int column = 0;
      FillPlace place;
      try {
        lines.Convert(fields, &column);
        context.table.Append();
        FillRecord(profile, columns, fields, context.settings, context.table, place, &constants);
      } catch (const Exception& refusal) {
        context.table.Cancel();
        if (column == 0) column = place.columnNumber;
        rejects->Add(state.CurrentLine, lines.reader().LineEnd(), state.lineNumber, column,
                     FieldNameFor(profile, columns, place, column, context.table),
                     refusal.Message());
        context.progress.StepIt();
        continue;
      }
    }
    state.columnNumber = 0;
    context.table.Post();
    ++state.postedRecords;
    fields.clear();
    context.progress.StepIt();
  }
  lines.Close();
  context.progress.SetPosition(0);
}

// Takes the posted records that the table has not stored, or does not know to have stored, out
// of the run's count of stored records.
void CountUnstored(ImportContext& context) {
  ImportState& state = context.state;
  context.table.NotStored(&state.unstoredRecords, &state.unknownRecords);
  state.postedRecords -= state.unstoredRecords + state.unknownRecords;
}

}  // namespace

void ImportRun(const ImportProfile& profile, bool commaChosen, bool appendChosen,
               ImportContext& context) {
  ImportRun(profile, SourceReading::Plain(commaChosen), appendChosen, context);
}

void ImportRun(const ImportProfile& profile, const SourceReading& reading, bool appendChosen,
               ImportContext& context, LineRejects* rejects) {
  if (context.selectedSourceFile.empty()) return;
  ImportState& state = context.state;
  state.lineNumber = 0;
  state.columnNumber = 0;
  state.postedRecords = 0;
  state.unstoredRecords = 0;
  state.unknownRecords = 0;
  state.closeFailed = false;
  state.tableReset = false;
  state.keptTableAsBackup = false;
  state.resetNotes.clear();
  state.Delimiter = reading.delimiter;
  // The window's reading goes through the program's one reader; another has a reader of its own.
  SourceLines lines(reading, &state.Reader);

  // In replace mode the source is read whole before any file of the table moves, so that a file
  // that cannot be read leaves every file as it was; the set's lock then stays held from the
  // reset until the fresh table is open.
  std::optional<int64_t> counted;
  std::shared_ptr<void> resetHold;
  // The history of the run: the source's hash from the counting pass, the file imported before.
  ContentHash hash;
  RunRecording run(profile, appendChosen, context);
  if (!appendChosen) {
    // A table this program still holds open (left so by a failed import) must not have its
    // files moved or overwritten: stop here, as naming the open table would.
    if (context.table.Active()) RaiseTableError(context.table.Name(), kOpenDatasetText);
    counted = CountLines(lines, context, &hash);
    ResetOutcome reset =
        ResetTableFiles(context.connection, profile.tableBaseName, context.table.Name());
    state.keptTableAsBackup = reset.keptTableAsBackup;
    state.resetNotes = std::move(reset.notes);
    resetHold = std::move(reset.hold);
    state.tableReset = true;
  }
  state.TableBaseName = std::string(profile.tableBaseName);
  const std::string tablePath = TableFileSet::For(profile.tableBaseName).table;

  // In append mode the lines are counted in a thread of their own while the table opens (the
  // two touch nothing in common: the count has the reader and the current line to itself until
  // it is taken). Its outcome, a failure too, is taken after the open, where the count used to
  // run; when the open fails, the count is stopped and dropped before the failure goes on.
  std::atomic<bool> stopCounting{false};
  std::future<int64_t> counting;
  // Declared after the future, so that it stops the count before the future waits for it.
  const StopOnExit stopper{stopCounting};
  if (!counted) {
    try {
      counting = std::async(std::launch::async, [&lines, &context, &hash, &stopCounting] {
        return CountLines(lines, context, &hash, &stopCounting);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the count runs after the open, here.
    }
  }
  context.connection.SetIsConnected(true);
  context.table.SetTableName(tablePath);
  context.table.SetActive(true);
  resetHold.reset();

  try {
    if (!counted) counted = counting.valid() ? counting.get() : CountLines(lines, context, &hash);
    run.CheckSameFile(hash);
    run.Prepare(reading);
    RaiseProgressMax(context, *counted);
    run.Begin(hash);
    if (run.updating()) {
      run.Apply();
    } else {
      ReadAndAppend(profile, lines, context, rejects);
    }
  } catch (...) {
    // The run stops where it failed and leaves the table open, but no posted record may wait in
    // an open write transaction while the user reads the message. Should this commit itself
    // fail, its error is the one to show: it means posted records were not kept. Either way
    // the count of stored records is what the table knows it stored, not what was posted.
    run.Stopped();
    try {
      context.table.Commit();
    } catch (...) {
      CountUnstored(context);
      throw;
    }
    CountUnstored(context);
    throw;
  }
  // A completed import makes the table whole: its unfinished mark goes as it closes. Its entry
  // says so once every record is stored.
  try {
    run.Completed();
    context.table.Finish();
  } catch (...) {
    CountUnstored(context);
    state.closeFailed = state.unstoredRecords == 0 && state.unknownRecords == 0;
    throw;
  }
  context.connection.SetIsConnected(false);
  context.selectedSourceFile.clear();
}

}  // namespace quorvane
