// quorvane-import: one import from a terminal, as pressing Import on a page right after choosing
// the file with Browse, with the same rules and messages as the window.
//
//   quorvane-import customers|products [--columns LIST] [--tab] [--replace] FILE
//
// Exit status: 0 imported, 1 the import failed (the last line on stderr is the text the window's
// error display would show), 2 usage error.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/ErrorText.h"
#include "import/ImportContext.h"
#include "import/ImportProfile.h"
#include "import/ImportRun.h"
#include "platform/Exceptions.h"
#include "platform/RegionalSettings.h"

namespace quorvane {
namespace {

constexpr const char* kUsage =
    "usage: quorvane-import customers|products [--columns LIST] [--tab] [--replace] FILE\n"
    "\n"
    "Imports every line of FILE into customer.adt or product.adt in the current directory.\n"
    "  --columns LIST  the texts of the page's \"Field #\" boxes from top to bottom, separated by\n"
    "                  commas (customers: 13 boxes, products: 7); an empty or missing item is an\n"
    "                  empty box; items are taken exactly as typed, spaces included\n"
    "  --tab           fields are separated by tabs (by commas otherwise)\n"
    "  --replace       replace the table's records (the old table is kept as the backup\n"
    "                  customer.xdt/.xdi or product.xdt/.xdi); append otherwise\n";

struct Options {
  const ImportProfile* profile = nullptr;
  std::vector<std::string> columns;
  bool tab = false;
  bool replace = false;
  std::string file;
};

// The box texts from --columns, by box name.
class ColumnBoxes : public MappingBoxes {
 public:
  ColumnBoxes(const ImportProfile& profile, const std::vector<std::string>& columns) {
    for (size_t i = 0; i < profile.mapping.size(); ++i) {
      texts_[std::string(profile.mapping[i].box)] = i < columns.size() ? columns[i] : "";
    }
  }
  std::string BoxText(std::string_view boxName) const override {
    auto it = texts_.find(std::string(boxName));
    return it == texts_.end() ? std::string() : it->second;
  }

 private:
  std::map<std::string, std::string> texts_;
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

// Where the import stopped, then the text the window's error display would show, as the last line.
void ReportFailure(TerminalProgress& progress, const ImportState& state, const std::string& file,
                   const std::string& message) {
  progress.Finish();
  if (state.lineNumber > 0) {
    std::string where = "line " + std::to_string(state.lineNumber) + " of " + file;
    if (state.columnNumber != 0) where += ", column " + std::to_string(state.columnNumber);
    std::fprintf(stderr, "%s\n", where.c_str());
  }
  const std::string text = ErrorText(message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

int Run(int argc, char** argv) {
  Options options;
  bool haveColumns = false;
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
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else {
      positional.emplace_back(arg);
    }
  }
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

  TAdsConnection connection;
  TAdsTable table;
  table.SetAdsConnection(&connection);
  TerminalProgress progress;
  ColumnBoxes boxes(*options.profile, options.columns);
  ImportState state;
  std::string selected = options.file;
  ImportContext context{
      connection, table, progress, selected, boxes, state, SystemRegionalSettings()};
  int64_t posted = 0;
  try {
    ImportRun(*options.profile, !options.tab, !options.replace, context);
    posted = state.lineNumber;
  } catch (const Exception& error) {
    ReportFailure(progress, state, options.file, error.Message());
    return 1;
  } catch (const std::exception& error) {
    ReportFailure(progress, state, options.file, error.what());
    return 1;
  }
  progress.Finish();
  std::printf("%lld records imported into %s.adt\n", static_cast<long long>(posted),
              std::string(options.profile->tableBaseName).c_str());
  return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) { return quorvane::Run(argc, argv); }
