// quorvane-import: one import from a terminal, as pressing Import on a page right after choosing
// the file with Browse, with the same rules and messages as the window; or, without writing
// anything, a check of every line of a file against the table, or a preview of its columns.
//
//   quorvane-import customers|products [--columns LIST] [--tab] [--replace] FILE
//   quorvane-import customers|products [--columns LIST] [--tab] [--replace] --check FILE
//   quorvane-import --preview [--tab] [--lines N] FILE
//   quorvane-import --help|--version
//
// Exit status: 0 imported (check: nothing would be refused and nothing is warned of; preview:
// shown), 1 the import failed or a check found lines that would be refused (the last line on
// stderr is the text the window's error display would show for a failure, with the escapes of
// VisibleText.h), 2 usage error, 3 a check found only warnings.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/CheckWarning.h"
#include "import/ErrorText.h"
#include "import/FailureHint.h"
#include "import/ImportCheck.h"
#include "import/ImportContext.h"
#include "import/ImportProfile.h"
#include "import/ImportRun.h"
#include "import/TableFileSet.h"
#include "import/VisibleText.h"
#include "platform/Exceptions.h"
#include "platform/FileSizeSignal.h"
#include "platform/RegionalSettings.h"
#include "tools/CheckReport.h"
#include "tools/ColumnBoxes.h"
#include "tools/DatabaseOption.h"
#include "tools/FailureReport.h"
#include "tools/ImportOptions.h"
#include "tools/PreviewText.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolUsage.h"
#include "tools/ToolVersion.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = kImportUsage;

void WriteBytes(FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// A failure's report on stderr: the hint that helps to see its cause where there is one, then,
// as the last line, the text the window's error display would show, both escaped so that no
// byte of the data can steer the terminal.
void WriteFailure(const std::exception& error, std::string_view line, bool tabChosen,
                  const std::string& file) {
  WriteBytes(stderr, FailureText(error, line, tabChosen, file));
}

int Usage(const std::string& problem) {
  WriteBytes(stderr, "quorvane-import: " + VisibleText(problem) + "\n");
  std::fputs(kUsage, stderr);
  return 2;
}

// Where the import stopped, then the text the window's error display would show, as the last line.
void ReportFailure(TerminalProgress& progress, TAdsTable& table, const ImportState& state,
                   const ImportOptions& options, const std::exception& error) {
  progress.Finish();
  // A failed import leaves the table open, as in the window. This program ends here, so it
  // closes the table now, before the last line, and tells what the close reports (records that
  // could not be stored) instead of leaving it to the exit.
  try {
    table.SetActive(false);
  } catch (const Exception& closeError) {
    WriteBytes(stderr, "closing the table: " + VisibleText(ErrorText(closeError.Message())) + "\n");
  }
  WriteBytes(stderr, StoppedAtText(state, options.file));
  WriteBytes(stderr,
             WhatStayedText(state, state.TableBaseName, options.replace, *table.AdsConnection()));
  WriteFailure(error, state.lineNumber > 0 ? std::string_view(state.CurrentLine) : "", options.tab,
               options.file);
}

int Preview(const ImportOptions& options) {
  try {
    WritePreview(options.file, options.tab, options.previewLines,
                 [](const std::string& text) { WriteBytes(stdout, text); });
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Check(const ImportOptions& options, const MappingBoxes& boxes) {
  const TAdsTable namer;  // the table object's name opens the message of a table error
  ImportCheckResult result;
  try {
    result = CheckImport(
        *options.profile, !options.tab, !options.replace, options.file, boxes,
        SystemRegionalSettings(), namer.Name(),
        [&](const RefusedLine& refusal) {
          WriteBytes(stdout, RefusalLine(*options.profile, refusal));
        },
        [&](const CheckWarning& warning) { WriteBytes(stdout, WarningLine(warning)); },
        options.database);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  WriteBytes(stdout, CheckSummaryLine(result));
  if (std::fflush(stdout) != 0) return 1;
  return CheckExitStatus(result);
}

int Import(const ImportOptions& options, const MappingBoxes& boxes) {
  TAdsConnection connection;
  connection.SetDatabase(options.database);
  TAdsTable table;
  table.SetAdsConnection(&connection);
  TerminalProgress progress;
  ImportState state;
  std::string selected = options.file;
  ImportContext context{
      connection, table, progress, selected, boxes, state, SystemRegionalSettings()};
  int64_t posted = 0;
  try {
    ImportRun(*options.profile, !options.tab, !options.replace, context);
    posted = state.lineNumber;
  } catch (const std::exception& error) {
    WriteBytes(stderr, ResetNotesText(state));
    if (state.TableBaseName.empty())
      state.TableBaseName = std::string(options.profile->tableBaseName);
    ReportFailure(progress, table, state, options, error);
    return 1;
  }
  progress.Finish();
  WriteBytes(stderr, ResetNotesText(state));
  const std::string into =
      connection.Source().TableLabel(TableFileSet::For(options.profile->tableBaseName).table);
  std::printf("%lld records imported into %s\n", static_cast<long long>(posted), into.c_str());
  return 0;
}

int Run(int argc, char** argv) {
  std::string database;
  {
    std::string problem;
    if (!TakeDatabaseOption(&argc, argv, &database, &problem)) return Usage(problem);
  }
  const ImportOptions options =
      ReadImportOptions(std::vector<std::string>(argv + 1, argv + argc), std::move(database));
  switch (options.action) {
    case ImportOptions::Action::kUsageError:
      return Usage(options.problem);
    case ImportOptions::Action::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case ImportOptions::Action::kVersion:
      std::fputs(VersionLine("quorvane-import").c_str(), stdout);
      return 0;
    case ImportOptions::Action::kPreview:
      return Preview(options);
    case ImportOptions::Action::kCheck:
      return Check(options, ColumnBoxes(*options.profile, options.columns));
    case ImportOptions::Action::kImport:
      break;
  }
  return Import(options, ColumnBoxes(*options.profile, options.columns));
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  return quorvane::Run(argc, argv);
}
