#include "import/ImportRun.h"

#include <string>

#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/FillRecord.h"
#include "import/ResetTableFiles.h"
#include "import/SplitLine.h"

namespace quorvane {

namespace {

constexpr int kComma = 44;
constexpr int kTab = 9;

// The counting and import passes, once the table is open. Every failure is raised where it
// happens; the caller commits what was posted before passing the failure on.
void ReadAndAppend(const ImportProfile& profile, ImportContext& context) {
  ImportState& state = context.state;
  SourceReader& reader = state.Reader;
  const std::string& path = context.selectedSourceFile;

  // A run that failed part-way left the reader open; the program holds one source file at most.
  if (reader.IsOpen()) reader.Close();
  // Counting pass: the progress maximum grows by one per line, from whatever it is now.
  reader.Open(path);
  while (!reader.AtEnd()) {
    reader.ReadLine(state.CurrentLine);
    context.progress.SetMax(context.progress.Max() + 1);
  }
  reader.Close();

  // Import pass: the file again from its first byte, one record per line, in file order.
  reader.Open(path);
  context.table.GotoTop();
  // The boxes stay as they are while the run goes on, so they are read once for every line.
  const MappingColumns columns(profile, context.boxes);
  FieldList fields;
  while (!reader.AtEnd()) {
    ++state.lineNumber;
    state.columnNumber = 0;
    reader.ReadLine(state.CurrentLine);
    SplitLine(state.CurrentLine, static_cast<char>(state.Delimiter), fields);
    context.table.Append();
    FillRecord(profile, columns, fields, context);
    state.columnNumber = 0;
    context.table.Post();
    fields.clear();
    context.progress.StepIt();
  }
  reader.Close();
  context.progress.SetPosition(0);
}

}  // namespace

void ImportRun(const ImportProfile& profile, bool commaChosen, bool appendChosen,
               ImportContext& context) {
  if (context.selectedSourceFile.empty()) return;
  ImportState& state = context.state;
  state.lineNumber = 0;
  state.columnNumber = 0;
  state.Delimiter = commaChosen ? kComma : kTab;

  if (!appendChosen) {
    // A table this program still holds open (left so by a failed import) must not have its
    // files moved or overwritten: stop here, as naming the open table would.
    if (context.table.Active()) RaiseTableError(context.table.Name(), kOpenDatasetText);
    context.connection.RequireReplaceable(context.table.Name());
    ResetTableFiles(profile.tableBaseName, context.table.Name());
  }
  state.TableBaseName = std::string(profile.tableBaseName);

  context.connection.SetIsConnected(true);
  context.table.SetTableName(state.TableBaseName + ".adt");
  context.table.SetActive(true);

  try {
    ReadAndAppend(profile, context);
  } catch (...) {
    // The run stops where it failed and leaves the table open, but no posted record may wait in
    // an open write transaction while the user reads the message. Should this commit itself
    // fail, its error is the one to show: it means posted records were not kept.
    context.table.Commit();
    throw;
  }

  context.table.SetActive(false);
  context.connection.SetIsConnected(false);
  context.selectedSourceFile.clear();
}

}  // namespace quorvane
