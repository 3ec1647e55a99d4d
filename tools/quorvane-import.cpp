// quorvane-import: one import from a terminal, as pressing Import on a page right after choosing
// the file with Browse, with the same rules and messages as the window; or, without writing
// anything, a check of every line of a file against the table, or a preview of its columns.
//
//   quorvane-import customers|products [OPTIONS] FILE
//   quorvane-import customers|products [OPTIONS] --check FILE
//   quorvane-import --preview [--tab] [READING] [--lines N] FILE
//   quorvane-import --help|--version
// (ImportOptions.h has them all.) Without --csv the file is read by the window's rules; with it,
// as a spreadsheet writes it (CsvLineReader.h).
//
// Exit status: 0 imported (check: nothing would be refused and nothing is warned of; preview:
// shown), 1 the import failed, was refused as a wholesale misreading (ImportGuard.h), or a check
// found lines that would be refused (the last line on stderr is the text the window's error
// display would show for a failure, with the escapes of VisibleText.h), 2 usage error, 3 a check
// found only warnings, or an import with --rejects rejected lines.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/TableFileSet.h"
#include "import/preflight/CheckWarning.h"
#include "import/preflight/ImportCheck.h"
#include "import/preflight/UpdateCheck.h"
#include "import/reading/VisibleText.h"
#include "import/run/ErrorText.h"
#include "import/run/FailureHint.h"
#include "import/run/ImportChoices.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportGuard.h"
#include "import/run/ImportHistory.h"
#include "import/run/ImportProfile.h"
#include "import/run/ImportRun.h"
#include "import/run/LineRejects.h"
#include "import/run/UpdateByKey.h"
#include "platform/Exceptions.h"
#include "platform/FileSizeSignal.h"
#include "platform/RegionalSettings.h"
#include "tools/CheckReport.h"
#include "tools/ColumnBoxes.h"
#include "tools/DatabaseOption.h"
#include "tools/FailureReport.h"
#include "tools/HeaderBoxes.h"
#include "tools/ImportOptions.h"
#include "tools/PreviewText.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolUsage.h"
#include "tools/ToolVersion.h"

namespace quorvane {
namespace {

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

// The exit status of an import that kept refused lines in its rejects file.
constexpr int kImportRejectedLines = 3;

// "2 lines rejected, kept in FILE (why: FILE.why)", or "no line rejected".
std::string RejectedText(const LineRejects& rejects) {
  if (rejects.count() == 0) return "no line rejected\n";
  return Counted(rejects.count(), "line", "lines") + " rejected, kept in " +
         VisibleText(rejects.path()) + " (why: " + VisibleText(rejects.whyPath()) + ")\n";
}

int Usage(const std::string& problem) {
  WriteBytes(stderr, "quorvane-import: " + VisibleText(problem) + "\n");
  std::fputs(ImportUsage().c_str(), stderr);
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
    WritePreview(options.file, options.reading, options.previewLines,
                 [](const std::string& text) { WriteBytes(stdout, text); });
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// What the run is asked beyond the boxes, for the import and its history.
ImportChoices ChoicesOf(const ImportOptions& options) {
  ImportChoices choices;
  choices.updateBy = options.updateBy;
  choices.clearBlanks = options.clearBlanks;
  choices.once = options.once;
  std::string columns;
  for (size_t i = 0; i < options.columns.size(); ++i) {
    columns += (i > 0 ? "," : "") + options.columns[i];
  }
  choices.optionsText = std::string(options.tab ? "tab" : "comma") + ", columns " + columns;
  if (options.once) choices.optionsText += ", once";
  return choices;
}

// The plan of an update by key: per line what it would do (the first kPlanLines of each kind,
// then how many more), then the summary. Exit status 1 when a line would be refused.
constexpr int64_t kPlanLines = 36;

int CheckUpdatePlan(const ImportOptions& options, const MappingBoxes& boxes,
                    const RegionalSettings& settings) {
  const ImportChoices choices = ChoicesOf(options);
  UpdatePlanCounts counts;
  int64_t shown[4] = {0, 0, 0, 0};
  try {
    if (const auto same = SameFileWarning(*options.profile, options.file, options.database)) {
      WriteBytes(stdout, "warning: " + VisibleText(*same) + "\n");
    }
    counts = CheckUpdate(*options.profile, options.reading, options.file, boxes, settings, choices,
                         options.database, [&](const PlannedLine& line) {
                           int64_t& count = shown[static_cast<int>(line.kind)];
                           if (++count <= kPlanLines) {
                             std::string text = PlannedLineText(line);
                             text.pop_back();  // the line end, which is not escaped
                             WriteBytes(stdout, VisibleText(text) + "\n");
                           }
                         });
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  const char* const kinds[4] = {"new", "updated", "unchanged", "refused"};
  for (int kind = 0; kind < 4; ++kind) {
    if (shown[kind] > kPlanLines) {
      WriteBytes(stdout, "... and " + GroupedNumber(shown[kind] - kPlanLines) + " more lines " +
                             kinds[kind] + "\n");
    }
  }
  WriteBytes(stdout, UpdatePlanSummary(counts));
  if (std::fflush(stdout) != 0) return 1;
  return counts.refused > 0 ? 1 : 0;
}

int Check(const ImportOptions& options, const MappingBoxes& boxes,
          const RegionalSettings& settings) {
  if (!options.updateBy.empty()) return CheckUpdatePlan(options, boxes, settings);
  const TAdsTable namer;  // the table object's name opens the message of a table error
  ImportCheckResult result;
  try {
    result = CheckImport(
        *options.profile, options.reading, !options.replace, options.file, boxes, settings,
        namer.Name(),
        [&](const RefusedLine& refusal) {
          WriteBytes(stdout, RefusalLine(*options.profile, refusal));
        },
        [&](const CheckWarning& warning) { WriteBytes(stdout, WarningLine(warning)); },
        options.database);
    // A replace starts a fresh table, where no record can stand twice.
    if (!options.replace) {
      if (const auto same = SameFileWarning(*options.profile, options.file, options.database)) {
        WriteBytes(stdout, "warning: " + VisibleText(*same) + "\n");
        ++result.warnings;
      }
    }
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  WriteBytes(stdout, CheckSummaryLine(result));
  if (std::fflush(stdout) != 0) return 1;
  return CheckExitStatus(result);
}

int Import(const ImportOptions& options, const MappingBoxes& boxes,
           const RegionalSettings& settings) {
  if (!options.asIs) {
    // A file that every line of would go in wrong is refused before anything is written.
    std::optional<std::string> misreading;
    try {
      misreading = WholesaleMisreading(*options.profile, options.reading,
                                       MappingColumns(*options.profile, boxes), options.file);
    } catch (const Exception&) {
      // A source that cannot be read: the import meets the same failure first thing and reports
      // it with what stayed of the table.
      misreading.reset();
    }
    if (misreading) {
      WriteBytes(stderr, "No record was stored by this import.\n" + *misreading + "\n");
      return 1;
    }
  }
  std::unique_ptr<LineRejects> rejects;
  if (!options.rejects.empty()) {
    try {
      rejects = std::make_unique<LineRejects>(options.rejects);
    } catch (const std::exception& error) {
      WriteFailure(error, "", options.tab, options.file);
      return 1;
    }
  }
  TAdsConnection connection;
  connection.SetDatabase(options.database);
  TAdsTable table;
  table.SetAdsConnection(&connection);
  TerminalProgress progress;
  ImportState state;
  std::string selected = options.file;
  const ImportChoices choices = ChoicesOf(options);
  ImportContext context{connection, table, progress, selected, boxes, state, settings, &choices};
  int64_t posted = 0;
  try {
    ImportRun(*options.profile, options.reading, !options.replace, context, rejects.get());
    posted = state.postedRecords;
    if (rejects) rejects->Finish();
  } catch (const std::exception& error) {
    if (rejects) {
      // The lines rejected before the failure are kept all the same.
      try {
        rejects->Finish();
        if (rejects->count() > 0) WriteBytes(stderr, RejectedText(*rejects));
      } catch (const std::exception& keepError) {
        WriteBytes(stderr, "keeping the rejected lines: " +
                               VisibleText(ErrorText(MessageOf(keepError))) + "\n");
      }
    }
    WriteBytes(stderr, ResetNotesText(state));
    if (state.TableBaseName.empty())
      state.TableBaseName = std::string(options.profile->tableBaseName);
    ReportFailure(progress, table, state, options, error);
    return 1;
  }
  progress.Finish();
  WriteBytes(stderr, ResetNotesText(state));
  if (!state.sameFileNote.empty()) {
    WriteBytes(stderr, "warning: " + VisibleText(state.sameFileNote) + "\n");
  }
  const std::string into =
      connection.Source().TableLabel(TableFileSet::For(options.profile->tableBaseName).table);
  if (!options.updateBy.empty()) {
    std::printf("%lld new records, %lld updated, %lld unchanged in %s\n",
                static_cast<long long>(state.postedRecords),
                static_cast<long long>(state.updatedRecords),
                static_cast<long long>(state.unchangedRecords), into.c_str());
    return 0;
  }
  std::printf("%lld records imported into %s\n", static_cast<long long>(posted), into.c_str());
  if (!rejects) return 0;
  WriteBytes(stdout, RejectedText(*rejects));
  return rejects->count() > 0 ? kImportRejectedLines : 0;
}

int Run(int argc, char** argv) {
  const DatabaseOption chosen = TakeDatabaseOption(&argc, argv);
  if (!chosen.ok()) return Usage(chosen.problem());
  const ImportOptions options =
      ReadImportOptions(std::vector<std::string>(argv + 1, argv + argc), chosen.database());
  switch (options.action) {
    case ImportOptions::Action::kUsageError:
      return Usage(options.problem);
    case ImportOptions::Action::kHelp:
      std::fputs(ImportUsage().c_str(), stdout);
      return 0;
    case ImportOptions::Action::kVersion:
      std::fputs(VersionLine("quorvane-import").c_str(), stdout);
      return 0;
    case ImportOptions::Action::kPreview:
      return Preview(options);
    case ImportOptions::Action::kCheck:
    case ImportOptions::Action::kImport:
      break;
  }
  RegionalSettings settings = SystemRegionalSettings();
  if (!options.locale.empty()) {
    std::string why;
    const std::optional<RegionalSettings> named = NamedRegionalSettings(options.locale, &why);
    if (!named) {
      return Usage("--locale " + options.locale + " is no locale the locale data knows" +
                   (why.empty() ? "" : " (" + why + ")") + "; e.g. de_DE, fr_FR, en_GB, en_US");
    }
    settings = *named;
  }
  if (!options.rejects.empty() && (LineRejects::SameFile(options.rejects, options.file) ||
                                   LineRejects::SameFile(options.rejects + ".why", options.file))) {
    return Usage("--rejects " + options.rejects + " would overwrite the file being imported");
  }
  HeaderBoxes header;
  try {
    header = BoxesFromHeader(options);
  } catch (const std::exception& error) {
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  if (!header.problem.empty()) return Usage(header.problem);
  for (const std::string& line : header.mapping) WriteBytes(stderr, VisibleText(line) + "\n");
  const ColumnBoxes boxes(*options.profile, header.columns);
  if (options.action == ImportOptions::Action::kCheck) return Check(options, boxes, settings);
  return Import(options, boxes, settings);
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  return quorvane::Run(argc, argv);
}
