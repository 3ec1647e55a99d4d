// quorvane-import's command line read in the process: what each arguments list asks for, and the
// usage error of each list that is wrong, in the words the tool prints.
#include "tools/ImportOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

using Action = ImportOptions::Action;

// Both kinds of refusal are pinned here. A fault in a single argument is told where it is met, so
// "--bad --lines=0 customers" reports --bad although the --lines value is wrong too and no file is
// given. A clash between options cannot depend on their order: "--check --preview a.csv" gets the
// --preview message even though --check was read first, and --lines may stand before --preview, as
// an accepted list further down shows.
TEST(ImportOptions, RefusesWhatIsWrongWithItsReason) {
  const struct {
    const char* name;
    // The arguments alone, without the program's name in front. A value may be its own element or
    // joined with '='; the --lines rows use both forms, since the two must be refused in the same
    // words.
    std::vector<std::string> args;
    // The whole message, compared for equality and not searched for, so rewording a message means
    // changing its rows here. Where a value is refused the message quotes it unaltered, blanks
    // included: " 3" must come back as ' 3'. The 20 digits of 99999999999999999999 exceed even a
    // 64-bit long, whose largest value has 19, and must be refused rather than wrapped or cut to
    // the limit.
    std::string problem;
  } cases[] = {
      {"nothing", {}, "expected a page and a FILE"},
      {"a page alone", {"customers"}, "expected a page and a FILE"},
      {"three positional", {"customers", "a.csv", "b.csv"}, "expected a page and a FILE"},
      {"unknown page", {"suppliers", "a.csv"}, "unknown page suppliers (customers or products)"},
      {"the page's name in the singular",
       {"customer", "a.csv"},
       "unknown page customer (customers or products)"},
      {"unknown option", {"customers", "--append", "a.csv"}, "unknown option --append"},
      {"a single letter option", {"-x", "customers", "a.csv"}, "unknown option -x"},
      {"--columns without its list", {"customers", "a.csv", "--columns"}, "--columns needs a list"},
      {"more --columns items than boxes",
       {"products", "--columns=1,2,3,4,5,6,7,8", "a.csv"},
       "--columns has 8 items, but the page has 7 boxes"},
      {"--lines without its number", {"--preview", "a.csv", "--lines"}, "--lines needs a number"},
      {"--lines of 0",
       {"--preview", "--lines", "0", "a.csv"},
       "--lines needs a whole number from 1 up, not '0'"},
      {"--lines negative",
       {"--preview", "--lines=-3", "a.csv"},
       "--lines needs a whole number from 1 up, not '-3'"},
      {"--lines with a sign",
       {"--preview", "--lines=+3", "a.csv"},
       "--lines needs a whole number from 1 up, not '+3'"},
      {"--lines with a leading space",
       {"--preview", "--lines", " 3", "a.csv"},
       "--lines needs a whole number from 1 up, not ' 3'"},
      {"--lines with text after the digits",
       {"--preview", "--lines=3x", "a.csv"},
       "--lines needs a whole number from 1 up, not '3x'"},
      {"--lines empty",
       {"--preview", "--lines=", "a.csv"},
       "--lines needs a whole number from 1 up, not ''"},
      {"--lines beyond a long",
       {"--preview", "--lines=99999999999999999999", "a.csv"},
       "--lines needs a whole number from 1 up, not '99999999999999999999'"},
      {"--lines without --preview",
       {"customers", "--lines=3", "a.csv"},
       "--lines belongs to --preview"},
      {"--preview with a page",
       {"--preview", "customers", "a.csv"},
       "--preview expects a FILE and no page"},
      {"--preview without a file", {"--preview"}, "--preview expects a FILE and no page"},
      {"--preview with --columns",
       {"--preview", "--columns=1", "a.csv"},
       "--preview takes only --tab, --csv, --delimiter, --header, --encoding, --lines and a FILE"},
      {"--preview with --replace",
       {"--preview", "--replace", "a.csv"},
       "--preview takes only --tab, --csv, --delimiter, --header, --encoding, --lines and a FILE"},
      {"--preview with --check",
       {"--check", "--preview", "a.csv"},
       "--preview takes only --tab, --csv, --delimiter, --header, --encoding, --lines and a FILE"},
      {"the first wrong argument is the one told",
       {"--bad", "--lines=0", "customers"},
       "unknown option --bad"},
      {"a wrong argument before --help", {"--bad", "--help"}, "unknown option --bad"},
      {"--update-by without its field",
       {"products", "a.csv", "--update-by"},
       "--update-by needs a field name"},
      {"--update-by empty",
       {"products", "--update-by=", "a.csv"},
       "--update-by needs a field name"},
      {"--update-by with --replace",
       {"products", "--update-by", "BARCODE", "--replace", "a.csv"},
       "--update-by and --replace do not go together"},
      {"--blank of another word",
       {"products", "--update-by=BARCODE", "--blank=empty", "a.csv"},
       "--blank needs keep or clear, not 'empty'"},
      {"--update-by with --rejects",
       {"products", "--update-by", "BARCODE", "--rejects", "r.csv", "a.csv"},
       "--update-by and --rejects do not go together"},
      {"--blank without --update-by",
       {"products", "--blank", "clear", "a.csv"},
       "--blank belongs to --update-by"},
      {"--preview with --once",
       {"--preview", "--once", "a.csv"},
       "--preview takes only --tab, --csv, --delimiter, --header, --encoding, --lines and a FILE"},
      {"--delimiter of another byte",
       {"customers", "--delimiter", ":", "a.csv"},
       "--delimiter takes , ; | or tab, not ':'"},
      {"--delimiter without its byte",
       {"customers", "a.csv", "--delimiter"},
       "--delimiter needs a delimiter: , ; | or tab"},
      {"--tab and another --delimiter",
       {"customers", "--tab", "--delimiter=;", "a.csv"},
       "--tab and --delimiter name two delimiters"},
      {"an unknown --encoding",
       {"customers", "--encoding", "utf-16", "a.csv"},
       "--encoding takes utf-8, windows-1252 or latin-1, not 'utf-16'"},
      {"--locale empty",
       {"customers", "--locale=", "a.csv"},
       "--locale needs a locale name, e.g. de_DE"},
      {"--rejects without its file", {"customers", "a.csv", "--rejects"}, "--rejects needs a FILE"},
      {"--columns auto without --header",
       {"customers", "--csv", "--columns", "auto", "a.csv"},
       "--columns auto needs --header"},
      {"--rejects with --check",
       {"customers", "--check", "--rejects", "r.csv", "a.csv"},
       "--rejects belongs to the import, not to --check"},
      {"--preview with --rejects",
       {"--preview", "--rejects", "r.csv", "a.csv"},
       "--preview takes only --tab, --csv, --delimiter, --header, --encoding, --lines and a FILE"},
  };
  // The rows are independent, and the checks are EXPECT, so one wrong message does not hide the
  // rows after it. The name is streamed into both checks because the loop sets no trace that would
  // tell which row failed.
  for (const auto& c : cases) {
    const ImportOptions options = ReadImportOptions(c.args, "");
    // Checked apart from the text: a problem that was filled in while the action stayed an import
    // would still let the caller go on.
    EXPECT_EQ(options.action, Action::kUsageError) << c.name;
    EXPECT_EQ(options.problem, c.problem) << c.name;
  }
}

// An update by key is no action of its own but a setting on an import or a check: the same
// --update-by gives kImport alone and kCheck beside --check. The row with --csv, --header and
// --encoding proves just that the combination is accepted; the values these options set are
// compared in ReadsTheReadingAndWhatGoesWithIt.
TEST(ImportOptions, ReadsUpdateByKeyAndOnce) {
  const struct {
    std::vector<std::string> args;
    // The field name as typed. "barcode" stays in lower case here, so whoever looks the field up
    // in the table has to deal with the case.
    std::string updateBy;
    // True for --blank clear alone. Leaving --blank out and giving --blank=keep both yield false,
    // which makes keeping the stored value the default.
    bool clearBlanks;
    bool once;
    Action action;
  } cases[] = {
      {{"products", "--update-by", "BARCODE", "a.csv"}, "BARCODE", false, false, Action::kImport},
      {{"products", "--update-by=barcode", "--blank", "clear", "a.csv"},
       "barcode",
       true,
       false,
       Action::kImport},
      {{"products", "--update-by", "BARCODE", "--blank=keep", "--check", "a.csv"},
       "BARCODE",
       false,
       false,
       Action::kCheck},
      {{"customers", "--once", "a.csv"}, "", false, true, Action::kImport},
      // An update reads a spreadsheet's export as the append does.
      {{"products", "--update-by", "BARCODE", "--csv", "--header", "--encoding", "latin1", "a.csv"},
       "BARCODE",
       false,
       false,
       Action::kImport},
  };
  for (const auto& c : cases) {
    const ImportOptions options = ReadImportOptions(c.args, "");
    // The rows have no name, so the problem text is streamed instead: if a list is refused by
    // mistake, the action differs and the message shows the reason.
    EXPECT_EQ(options.action, c.action) << options.problem;
    EXPECT_EQ(options.updateBy, c.updateBy);
    EXPECT_EQ(options.clearBlanks, c.clearBlanks);
    EXPECT_EQ(options.once, c.once);
    // Compared with a fixed name and not a column of the table, so a row added above has to end up
    // with a.csv as its file.
    EXPECT_EQ(options.file, "a.csv");
  }
}

// Accepted lists, with what they leave in the options. Reading goes from left to right and ends at
// --help or --version: "customers --help --bad" is help, while "--bad --help" is refused in the
// test of the refusals. "--preview --version" is accepted although a preview without a file is an
// error, so the checks on the whole list must not run once such an option has been met.
TEST(ImportOptions, ReadsWhatTheRunIsToDo) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    Action action;
    // Compared by address, so the options must point at the shared profile object and not at a
    // copy. A preview takes no page and leaves this null; code that uses the profile has to look
    // at the action first.
    const ImportProfile* profile;
    // The items stay text, and an empty one keeps its place: "3,,1" gives "3", "", "1", three
    // items for the first three boxes. Dropping the empty item would move the 1 to the second box.
    // A repeated --columns replaces the earlier list instead of adding to it, so "9" is gone after
    // "1,2".
    std::vector<std::string> columns;
    bool tab;
    bool replace;
    // 10 unless --lines says otherwise, and it holds that default for imports and checks too,
    // where --lines itself is refused.
    long previewLines;
    std::string file;
  } cases[] = {
      {"an import",
       {"customers", "a.csv"},
       Action::kImport,
       &CustomerProfile,
       {},
       false,
       false,
       10,
       "a.csv"},
      {"the options before and after the positional ones",
       {"--tab", "products", "--replace", "a.txt", "--columns", "3,,1"},
       Action::kImport,
       &ProductProfile,
       {"3", "", "1"},
       true,
       true,
       10,
       "a.txt"},
      {"a joined --columns, the last one counts",
       {"customers", "--columns=9", "--columns=1,2", "a.csv"},
       Action::kImport,
       &CustomerProfile,
       {"1", "2"},
       false,
       false,
       10,
       "a.csv"},
      {"an empty --columns is one empty item",
       {"customers", "--columns=", "a.csv"},
       Action::kImport,
       &CustomerProfile,
       {""},
       false,
       false,
       10,
       "a.csv"},
      {"a check",
       {"customers", "--check", "a.csv"},
       Action::kCheck,
       &CustomerProfile,
       {},
       false,
       false,
       10,
       "a.csv"},
      {"a check in replace mode",
       {"--replace", "--check", "products", "a.csv"},
       Action::kCheck,
       &ProductProfile,
       {},
       false,
       true,
       10,
       "a.csv"},
      {"a preview",
       {"--preview", "a.csv"},
       Action::kPreview,
       nullptr,
       {},
       false,
       false,
       10,
       "a.csv"},
      {"a preview with its lines, tab-delimited",
       {"--preview", "--lines", "3", "--tab", "a.txt"},
       Action::kPreview,
       nullptr,
       {},
       true,
       false,
       3,
       "a.txt"},
      {"a joined --lines",
       {"--lines=25", "--preview", "a.csv"},
       Action::kPreview,
       nullptr,
       {},
       false,
       false,
       25,
       "a.csv"},
      {"after -- an argument with a dash is a file",
       {"customers", "--", "--tab"},
       Action::kImport,
       &CustomerProfile,
       {},
       false,
       false,
       10,
       "--tab"},
      {"a lone dash is a file",
       {"customers", "-"},
       Action::kImport,
       &CustomerProfile,
       {},
       false,
       false,
       10,
       "-"},
      {"--help wins where it stands",
       {"customers", "--help", "--bad"},
       Action::kHelp,
       nullptr,
       {},
       false,
       false,
       10,
       ""},
      {"-h", {"-h"}, Action::kHelp, nullptr, {}, false, false, 10, ""},
      {"--version",
       {"--preview", "--version"},
       Action::kVersion,
       nullptr,
       {},
       false,
       false,
       10,
       ""},
  };
  for (const auto& c : cases) {
    // A recognisable connection text is passed here so that the last check of the loop can tell it
    // reached the options unchanged.
    const ImportOptions options = ReadImportOptions(c.args, "dbname=shop");
    EXPECT_EQ(options.action, c.action) << c.name;
    EXPECT_EQ(options.problem, "") << c.name;
    // For help and version the remaining columns of the row are mere filling: the reading may have
    // stopped halfway, so what the other fields hold then is not promised. The empty problem is
    // still required, hence its check above this line.
    if (c.action == Action::kHelp || c.action == Action::kVersion) continue;
    EXPECT_EQ(options.profile, c.profile) << c.name;
    EXPECT_EQ(options.columns, c.columns) << c.name;
    EXPECT_EQ(options.tab, c.tab) << c.name;
    EXPECT_EQ(options.replace, c.replace) << c.name;
    EXPECT_EQ(options.previewLines, c.previewLines) << c.name;
    EXPECT_EQ(options.file, c.file) << c.name;
    // Holds for the preview rows as well, though they name no page: the text is handed on whatever
    // the action.
    EXPECT_EQ(options.database, "dbname=shop") << c.name;
  }
}

// One long list mixes the separate and the joined form of a value, and puts options together that
// depend on each other: --columns=auto is refused without --header.
TEST(ImportOptions, ReadsTheReadingAndWhatGoesWithIt) {
  const ImportOptions options = ReadImportOptions(
      {"products", "--csv", "--delimiter", ";", "--header", "--columns=auto", "--encoding=UTF-8",
       "--locale", "de_DE", "--rejects=r.csv", "--as-is", "a.csv"},
      "");
  // ASSERT, because after a usage error the fields below would fail one by one and bury the
  // message that explains them.
  ASSERT_EQ(options.action, Action::kImport) << options.problem;
  EXPECT_EQ(options.reading.rules, LineRules::kCsv);
  EXPECT_EQ(options.reading.delimiter, ';');
  EXPECT_TRUE(options.reading.header);
  // Given as "UTF-8" above, while the tool's own messages write utf-8: the case of the name must
  // not matter.
  EXPECT_EQ(options.reading.encoding, TextEncoding::kUtf8);
  EXPECT_TRUE(options.columnsAuto);
  // "auto" sets the flag and is not kept as an item, so an empty list has two meanings: no
  // --columns at all, or columns to be taken from the header. Callers must ask columnsAuto to tell
  // them apart.
  EXPECT_TRUE(options.columns.empty());
  EXPECT_EQ(options.locale, "de_DE");
  EXPECT_EQ(options.rejects, "r.csv");
  EXPECT_TRUE(options.asIs);
  // The flag stands for the tab alone; another delimiter, here the semicolon, leaves it false.
  EXPECT_FALSE(options.tab);
  // --delimiter tab is --tab; without either, the comma and the window's reading.
  const ImportOptions tabs = ReadImportOptions({"customers", "--delimiter=tab", "a.csv"}, "");
  // The tab is recorded twice, in this flag and in reading.delimiter, and the two have to agree
  // whichever option named it.
  EXPECT_TRUE(tabs.tab);
  EXPECT_EQ(tabs.reading.delimiter, '\t');
  const ImportOptions plain = ReadImportOptions({"customers", "a.csv"}, "");
  EXPECT_TRUE(plain.reading.IsPlain());
  EXPECT_EQ(plain.reading.delimiter, ',');
  const ImportOptions preview =
      ReadImportOptions({"--preview", "--csv", "--encoding", "latin-1", "a.csv"}, "");
  ASSERT_EQ(preview.action, Action::kPreview) << preview.problem;
  // "latin-1" is the spelling in the tool's messages; "latin1", used in an update row above, is
  // accepted too.
  EXPECT_EQ(preview.reading.encoding, TextEncoding::kLatin1);
}

// A list with n commas gives n + 1 items, so the empty list is one empty item and "," is two.
// Nothing is trimmed or checked: " 1 ,x," yields " 1 ", "x" and a last empty item. Judging the
// items is left to the code that uses them.
TEST(ImportOptions, SplitsAColumnsListAtEveryComma) {
  const struct {
    std::string list;
    std::vector<std::string> items;
  } cases[] = {
      {"", {""}},
      {"1", {"1"}},
      {"1,2", {"1", "2"}},
      {",", {"", ""}},
      {"1,,3", {"1", "", "3"}},
      {" 1 ,x,", {" 1 ", "x", ""}},
  };
  // The quotes around the list make an empty one, or one with blanks at its ends, readable in a
  // failure.
  for (const auto& c : cases) EXPECT_EQ(SplitColumns(c.list), c.items) << '"' << c.list << '"';
}

}  // namespace
}  // namespace quorvane
