// quorvane-import: one import from a terminal, as pressing Import on a page right after choosing
// the file with Browse, with the same rules and messages as the window; or, without writing
// anything, a check of every line of a file against the table, or a preview of its columns.
//
//   quorvane-import customers|products [--columns LIST] [--tab] [--replace] FILE
//   quorvane-import customers|products [--columns LIST] [--tab] [--replace] --check FILE
//   quorvane-import --preview [--tab] [--lines N] FILE
//   quorvane-import --help|--version
//
// Exit status: 0 imported (check: no line would be refused; preview: shown), 1 the import failed
// or a check found lines that would be refused (the last line on stderr is the text the window's
// error display would show for a failure), 2 usage error.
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
#include "import/ErrorText.h"
#include "import/ImportCheck.h"
#include "import/ImportContext.h"
#include "import/ImportProfile.h"
#include "import/ImportRun.h"
#include "import/SourceReader.h"
#include "import/SplitLine.h"
#include "platform/Exceptions.h"
#include "platform/FileSizeSignal.h"
#include "platform/RegionalSettings.h"
#include "tools/ToolUsage.h"
#include "tools/ToolVersion.h"

namespace quorvane {
namespace {

constexpr const char* kUsage = kImportUsage;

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

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "quorvane-import: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

// What the reset repaired before it began, one line each.
void ReportResetNotes(const ImportState& state) {
  for (const std::string& note : state.resetNotes) std::fprintf(stderr, "%s\n", note.c_str());
}

// After a failure: what this run stored and where the table as it was before it is now.
void ReportWhatStayed(const ImportState& state, std::string_view baseName, bool replace) {
  const std::string base(baseName);
  const long long posted = static_cast<long long>(state.postedRecords);
  if (posted > 0 || state.tableReset) {
    std::fprintf(stderr, "%lld record%s from this import %s stored and stay%s in %s.adt.\n", posted,
                 posted == 1 ? "" : "s", posted == 1 ? "is" : "are", posted == 1 ? "s" : "",
                 base.c_str());
  } else {
    std::fprintf(stderr, "No record was stored by this import.\n");
  }
  if (replace && !state.tableReset) {
    std::fprintf(stderr, "No file of %s.adt was changed.\n", base.c_str());
  }
  if (!state.tableReset) return;
  std::fprintf(stderr, "%s as %s.xdt and %s.xdi; 'quorvane-table restore %s' brings it back.\n",
               state.keptTableAsBackup ? "The table as it was before this import is kept"
                                       : "The last whole table is kept",
               base.c_str(), base.c_str(), base.c_str());
}

// Where the import stopped, then the text the window's error display would show, as the last line.
void ReportFailure(TerminalProgress& progress, TAdsTable& table, const ImportState& state,
                   const std::string& file, bool replace, const std::string& message) {
  progress.Finish();
  // A failed import leaves the table open, as in the window. This program ends here, so it
  // closes the table now, before the last line, and tells what the close reports (records that
  // could not be stored) instead of leaving it to the exit.
  try {
    table.SetActive(false);
  } catch (const Exception& closeError) {
    std::fprintf(stderr, "closing the table: %s\n", ErrorText(closeError.Message()).c_str());
  }
  if (state.lineNumber > 0) {
    std::string where = "line " + std::to_string(state.lineNumber) + " of " + file;
    if (state.columnNumber != 0) where += ", column " + std::to_string(state.columnNumber);
    std::fprintf(stderr, "%s\n", where.c_str());
  }
  ReportWhatStayed(state, state.TableBaseName, replace);
  const std::string text = ErrorText(message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

void WriteBytes(FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// The length of the valid UTF-8 sequence at the start of text that stands for a printable
// character (no C1 control, no surrogate, no overlong form), or 0.
size_t PrintableUtf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // C1 controls would steer the terminal
  return length;
}

// A field's text as --preview shows it: in double quotes, at most kPreviewWidth characters, with
// backslash escapes for what a terminal would not show as it is: \" and \\ for the quote and the
// backslash, \t \n \r for tab, line feed and carriage return, \xNN for any other control byte and
// for every byte that is not part of a valid UTF-8 character (so 8-bit texts show their codes);
// valid UTF-8 characters are shown as they are. A shortened value is followed by "..." and its
// length in bytes.
std::string PreviewValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown = "\"";
  size_t characters = 0;
  size_t i = 0;
  while (i < value.size() && characters < kPreviewWidth) {
    const auto c = static_cast<unsigned char>(value[i]);
    ++characters;
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else if (const size_t length = c >= 0x80 ? PrintableUtf8Length(value.substr(i)) : 0) {
      shown.append(value.substr(i, length));
      i += length;
      continue;
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
    ++i;
  }
  shown += '"';
  if (i < value.size()) shown += "... (" + std::to_string(value.size()) + " bytes)";
  return shown;
}

// The first lines of the file, each cut by the import's own rules into numbered columns.
int Preview(const Options& options) {
  SourceReader reader;
  std::string line;
  FieldList fields;
  std::string text;
  long shown = 0;
  bool more = false;
  try {
    reader.Open(options.file);
    while (!reader.AtEnd()) {
      if (shown == options.previewLines) {
        more = true;
        break;
      }
      reader.ReadLine(line);
      ++shown;
      SplitLine(line, options.tab ? '\t' : ',', fields);
      text = "line " + std::to_string(shown) + ": " + std::to_string(fields.size()) +
             (fields.size() == 1 ? " column\n" : " columns\n");
      const int width = static_cast<int>(std::to_string(fields.size()).size());
      for (size_t c = 0; c < fields.size(); ++c) {
        const std::string number = std::to_string(c + 1);
        text += std::string(4 + static_cast<size_t>(width) - number.size(), ' ') + number + "  " +
                PreviewValue(fields[c]) + "\n";
      }
      WriteBytes(stdout, text);
    }
    reader.Close();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteBytes(stderr, ErrorText(MessageOf(error)) + "\n");
    return 1;
  }
  if (shown == 0) std::printf("%s has no lines\n", options.file.c_str());
  if (more) std::printf("(more lines follow; --lines N shows N)\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// A message on one output line: the error display's text, with line feeds and carriage returns
// (which a field's text may bring into it) written as \n and \r.
std::string OneLine(const std::string& message) {
  std::string text;
  for (char c : ErrorText(message)) {
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
  return text;
}

// "line K, column C (FIELD): MESSAGE"; where the failing entry has no column, "--columns item I"
// (its box text is no column number) or "constant "TEXT"" stands for the column, and "no field at
// ordinal O" for the field when the table has none there.
std::string RefusalText(const ImportProfile& profile, const RefusedLine& refusal) {
  std::string where = "line " + std::to_string(refusal.lineNumber) + ", ";
  if (refusal.place.mapping != nullptr && refusal.place.columnNumber != 0) {
    where += "column " + std::to_string(refusal.place.columnNumber);
  } else if (refusal.place.mapping != nullptr) {
    where += "--columns item " + std::to_string(refusal.place.mapping - profile.mapping.data() + 1);
  } else if (refusal.place.constant != nullptr) {
    where += "constant \"" + std::string(refusal.place.constant->text) + "\"";
  } else {
    where += "record";
  }
  where += refusal.fieldName.empty()
               ? " (no field at ordinal " + std::to_string(refusal.ordinal) + ")"
               : " (" + refusal.fieldName + ")";
  return where + ": " + OneLine(refusal.message) + "\n";
}

int Check(const Options& options, const MappingBoxes& boxes) {
  const TAdsTable namer;  // the table object's name opens the message of a table error
  ImportCheckResult result;
  try {
    result = CheckImport(*options.profile, !options.tab, !options.replace, options.file, boxes,
                         SystemRegionalSettings(), namer.Name(), [&](const RefusedLine& refusal) {
                           WriteBytes(stdout, RefusalText(*options.profile, refusal));
                         });
  } catch (const std::exception& error) {
    std::fflush(stdout);
    WriteBytes(stderr, ErrorText(MessageOf(error)) + "\n");
    return 1;
  }
  std::printf("%lld %s, %lld would be refused\n", static_cast<long long>(result.lines),
              result.lines == 1 ? "line" : "lines", static_cast<long long>(result.refused));
  if (std::fflush(stdout) != 0) return 1;
  return result.refused == 0 ? 0 : 1;
}

int Run(int argc, char** argv) {
  Options options;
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
    ReportFailure(progress, table, state, options.file, options.replace, MessageOf(error));
    return 1;
  }
  progress.Finish();
  ReportResetNotes(state);
  std::printf("%lld records imported into %s.adt\n", static_cast<long long>(posted),
              std::string(options.profile->tableBaseName).c_str());
  return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::IgnoreFileSizeSignal();
  return quorvane::Run(argc, argv);
}
