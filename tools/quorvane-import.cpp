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
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/CheckWarning.h"
#include "import/ErrorText.h"
#include "import/FailureHint.h"
#include "import/FileSurvey.h"
#include "import/ImportCheck.h"
#include "import/ImportContext.h"
#include "import/ImportProfile.h"
#include "import/ImportRun.h"
#include "import/SourceReader.h"
#include "import/SplitLine.h"
#include "import/VisibleText.h"
#include "platform/Exceptions.h"
#include "platform/FileSizeSignal.h"
#include "platform/RegionalSettings.h"
#include "tools/DatabaseOption.h"
#include "tools/ToolUsage.h"
#include "tools/ToolVersion.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = kImportUsage;

// The exit status of a check that found nothing the import would refuse, but warnings.
constexpr int kWarningsOnly = 3;

// What --preview shows of a long value, in characters, and how many lines unless told.
constexpr size_t kPreviewWidth = 30;
constexpr long kPreviewLines = 10;

struct Options {
  const ImportProfile* profile = nullptr;
  std::vector<std::string> columns;
  bool tab = false;
  bool replace = false;
  bool check = false;
  bool preview = false;
  long previewLines = kPreviewLines;
  std::string file;
  std::string database;  // "" for the table files of the current directory
};

// The box texts from --columns, by box name.
class ColumnBoxes : public MappingBoxes {
 public:
  ColumnBoxes(const ImportProfile& profile, const std::vector<std::string>& columns) {
    for (size_t i = 0; i < profile.mapping.size(); ++i) {
      boxes_.push_back({profile.mapping[i].box, i < columns.size() ? columns[i] : ""});
    }
  }
  // Read for every box of every record: a short list searched in page order, no allocation.
  std::string BoxText(std::string_view boxName) const override {
    for (const Box& box : boxes_) {
      if (box.name == boxName) return box.text;
    }
    return std::string();
  }

 private:
  struct Box {
    std::string_view name;
    std::string text;
  };
  std::vector<Box> boxes_;
};

// Records done of total on stderr, redrawn at most ten times a second, only on a terminal.
class TerminalProgress : public ProgressBar {
 public:
  TerminalProgress() : shown_(isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() override { Finish(); }

  int Max() const override { return max_; }
  void SetMax(int max) override { max_ = max; }
  void StepIt() override {
    ++position_;
    ++done_;
    if (shown_ && (done_ & 1023) == 0) Draw(false);
  }
  void SetPosition(int position) override {
    position_ = position;
    if (shown_) Draw(true);
  }
  void Finish() {
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  void Draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // The total is what this import added to the maximum, which starts at 100 as the window's.
    std::fprintf(stderr, "\r%lld of %d records", static_cast<long long>(done_), max_ - kStartMax);
    drawn_ = true;
  }

  static constexpr int kStartMax = 100;
  bool shown_;
  bool drawn_ = false;
  int max_ = kStartMax;
  int position_ = 0;
  long long done_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

std::vector<std::string> SplitColumns(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    items.push_back(
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

void WriteBytes(FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// A failure's report on stderr: the hint that helps to see its cause where there is one, then,
// as the last line, the text the window's error display would show, both escaped so that no
// byte of the data can steer the terminal.
void WriteFailure(const std::exception& error, std::string_view line, bool tabChosen,
                  const std::string& file) {
  if (const auto hint = FailureHint(error, line, tabChosen, file)) {
    WriteBytes(stderr, *hint + "\n");
  }
  WriteBytes(stderr, VisibleText(ErrorText(MessageOf(error))) + "\n");
}

int Usage(const char* problem) {
  if (problem != nullptr) WriteBytes(stderr, "quorvane-import: " + VisibleText(problem) + "\n");
  std::fputs(kUsage, stderr);
  return 2;
}

// What the reset repaired before it began, one line each.
void ReportResetNotes(const ImportState& state) {
  for (const std::string& note : state.resetNotes) std::fprintf(stderr, "%s\n", note.c_str());
}

// After a failure: what this run stored and where the table as it was before it is now.
void ReportWhatStayed(const ImportState& state, std::string_view baseName, bool replace,
                      const storage::DataSource& source) {
  const std::string base(baseName);
  const std::string table = source.TableLabel(base + ".adt");
  const std::string backup = source.MovesTableSets() ? source.TableLabel(base + ".xdt")
                                                     : base + ".xdt and " + base + ".xdi";
  const long long posted = static_cast<long long>(state.postedRecords);
  if (posted > 0 || state.tableReset) {
    std::fprintf(stderr, "%lld record%s from this import %s stored and stay%s in %s.\n", posted,
                 posted == 1 ? "" : "s", posted == 1 ? "is" : "are", posted == 1 ? "s" : "",
                 table.c_str());
  } else {
    std::fprintf(stderr, "No record was stored by this import.\n");
  }
  if (replace && !state.tableReset) {
    std::fprintf(stderr, "No file of %s was changed.\n", table.c_str());
  }
  if (!state.tableReset) return;
  std::fprintf(stderr, "%s as %s; 'quorvane-table restore %s' brings it back.\n",
               state.keptTableAsBackup ? "The table as it was before this import is kept"
                                       : "The last whole table is kept",
               backup.c_str(), base.c_str());
}

// Where the import stopped, then the text the window's error display would show, as the last line.
void ReportFailure(TerminalProgress& progress, TAdsTable& table, const ImportState& state,
                   const Options& options, const std::exception& error) {
  progress.Finish();
  // A failed import leaves the table open, as in the window. This program ends here, so it
  // closes the table now, before the last line, and tells what the close reports (records that
  // could not be stored) instead of leaving it to the exit.
  try {
    table.SetActive(false);
  } catch (const Exception& closeError) {
    WriteBytes(stderr, "closing the table: " + VisibleText(ErrorText(closeError.Message())) + "\n");
  }
  if (state.lineNumber > 0) {
    std::string where = "line " + std::to_string(state.lineNumber) + " of " + options.file;
    if (state.columnNumber != 0) where += ", column " + std::to_string(state.columnNumber);
    WriteBytes(stderr, VisibleText(where) + "\n");
  }
  ReportWhatStayed(state, state.TableBaseName, options.replace, table.AdsConnection()->Source());
  WriteFailure(error, state.lineNumber > 0 ? std::string_view(state.CurrentLine) : "", options.tab,
               options.file);
}

// The first lines of the file, each cut by the import's own rules into numbered columns.
int Preview(const Options& options) {
  SourceReader reader;
  std::string line;
  FieldList fields;
  std::string text;
  long shown = 0;
  bool more = false;
  // The hints about the lines shown, written after them.
  std::vector<CheckWarning> hints;
  const WarningSink hint = [&](const CheckWarning& warning) { hints.push_back(warning); };
  const char delimiter = options.tab ? '\t' : ',';
  FileSurvey survey(delimiter, [](int) { return std::string(); });
  try {
    reader.Open(options.file);
    while (!reader.AtEnd()) {
      if (shown == options.previewLines) {
        more = true;
        break;
      }
      reader.ReadLine(line);
      ++shown;
      SplitLine(line, delimiter, fields);
      survey.Add(shown, line, fields, shown == 1 && reader.AtEnd(), hint);
      text = "line " + std::to_string(shown) + ": " + std::to_string(fields.size()) +
             (fields.size() == 1 ? " column\n" : " columns\n");
      const int width = static_cast<int>(std::to_string(fields.size()).size());
      for (size_t c = 0; c < fields.size(); ++c) {
        const std::string number = std::to_string(c + 1);
        text += std::string(4 + static_cast<size_t>(width) - number.size(), ' ') + number + "  " +
                QuotedVisibleText(fields[c], kPreviewWidth) + "\n";
      }
      WriteBytes(stdout, text);
    }
    reader.Close();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  survey.Finish(hint);
  if (shown == 0) WriteBytes(stdout, VisibleText(options.file) + " has no lines\n");
  if (more) std::printf("(more lines follow; --lines N shows N)\n");
  for (const CheckWarning& warning : hints) WriteBytes(stdout, "warning: " + warning.text + "\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Check(const Options& options, const MappingBoxes& boxes) {
  const TAdsTable namer;  // the table object's name opens the message of a table error
  ImportCheckResult result;
  try {
    result = CheckImport(
        *options.profile, !options.tab, !options.replace, options.file, boxes,
        SystemRegionalSettings(), namer.Name(),
        [&](const RefusedLine& refusal) {
          WriteBytes(stdout, RefusalText(*options.profile, refusal) + "\n");
        },
        [&](const CheckWarning& warning) { WriteBytes(stdout, "warning: " + warning.text + "\n"); },
        options.database);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteFailure(error, "", options.tab, options.file);
    return 1;
  }
  WriteBytes(stdout, Counted(result.lines, "line", "lines") + ", " +
                         std::to_string(result.refused) + " would be refused, " +
                         Counted(result.warnings, "warning", "warnings") + "\n");
  if (std::fflush(stdout) != 0) return 1;
  if (result.refused > 0) return 1;
  return result.warnings > 0 ? kWarningsOnly : 0;
}

int Run(int argc, char** argv) {
  Options options;
  {
    std::string problem;
    if (!TakeDatabaseOption(&argc, argv, &options.database, &problem)) {
      return Usage(problem.c_str());
    }
  }
  bool haveColumns = false;
  bool haveLines = false;
  std::string columns;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--columns") {
      if (i + 1 >= argc) return Usage("--columns needs a list");
      columns = argv[++i];
      haveColumns = true;
    } else if (arg.rfind("--columns=", 0) == 0) {
      columns = std::string(arg.substr(10));
      haveColumns = true;
    } else if (arg == "--tab") {
      options.tab = true;
    } else if (arg == "--replace") {
      options.replace = true;
    } else if (arg == "--check") {
      options.check = true;
    } else if (arg == "--preview") {
      options.preview = true;
    } else if (arg == "--lines" || arg.rfind("--lines=", 0) == 0) {
      std::string number;
      if (arg == "--lines") {
        if (i + 1 >= argc) return Usage("--lines needs a number");
        number = argv[++i];
      } else {
        number = std::string(arg.substr(8));
      }
      char* end = nullptr;
      errno = 0;
      options.previewLines = std::strtol(number.c_str(), &end, 10);
      if (number.empty() || *end != '\0' || errno != 0 || options.previewLines < 1 ||
          number[0] == '+' || number[0] == ' ') {
        return Usage(("--lines needs a whole number from 1 up, not '" + number + "'").c_str());
      }
      haveLines = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::fputs(VersionLine("quorvane-import").c_str(), stdout);
      return 0;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else {
      positional.emplace_back(arg);
    }
  }
  if (options.preview) {
    if (haveColumns || options.replace || options.check) {
      return Usage("--preview takes only --tab, --lines and a FILE");
    }
    if (positional.size() != 1) return Usage("--preview expects a FILE and no page");
    options.file = positional[0];
    return Preview(options);
  }
  if (haveLines) return Usage("--lines belongs to --preview");
  if (positional.size() != 2) return Usage("expected a page and a FILE");
  if (positional[0] == "customers") {
    options.profile = &CustomerProfile;
  } else if (positional[0] == "products") {
    options.profile = &ProductProfile;
  } else {
    return Usage(("unknown page " + positional[0] + " (customers or products)").c_str());
  }
  options.file = positional[1];
  if (haveColumns) options.columns = SplitColumns(columns);
  if (options.columns.size() > options.profile->mapping.size()) {
    return Usage(("--columns has " + std::to_string(options.columns.size()) +
                  " items, but the page has " + std::to_string(options.profile->mapping.size()) +
                  " boxes")
                     .c_str());
  }

  ColumnBoxes boxes(*options.profile, options.columns);
  if (options.check) return Check(options, boxes);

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
    ReportResetNotes(state);
    if (state.TableBaseName.empty())
      state.TableBaseName = std::string(options.profile->tableBaseName);
    ReportFailure(progress, table, state, options, error);
    return 1;
  }
  progress.Finish();
  ReportResetNotes(state);
  const std::string into =
      connection.Source().TableLabel(std::string(options.profile->tableBaseName) + ".adt");
  std::printf("%lld records imported into %s\n", static_cast<long long>(posted), into.c_str());
  return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  return quorvane::Run(argc, argv);
}
