// quorvane-import --check as a pre-flight: for each thing the import does without a word, a small
// file that has it, the warning the check gives for it and the exit status; then the same file
// imported for real, showing that the import does what the warning said. Every kind of warning in
// the one list of them has such a file, which gives that kind and no other (but the spreadsheet's
// line where the kind is one of its signs). A clean file passes with exit status 0; a file with
// warnings and refusals mixed lists both in file order, with the counts.
// Each on tables in table files and on the test server: the check reads the same layouts from
// either and says the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "CheckWorkplace.h"
#include "CustomerWorkplace.h"
#include "import/preflight/CheckWarningKinds.h"
#include "support/CheckPlace.h"
#include "support/DirectorySnapshot.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

// Runs the import tool twice over the same small file, first as a check and then for real, and
// compares what the check foretold with what the tables hold afterwards. A table of cases pairs an
// input with one expected warning, an exit status and a function that inspects the import; one
// loop drives them all. The remaining tests fix the order of the report, the limit on repeated
// findings, the escaping of bytes and the closing lines of a failure. The check has to run before
// the import, since it must leave the tables as it found them.
constexpr int kClean = 0;
// Refusals outrank warnings: a check that lists both ends with 1, as in the mixed file below,
// which has 2 refusals and 7 warnings.
constexpr int kRefused = 1;
// Kept apart from 2, which the same tool returns for wrong usage, so a calling script can tell a
// file with warnings from a mistyped command.
constexpr int kWarned = 3;

struct WarningCase {
  const char* name;
  std::vector<std::string> args;  // the file is in.csv
  std::string file;
  std::string warning;  // one line the check writes, whole; "" for none at all
  int exitCode;
  // What the real import, with the same arguments, does; given its result and the directory.
  std::function<void(const ToolResult&, const CheckPlace&)> imported;
  std::vector<std::string> env = kUs;
  // Run by a copy of quorvane-import whose locale data cannot be loaded (BrokenInstall); "{data}"
  // in the warning stands for the path of its locale data.
  bool brokenInstall = false;
};

// A copy of quorvane-import as a broken install has it: where the program looks for the locale
// data (quorvane-locale.so, beside its bin folder) lies a file that is no library.
class BrokenInstall {
 public:
  BrokenInstall() {
    const std::filesystem::path bin = std::filesystem::path(dir_.path()) / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(QUORVANE_IMPORT_TOOL, bin / "quorvane-import");
    data_ = (bin / QUORVANE_LOCALE_MODULE_FROM_BIN).lexically_normal().string();
    std::filesystem::create_directories(std::filesystem::path(data_).parent_path());
    WriteBytes(data_, "not a library\n");
  }
  std::string program() const {
    return (std::filesystem::path(dir_.path()) / "bin" / "quorvane-import").string();
  }
  const std::string& data() const { return data_; }

 private:
  TempDir dir_;
  std::string data_;
};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::vector<WarningCase> WarningCases() {
  const std::vector<std::string> twoColumns = {"customers", "--columns", "1,2", "in.csv"};
  const std::vector<std::string> oneColumn = {"customers", "--columns", "1", "in.csv"};
  const auto records = [](size_t count) {
    return [count](const ToolResult& import, const CheckPlace& place) {
      EXPECT_EQ(import.exitCode, 0) << import.err;
      EXPECT_EQ(place.Records("customer.adt").size(), count);
    };
  };
  // The import fails and stores no customer.
  const auto storesNone = [](const ToolResult& import, const CheckPlace& place) {
    EXPECT_EQ(import.exitCode, 1) << import.err;
    EXPECT_EQ(place.Records("customer.adt").size(), 0u);
  };
  // The import succeeds, and the product table's dump holds the row.
  const auto dumps = [](std::string row) {
    return [=](const ToolResult& import, const CheckPlace& place) {
      ASSERT_EQ(import.exitCode, 0) << import.err;
      const ToolResult dump = place.Dump("product.adt");
      EXPECT_NE(dump.out.find(row), std::string::npos) << dump.out;
    };
  };
  // The import succeeds with count records, and record row holds text in the field at ordinal.
  const auto stores = [](size_t count, size_t row, size_t ordinal, std::string text) {
    return [=](const ToolResult& import, const CheckPlace& place) {
      ASSERT_EQ(import.exitCode, 0) << import.err;
      const auto stored = place.Records("customer.adt");
      ASSERT_EQ(stored.size(), count);
      EXPECT_EQ(stored[row][ordinal], text);
    };
  };
  return {
      {"a clean file", twoColumns, "Ann,Boston\r\nBob,Salem\r\n", "", kClean, records(2)},
      {"lines that end in LF alone (imported so with --as-is)",
       {"customers", "--columns", "1,2", "--as-is", "in.csv"},
       "Ann,Boston\nBob,Salem\n",
       "warning: line 1 holds 2 line feeds and is the only line: the file's lines end in LF "
       "alone, which the import reads as one line, one record; save it with CR LF line ends",
       kWarned,
       stores(1, 0, 1, "Boston\nBob")},
      {"a line feed inside one line", twoColumns, "Ann,Bos\nton\r\nBob,Salem\r\n",
       "warning: line 1 holds 1 line feed: lines that end in LF alone are read as one line",
       kWarned, stores(2, 0, 1, "Bos\nton")},
      {"a line with fewer columns", twoColumns, "Ann,Boston,MA\r\nBob,Salem\r\nCy,Lynn,MA\r\n",
       "warning: line 2 has 2 columns; most lines (2 of 3) have 3 columns", kWarned, records(3)},
      {"a value in double quotes",
       {"customers", "--columns", "1,2", "in.csv"},
       "\"Okafor, Bernard\",Springfield\r\n\"Lee, Ann\",Boston\r\n",
       "warning: line 1, column 1 (name): begins with a double quote: quotes are not read; they "
       "stay in the value, and a delimiter between them splits it",
       kWarned,
       [](const ToolResult& import, const CheckPlace& place) {
         ASSERT_EQ(import.exitCode, 0) << import.err;
         const auto stored = place.Records("customer.adt");
         ASSERT_EQ(stored.size(), 2u);
         EXPECT_EQ(stored[0][0], "\"Okafor");
         EXPECT_EQ(stored[0][1], " Bernard\"");
       }},
      {"a date cut to the expiry field",
       {"customers", "--columns", "1,,,,,,,,,,,2", "in.csv"},
       "Ann,12/31/2027\r\n",
       "warning: line 1, column 2 (expiration): cut from 10 to 7 bytes, stored as \"12/31/2\"",
       kWarned,
       stores(1, 0, 11, "12/31/2")},
      {"blanks longer than their field are no cut",
       {"customers", "--columns", "1,,,,,,,,,,,2", "in.csv"},
       "Ann,          \r\n",
       "",
       kClean,
       stores(1, 0, 11, "")},
      {"a long value cut to its field", oneColumn, std::string(100000, 'x') + "\r\n",
       "warning: line 1, column 1 (name): cut from 100000 to 40 bytes, stored as ...\"" +
           std::string(30, 'x') + "\"",
       kWarned, stores(1, 0, 0, std::string(40, 'x'))},
      {"a byte-order mark", twoColumns,
       "\xef\xbb\xbf"
       "Ann,Boston\r\n",
       "warning: line 1, column 1 (name): begins with a UTF-8 byte-order mark (\\xef\\xbb\\xbf), "
       "which is not read as one: it stays at the start of the value",
       kWarned,
       [](const ToolResult& import, const CheckPlace& place) {
         ASSERT_EQ(import.exitCode, 0) << import.err;
         const auto stored = place.Records("customer.adt");
         ASSERT_EQ(stored.size(), 1u);
         EXPECT_EQ(stored[0][0],
                   "\xef\xbb\xbf"
                   "Ann");
       }},
      {"a header row",
       {"customers", "--columns", "1,,,2", "in.csv"},
       "Customer Name,City\r\nAnn,Boston\r\n",
       "warning: line 1 reads as a header row (\"Customer Name\", \"City\" are titles of the "
       "page's fields): the import stores it as a record like any other line",
       kWarned,
       [](const ToolResult& import, const CheckPlace& place) {
         ASSERT_EQ(import.exitCode, 0) << import.err;
         const auto stored = place.Records("customer.adt");
         ASSERT_EQ(stored.size(), 2u);
         EXPECT_EQ(stored[0][0], "Customer Name");
         EXPECT_EQ(stored[0][3], "City");
       }},
      {"an empty line", oneColumn, "Ann\r\n\r\nBob\r\n",
       "warning: line 2 is empty: it becomes a record with no value from the file", kWarned,
       [](const ToolResult& import, const CheckPlace& place) {
         ASSERT_EQ(import.exitCode, 0) << import.err;
         const auto stored = place.Records("customer.adt");
         ASSERT_EQ(stored.size(), 3u);
         EXPECT_EQ(stored[1], CustomerRecord(13, ""));
       }},
      {"an empty last line", oneColumn, "Ann\r\nBob\r\n\r\n",
       "warning: line 3, the last line, is empty (the file ends in one line end more): it "
       "becomes a record with no value from the file",
       kWarned, records(3)},
      {"an empty last line that a second box refuses", twoColumns,
       "Ann,Boston\r\nBob,Salem\r\n\r\n",
       "warning: line 3, the last line, is empty (the file ends in one line end more): its one "
       "column is empty, and a box that names a later column refuses it",
       kRefused,
       [](const ToolResult& import, const CheckPlace& place) {
         EXPECT_EQ(import.exitCode, 1);
         EXPECT_EQ(import.LastErrorLine(), "List index out of bounds (1)");
         EXPECT_EQ(place.Records("customer.adt").size(), 2u);
       }},
      {"a Ctrl-Z inside a line", oneColumn,
       "Ann\r\nBo\x1a"
       "b\r\nCy\r\n",
       "warning: line 2 ends at a Ctrl-Z (byte 8 of the file): the import reads no further; 7 "
       "bytes after it are not read",
       kWarned, stores(2, 1, 0, "Bo")},
      {"a semicolon-delimited file", oneColumn, "Ann;Boston\r\nBob;Salem\r\n",
       "warning: no line holds a comma, but 2 of 2 hold 1 semicolon: the file looks "
       "semicolon-delimited (2 columns); with --delimiter ';' it is read so",
       kWarned, stores(2, 0, 0, "Ann;Boston")},
      {"a tab-delimited file read with commas", oneColumn, "Ann\tBoston\r\nBob\tSalem\r\n",
       "warning: no line holds a comma, but 2 of 2 hold 1 tab: the file looks tab-delimited (2 "
       "columns); with --tab it is read so",
       kWarned,
       [](const ToolResult& import, const CheckPlace& place) {
         ASSERT_EQ(import.exitCode, 0) << import.err;
         EXPECT_EQ(place.Records("customer.adt")[0][0], "Ann\tBoston");
         const ToolResult tabbed =
             place.Import({"customers", "--tab", "--columns", "1,2", "in.csv"});
         ASSERT_EQ(tabbed.exitCode, 0) << tabbed.err;
         const auto stored = place.Records("customer.adt");
         ASSERT_EQ(stored.size(), 4u);
         EXPECT_EQ(stored[2][0], "Ann");
         EXPECT_EQ(stored[2][1], "Boston");
       }},
      // The price takes the whole part, the vendor the decimals.
      {"prices written with a decimal comma",
       {"products", "--columns", "1,2,,3,4,5,6", "in.csv"},
       "Tools,Saw,5,1.50,2,00,Acme\r\nTools,Axe,3,2.25,7,50,Acme\r\n",
       "warning: on 2 of 2 lines column 5 (price) holds a whole number and column 6 two digits "
       "(line 1: \"2\" and \"00\"): numbers written with a decimal comma are split by the comma "
       "delimiter, price takes the whole part and column 6 the decimals",
       kWarned,
       dumps("Tools,Saw,5,0.00,1.50,2.00,,00,")},
      {"whole numbers side by side under a decimal point are no decimal commas",
       {"products", "--columns", "1,2,,3,4,5,6", "in.csv"},
       "Tools,Saw,5,20,35,Acme\r\nTools,Axe,3,12,18,Acme\r\n",
       "",
       kClean,
       dumps("Tools,Saw,5,0.00,20.00,35.00,,Acme,")},
      {"the same under a decimal comma",
       {"products", "--columns", "1,2,,3,4,5,6", "in.csv"},
       "Tools,Saw,5,20,35,Acme\r\nTools,Axe,3,12,18,Acme\r\n",
       "warning: on 2 of 2 lines column 4 (cost) holds a whole number and column 5 two digits "
       "(line 1: \"20\" and \"35\"): numbers written with a decimal comma are split by the comma "
       "delimiter, cost takes the whole part and column 5 the decimals",
       kWarned,
       dumps("Tools,Saw,5,0.00,20.00,35.00,,Acme,"),
       {"LC_ALL=de_DE.UTF-8"}},
      {"a box that names no column",
       {"customers", "--columns", "1,x", "in.csv"},
       "a,b\r\nc,d\r\n",
       "warning: --columns item 2 (address1) is \"x\", which is no column number: the import "
       "refuses every line that reaches it; only the first is listed",
       kRefused,
       [](const ToolResult& import, const CheckPlace& place) {
         EXPECT_EQ(import.exitCode, 1);
         EXPECT_EQ(import.LastErrorLine(), "'x' is not a valid integer value.");
         EXPECT_EQ(place.Records("customer.adt").size(), 0u);
       }},
      // "1.5" and "2.5" are read with the United States decimal point.
      {"a locale that is not known",
       {"products", "--columns", "1,2,,3,4,5,6", "in.csv"},
       "Tools,Saw,5,1.5,2.5,Acme\r\n",
       "warning: the locale \"xx_YY.UTF-8\" (LC_ALL) is not one Qt knows: the United States "
       "settings are used instead: decimal separator \".\", dates M/d/yyyy with \"/\", times "
       "with \":\" and AM/PM",
       kWarned,
       dumps("Tools,Saw,5,0.00,1.50,2.50,,Acme,"),
       {"LC_ALL=xx_YY.UTF-8"}},
      // The same file read the same way when the locale data cannot be loaded.
      {"a locale named in a broken install",
       {"products", "--columns", "1,2,,3,4,5,6", "in.csv"},
       "Tools,Saw,5,1.5,2.5,Acme\r\n",
       "warning: the locale \"de_DE.UTF-8\" (LC_ALL) cannot be looked up: the locale data, {data}, "
       "cannot be loaded ({data}: file too short): the United States settings are used instead: "
       "decimal separator \".\", dates M/d/yyyy with \"/\", times with \":\" and AM/PM",
       kWarned,
       dumps("Tools,Saw,5,0.00,1.50,2.50,,Acme,"),
       {"LC_ALL=de_DE.UTF-8"},
       true},
      {"semicolons with decimal commas",
       {"products", "--columns", "1", "in.csv"},
       "Tools;Saw;5;1,50;2,00\r\nTools;Axe;3;2,25;7,50\r\n",
       "warning: every comma stands between digits, as decimal commas do, and 2 of 2 hold 4 "
       "semicolons: the file looks semicolon-delimited (5 columns) with decimal commas: read it "
       "with --delimiter ';' and --locale of a country that writes them (e.g. --locale de_DE)",
       kWarned,
       dumps("Tools;Saw;5;1,")},
      {"a spreadsheet's quoted fields",
       {"customers", "--columns", "1,2", "in.csv"},
       "\"Lee, Ann\",Boston\r\n",
       "warning: this looks like a spreadsheet's CSV export (quoted fields): read it with --csv",
       kWarned,
       records(1)},
      {"UTF-8 text read as 8-bit text", twoColumns, "M\xc3\xbcller,Boston\r\n",
       "warning: line 1, column 1 (name): \"M\xc3\xbcller\" is UTF-8 text, but the table keeps "
       "8-bit text, where it reads as \"M\xc3\x83\xc2\xbcller\": read the file with --encoding "
       "utf-8",
       kWarned, records(1)},
      {"Windows-1252 text read as UTF-8",
       {"customers", "--columns", "1,2", "--encoding", "utf-8", "in.csv"},
       "M\xfcller,Boston\r\n",
       "warning: 1 line holds text that is not UTF-8 but reads as Windows-1252 (line 1, column 1 "
       "(name): \"M\xc3\xbcller\"): the file looks Windows-1252 or Latin-1: read it with "
       "--encoding windows-1252",
       kRefused,
       storesNone},
      {"a number with more decimals than its field keeps",
       {"products", "--columns", "1,2,,3,4", "in.csv"},
       "Tools,Saw,5,1.999\r\n",
       "warning: line 1, column 4 (cost): 1.999 becomes 2.00 (cost keeps 2 decimals)",
       kWarned,
       dumps("Tools,Saw,5,0.00,2.00,")},
      {"a number outside its field's range",
       {"products", "--columns", "1,2,,3,4", "in.csv"},
       "Tools,Saw,5,123456789\r\n",
       "warning: line 1, column 4 (cost): \"123456789\" is outside the range of cost (numeric 10 "
       "with 2 decimals): -999999.99 to 9999999.99",
       kRefused,
       [](const ToolResult& import, const CheckPlace&) {
         EXPECT_EQ(import.exitCode, 1);
         EXPECT_EQ(import.LastErrorLine(), "AdsTable1: Numeric out of range.");
       }},
      {"every box empty",
       {"customers", "in.csv"},
       "Ann,Boston\r\n",
       "warning: every \"Field #\" box is empty (no --columns): every line becomes a record with "
       "no value from the file, which the import refuses unless --as-is: name the columns with "
       "--columns",
       kWarned,
       storesNone},
  };
}

// For each kind of warning the check gives (CheckWarningKinds.h, the one list of them), the case
// of WarningCases whose file raises it, and how many warning lines that file gives in all: its
// kind's alone, and where the kind is a sign of a spreadsheet's export, the spreadsheet's line it
// makes (and, for the spreadsheet, the one sign its file has). A kind with no case here fails
// EveryKindHasAFileOfItsOwn; a case whose file no longer raises its kind, or raises another,
// fails EachWarningAndWhatTheImportThenDoes. So the list is held to the code that raises the
// warnings, as WarningListTest holds it to the README and the manual page.
struct KindCase {
  std::string_view kind;
  std::string_view caseName;
  size_t warnings;
};
constexpr KindCase kKindCases[] = {
    {"line-feeds", "a line feed inside one line", 2},
    {"lf-file", "lines that end in LF alone (imported so with --as-is)", 2},
    {"column-counts", "a line with fewer columns", 1},
    {"double-quote", "a value in double quotes", 3},  // a line each
    {"cut", "a date cut to the expiry field", 1},
    {"byte-order-mark", "a byte-order mark", 2},
    {"header-row", "a header row", 2},
    {"empty-line", "an empty line", 1},
    {"empty-last-line", "an empty last line", 1},
    {"ctrl-z", "a Ctrl-Z inside a line", 1},
    {"other-delimiter", "a semicolon-delimited file", 1},
    {"semicolons-and-decimal-commas", "semicolons with decimal commas", 2},
    {"spreadsheet", "a spreadsheet's quoted fields", 2},
    {"utf8-text", "UTF-8 text read as 8-bit text", 2},
    {"not-utf8", "Windows-1252 text read as UTF-8", 1},
    {"rounded", "a number with more decimals than its field keeps", 1},
    {"out-of-range", "a number outside its field's range", 1},
    {"every-box-empty", "every box empty", 1},
    {"decimal-commas", "prices written with a decimal comma", 1},
    {"no-column-number", "a box that names no column", 1},
    {"unknown-locale", "a locale that is not known", 1},
    {"no-locale-data", "a locale named in a broken install", 1},
};

const KindCase* KindCaseOf(std::string_view caseName) {
  for (const KindCase& c : kKindCases) {
    if (c.caseName == caseName) return &c;
  }
  return nullptr;
}

// The parameter says where the tables live; each test hands it to CheckPlace and otherwise runs
// the same steps for every backend.
class PreflightToolTest : public ::testing::TestWithParam<Backend> {};

// The empty first argument leaves the test names without a prefix. The function at the end
// supplies the suffix, which GoogleTest requires to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, PreflightToolTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(PreflightToolTest, EachWarningAndWhatTheImportThenDoes) {
  for (const WarningCase& c : WarningCases()) {
    SCOPED_TRACE(c.name);
    CheckPlace place(GetParam());
    place.Write("in.csv", c.file);
    const auto records = [&] {
      return std::pair{place.Records("customer.adt"), place.Records("product.adt")};
    };
    const auto recordsBefore = records();
    const DirectorySnapshot before = Snapshot(place.path());
    std::optional<BrokenInstall> broken;
    if (c.brokenInstall) broken.emplace();
    const auto run = [&](std::vector<std::string> args) {
      return broken ? RunTool(broken->program(), args, place.path(), place.place().Env(c.env))
                    : place.Import(args, c.env);
    };
    std::vector<std::string> checkArgs = c.args;
    checkArgs.insert(checkArgs.end() - 1, "--check");
    const ToolResult check = run(checkArgs);
    const std::string warning = broken ? Replaced(c.warning, "{data}", broken->data()) : c.warning;
    EXPECT_EQ(check.exitCode, c.exitCode) << check.out << check.err;
    EXPECT_TRUE(Snapshot(place.path()) == before) << Names(Snapshot(place.path()));
    EXPECT_TRUE(records() == recordsBefore) << "the check stored records";
    const std::vector<std::string> lines = Lines(check.out);
    ASSERT_FALSE(lines.empty()) << check.err;
    size_t warnings = 0;
    for (const std::string& line : lines) warnings += line.rfind("warning: ", 0) == 0 ? 1 : 0;
    if (c.warning.empty()) {
      EXPECT_EQ(warnings, 0u) << check.out;
    } else {
      EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end()) << check.out;
    }
    if (const KindCase* kind = KindCaseOf(c.name)) {
      EXPECT_EQ(warnings, kind->warnings) << kind->kind << ": " << check.out;
    }
    // The summary counts the warnings listed.
    const std::string summaryEnd =
        ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    EXPECT_TRUE(lines.back().size() >= summaryEnd.size() &&
                lines.back().compare(lines.back().size() - summaryEnd.size(), summaryEnd.size(),
                                     summaryEnd) == 0)
        << lines.back();

    const ToolResult import = run(c.args);
    c.imported(import, place);
  }
}

// Every kind of warning in the one list has a case here whose file raises it, and every kind a
// case is for is in the list (the check itself is run on each in
// EachWarningAndWhatTheImportThenDoes).
TEST(PreflightWarningKinds, EveryKindHasAFileOfItsOwn) {
  const std::vector<WarningCase> cases = WarningCases();
  std::set<std::string_view> listed;
  for (const CheckWarningKind& kind : kCheckWarningKinds) {
    listed.insert(kind.name);
    const auto found = std::find_if(std::begin(kKindCases), std::end(kKindCases),
                                    [&](const KindCase& c) { return c.kind == kind.name; });
    ASSERT_NE(found, std::end(kKindCases)) << kind.name << " has no file that raises it";
    const auto raised = std::find_if(cases.begin(), cases.end(), [&](const WarningCase& c) {
      return c.name == found->caseName;
    });
    ASSERT_NE(raised, cases.end()) << kind.name << ": no case \"" << found->caseName << "\"";
    EXPECT_FALSE(raised->warning.empty()) << kind.name;
  }
  for (const KindCase& c : kKindCases) {
    EXPECT_TRUE(listed.count(c.kind)) << c.kind << " is not in CheckWarningKinds.h";
  }
}

// Refusals and warnings in file order, the warnings about the whole file after the lines, and the
// counts in the summary; the first refusal listed is still where the import stops.
TEST_P(PreflightToolTest, WarningsAndRefusalsMixedInFileOrder) {
  CheckPlace place(GetParam());
  place.Write("in.csv", "Name,Address\r\n\"Lee, Ann\",Boston\r\nBob\r\n\r\nCy,Salem\r\n" +
                            std::string(50, 'x') + ",Lynn\r\nDee,Rome\r\n\x1azz");
  const std::vector<std::string> args = {"customers", "--columns", "1,2", "in.csv"};
  const ToolResult check = place.Check(args);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out,
            "warning: line 1 reads as a header row (\"Name\" is the title of the page's fields): "
            "the import stores it as a record like any other line\n"
            "warning: line 2, column 1 (name): begins with a double quote: quotes are not read; "
            "they stay in the value, and a delimiter between them splits it\n"
            "line 3, column 2 (address1): List index out of bounds (1)\n"
            "line 4, column 2 (address1): List index out of bounds (1)\n"
            "warning: line 4 is empty: its one column is empty, and a box that names a later "
            "column refuses it\n"
            "warning: line 6, column 1 (name): cut from 50 to 40 bytes, stored as ...\"" +
                std::string(30, 'x') +
                "\"\n"
                "warning: line 7 ends at a Ctrl-Z (byte 118 of the file): the import reads no "
                "further; 2 bytes after it are not read\n"
                "warning: line 2 has 3 columns; most lines (4 of 6) have 2 columns\n"
                "warning: line 3 has 1 column; most lines (4 of 6) have 2 columns\n"
                "warning: this looks like a spreadsheet's CSV export (quoted fields and a header "
                "row): read it with --csv --header --columns auto\n"
                "7 lines, 2 would be refused, 8 warnings\n");
  const ToolResult import = place.Import(args);
  EXPECT_EQ(import.exitCode, 1);
  EXPECT_NE(import.err.find("line 3 of in.csv, column 2\n"), std::string::npos) << import.err;
  EXPECT_EQ(place.Records("customer.adt").size(), 2u);
}

// Past a few dozen lines of one kind, the rest is one line with its count.
TEST_P(PreflightToolTest, AFindingOnEveryLineIsNamedAFewDozenTimesThenCounted) {
  CheckPlace place(GetParam());
  std::string file;
  for (int i = 0; i < 100; ++i) file += "\"Lee, Ann\",Boston\r\n";
  for (int i = 0; i < 50; ++i) file += "Bob\r\n";
  place.Write("in.csv", file);
  const ToolResult check = place.Check({"customers", "--columns", "1", "in.csv"});
  EXPECT_EQ(check.exitCode, 3) << check.err;
  const std::vector<std::string> lines = Lines(check.out);
  size_t quoted = 0;
  for (const std::string& line : lines) {
    quoted += line.find("begins with a double quote") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(quoted, 36u);
  const auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("warning: and 64 more lines begin a value with a double quote")) << check.out;
  std::string named = "warning: lines 101";
  for (int i = 102; i <= 136; ++i) named += ", " + std::to_string(i);
  named += " and 14 more have 1 column; most lines (100 of 150) have 3 columns";
  EXPECT_TRUE(has(named)) << check.out;
  EXPECT_TRUE(
      has("warning: this looks like a spreadsheet's CSV export (quoted fields): read it "
          "with --csv"))
      << check.out;
  EXPECT_EQ(lines.back(), "150 lines, 0 would be refused, 39 warnings");
}

// No byte of the data reaches the terminal as it is when it would steer it or show nothing:
// control bytes, C1 controls, invalid UTF-8 and a byte-order mark are written as escapes by the
// preview, the check and a failing import's report alike.
TEST_P(PreflightToolTest, ControlBytesAndAByteOrderMarkAreShownAsEscapesEverywhere) {
  CheckPlace place(GetParam(), "name character 20\nflag logical\nindex name name\n");
  place.Write("in.csv",
              "\xef\xbb\xbf"
              "Ann\x1b[2J,T\xe2\x80\x8b\xef\xbb\xbf\x9b\xc2\x9b\x7f\r\n");
  const std::string flag = "T\\xe2\\x80\\x8b\\xef\\xbb\\xbf\\x9b\\xc2\\x9b\\x7f";
  const auto noRawControls = [](const std::string& text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\n') || byte >= 0x7f) return false;
    }
    return true;
  };

  const ToolResult preview = place.Import({"--preview", "in.csv"});
  EXPECT_EQ(preview.exitCode, 0) << preview.err;
  EXPECT_EQ(preview.out,
            "line 1: 2 columns\n    1  \"\\xef\\xbb\\xbfAnn\\x1b[2J\"\n    2  \"" + flag +
                "\"\nwarning: line 1, column 1: begins with a UTF-8 byte-order mark "
                "(\\xef\\xbb\\xbf), which is not read as one: it stays at the start of the "
                "value\nwarning: this looks like a spreadsheet's CSV export (a byte-order mark and "
                "UTF-8 text): read it with --csv --encoding utf-8\n");

  const std::vector<std::string> args = {"customers", "--columns", "1,2", "in.csv"};
  const ToolResult check = place.Check(args);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_TRUE(noRawControls(check.out)) << check.out;
  EXPECT_EQ(Lines(check.out)[0], "line 1, column 2 (flag): '" + flag +
                                     "' is not a valid boolean value for field 'flag'");

  const ToolResult import = place.Import(args);
  EXPECT_EQ(import.exitCode, 1);
  EXPECT_TRUE(noRawControls(import.err)) << import.err;
  EXPECT_EQ(import.LastErrorLine(), "'" + flag + "' is not a valid boolean value for field 'flag'");
}

// The line before the last of a failed import's report: the column counts of a line that lacks
// the column, with the other delimiter where it would split the line; the file of an I/O error.
TEST_P(PreflightToolTest, AFailedImportSaysWhatTheLineHoldsAndWhichFileFailed) {
  // Expects the last two lines of the error output: hint is the one before the last, last the
  // error itself.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string file;
    std::string hint;
    std::string last;
  };
  // Box numbers count from 1 and the index in the message from 0, so a box that asks for column 3
  // of a shorter line gives "List index out of bounds (2)".
  const Case cases[] = {
      {"a tab-delimited file read with commas",
       {"customers", "--columns", "1,3", "in.csv"},
       "Ann\tBoston\tMA\r\n",
       "the line has 1 column split at commas; split at tabs (--tab) it has 3",
       "List index out of bounds (2)"},
      {"a comma-delimited file read with tabs",
       {"customers", "--tab", "--columns", "1,2", "in.csv"},
       "Ann,Boston\r\n",
       "the line has 1 column split at tabs; split at commas (without --tab) it has 2",
       "List index out of bounds (1)"},
      {"a short line that no delimiter helps",
       {"customers", "--columns", "1,3", "in.csv"},
       "Ann,Boston,MA\r\nBob,Salem\r\n",
       "the line has 2 columns split at commas",
       "List index out of bounds (2)"},
      {"a file that is not there",
       {"customers", "--columns", "1", "gone.csv"},
       "",
       "source file: gone.csv",
       "File not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckPlace place(GetParam());
    place.Write("in.csv", c.file);
    for (const bool check : {false, true}) {
      const ToolResult result = check ? place.Check(c.args) : place.Import(c.args);
      // An empty file text marks the case whose arguments name gone.csv. That is the one failure
      // the check reports in the same two lines as the import, so it is compared in both modes.
      if (check && !c.file.empty()) continue;  // a check lists the refusal instead
      EXPECT_EQ(result.exitCode, 1);
      const std::vector<std::string> lines = Lines(result.err);
      // Two lines are needed before size() - 2 can be used as an index.
      ASSERT_GE(lines.size(), 2u) << result.err;
      EXPECT_EQ(lines[lines.size() - 2], c.hint);
      EXPECT_EQ(lines.back(), c.last);
    }
  }
}

}  // namespace
}  // namespace quorvane::testing
