// The files shop owners have, through quorvane-import with the options that read them right
// (--csv, --delimiter, --header, --columns auto or titles, --encoding, --locale), each compared
// record by record with what the file means; lines kept aside with --rejects and imported again
// once fixed; and the refusal of an import that would misread its whole file. The tables are kept
// in table files or on the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BackendImportFixture.h"
#include "support/FileBytes.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

// Adjacent string literals are joined at compile time, so QUORVANE_SOURCE_DIR has to be defined as
// a quoted literal. The path then does not depend on the directory the test is started from.
const std::string kCustomerSchema = QUORVANE_SOURCE_DIR "/data/customer.schema";
const std::string kProductSchema = QUORVANE_SOURCE_DIR "/data/product.schema";

// The fields of a record that a case compares, by ordinal, and their texts.
struct Expected {
  // Zero-based positions in the stored record, in whatever order suits the case: a product case
  // lists 0, 1, 9, 2, 4, 5, 7, 10 to follow its file's columns first. Each row below gives its
  // texts in this same order.
  std::vector<int> ordinals;
  // Compared as a whole with the table, in the table's record order, so an extra, missing or
  // reordered record fails. No rows at all means that the table must be empty.
  std::vector<std::vector<std::string>> rows;
};

// One file, the options to read it with, and the outcome. The records are compared for failing
// imports too, since some stop after storing the lines before the bad one.
struct FileCase {
  const char* name;
  // "products" is checked in product.adt; any other page is checked in customer.adt.
  const char* page;
  // Filled from string literals, which end at their first zero byte, so a case whose file holds
  // such a byte would have to build the string with an explicit length.
  std::string bytes;
  std::vector<std::string> options;  // between the page and the file
  // With 0 here the test also expects the whole of standard output to be the one line that counts
  // the imported records.
  int exitCode;
  Expected records;       // what the table then holds
  std::string lastError;  // the last line on stderr; "" when not looked at
};

// A spreadsheet's "CSV UTF-8" export: byte-order mark, header, CR LF, quotes around a comma,
// accented names, a card number with a leading zero.
std::string SpreadsheetExport(const std::string& end) {
  // The literal is broken after \xBF and after \xB1 because a hex escape takes in every hex digit
  // that follows it: the C of "Customer" or the a of "Peña" would otherwise become part of the
  // escape. Keep such breaks when changing the text.
  return "\xEF\xBB\xBF"
         "Customer Name,Address #1,City,State,Zip,Credit Card #" +
         end + "\"M\xC3\xBCller, Hans\",Hauptstr. 1,K\xC3\xB6ln,NW,50667,0412345678" + end +
         "Ann Lee,\"12 Harbor Road, Apt 4\",Portland,OR,97201,4111111111111111" + end +
         "Jos\xC3\xA9 Pe\xC3\xB1"
         "a,1 Elm St,San Jos\xC3\xA9,CA,95112,5500000000000004" +
         end;
}

// Where the six titles of the export land: Customer Name in 0, Address #1 in 1, City in 3, State
// in 4, Zip in 5 and Credit Card # in 10. Field 2 has no column in the file and is not compared.
const std::vector<int> kAddressFields = {0, 1, 3, 4, 5, 10};
// The same texts as SpreadsheetExport, but in the tables' Windows-1252: the two bytes C3 BC of the
// UTF-8 file are the single byte FC here. The quotes around fields are gone, the commas inside
// them stay, and the card number keeps its leading zero because it is text.
const std::vector<std::vector<std::string>> kSpreadsheetRecords = {
    {"M\xFCller, Hans", "Hauptstr. 1", "K\xF6ln", "NW", "50667", "0412345678"},
    {"Ann Lee", "12 Harbor Road, Apt 4", "Portland", "OR", "97201", "4111111111111111"},
    {"Jos\xE9 Pe\xF1"
     "a",
     "1 Elm St", "San Jos\xE9", "CA", "95112", "5500000000000004"}};
// No --delimiter is given, so these cases also rely on --csv splitting at commas. The value auto
// needs --header beside it, as the titles are what it maps.
const std::vector<std::string> kSpreadsheetOptions = {"--csv", "--header",   "--columns",
                                                      "auto",  "--encoding", "utf-8"};

// The first three cases differ in the line end alone and must store the same records. " name
// ,STREET" shows that titles match whatever their case and outer spaces. In the semicolon case
// 1,10 is stored as 1.1, and the last text, IMPORT, comes from no column: the page supplies it.
std::vector<FileCase> FileCases() {
  return {
      {"SpreadsheetCsvUtf8CrLf",
       "customers",
       SpreadsheetExport("\r\n"),
       kSpreadsheetOptions,
       0,
       {kAddressFields, kSpreadsheetRecords},
       ""},
      {"SpreadsheetCsvUtf8Lf",
       "customers",
       SpreadsheetExport("\n"),
       kSpreadsheetOptions,
       0,
       {kAddressFields, kSpreadsheetRecords},
       ""},
      {"SpreadsheetCsvUtf8Cr",
       "customers",
       SpreadsheetExport("\r"),
       kSpreadsheetOptions,
       0,
       {kAddressFields, kSpreadsheetRecords},
       ""},
      {"QuotedLineBreaksAndDoubledQuotes",
       "customers",
       "Name,Street\r\n\"Ann \"\"Red\"\" Lee\",\"1 Elm St\r\nBack door\"\r\nBob,2 Oak St\n",
       {"--csv", "--header", "--columns", " name ,STREET"},
       0,
       {{0, 1}, {{"Ann \"Red\" Lee", "1 Elm St\r\nBack door"}, {"Bob", "2 Oak St"}}},
       ""},
      {"SemicolonsWithDecimalCommas",
       "products",
       "Category;Description;Barcode;Quantity;Cost;Price;Vendor\r\n"
       "Drinks;Cola 12 oz;049000028904;240;0,35;0,99;Coastal\r\n"
       "Snacks;\"Chips; salted\";028400090858;60;1,10;2,49;Crunch\r\n",
       {"--csv", "--delimiter", ";", "--header", "--columns", "auto", "--locale", "de_DE"},
       0,
       {{0, 1, 9, 2, 4, 5, 7, 10},
        {{"Drinks", "Cola 12 oz", "049000028904", "240", "0.35", "0.99", "Coastal", "IMPORT"},
         {"Snacks", "Chips; salted", "028400090858", "60", "1.1", "2.49", "Crunch", "IMPORT"}}},
       ""},
      {"Windows1252",
       "customers",
       "M\xFCller,\x80 5 \x96 K\xF6ln\r\n",
       {"--csv", "--columns", "1,2", "--encoding", "windows-1252"},
       0,
       {{0, 1}, {{"M\xFCller", "\x80 5 \x96 K\xF6ln"}}},
       ""},
      {"Latin1",
       "customers",
       "M\xFCller,K\xF6ln\r\n",
       {"--delimiter", ",", "--columns", "1,2", "--encoding", "latin-1"},
       0,
       {{0, 1}, {{"M\xFCller", "K\xF6ln"}}},
       ""},
      {"Utf8OutsideWindows1252",
       "customers",
       "Ann,Boston\r\nG\xC5\x91z,Budapest\r\n",
       {"--csv", "--columns", "1,2", "--encoding", "utf-8"},
       1,
       {{0}, {{"Ann"}}},
       "the text \"G\xC5\x91z\" for field 'NAME' holds \"\xC5\x91\" (U+0151), which has no place "
       "in Windows-1252, the tables' character set."},
      {"Utf8InvalidBytes",
       "customers",
       "Caf\xE9,Boston\r\n",
       {"--csv", "--columns", "1,2", "--encoding", "utf-8"},
       1,
       {{0}, {}},
       "the text \"Caf\\xe9\" for field 'NAME' holds the byte 0xE9, which is not valid UTF-8."},
      {"UnterminatedQuote",
       "customers",
       "Ann,Boston\r\n\"Bob,Salem\r\nCid,Lynn\r\n",
       {"--csv", "--columns", "1,2"},
       1,
       {{0}, {}},
       "line 2, column 1: the quoted field that begins here has no closing quote, so the rest of "
       "the file would be one field."},
  };
}

// Runs every test once for each backend. The tests reach the tables through place_ and the
// inherited helpers, so the same expectations hold wherever the tables are kept.
class SpreadsheetImportTest : public BackendImportTest {
 protected:
  // The base class goes first because FreshTables already works through place_. A fatal failure
  // inside a helper only leaves that helper; ASSERT_NO_FATAL_FAILURE is what stops the test here
  // as well.
  void SetUp() override {
    BackendImportTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(FreshTables());
  }
  // Blank customer and product tables of the shipped layouts, in place of any before.
  void FreshTables() {
    // Tests call this again between cases, so a table may or may not be there; the old one has to
    // go before its name is created anew.
    if (place_->Has("customer.adt")) place_->Drop("customer.adt");
    if (place_->Has("product.adt")) place_->Drop("product.adt");
    ASSERT_NO_FATAL_FAILURE(place_->CreateFromFile("customer.adt", kCustomerSchema));
    ASSERT_NO_FATAL_FAILURE(place_->CreateFromFile("product.adt", kProductSchema));
  }
  // The tool runs in dir_, so the file names in args are relative to it. LC_ALL=C keeps the locale
  // of the machine out of the result: decimal commas are understood only where a case passes
  // --locale.
  ToolResult Import(std::vector<std::string> args) {
    return RunTool(QUORVANE_IMPORT_TOOL, args, dir_.string(), place_->Env({"LC_ALL=C"}));
  }
  // The chosen fields of every record of the table.
  std::vector<std::vector<std::string>> Stored(const std::string& table,
                                               const std::vector<int>& ordinals) {
    // Reads the table back through Records and keeps the record order, which the callers'
    // comparisons depend on.
    std::vector<std::vector<std::string>> rows;
    for (const std::vector<std::string>& record : Records(table)) {
      std::vector<std::string> row;
      for (const int ordinal : ordinals) {
        // The index is not checked, so an ordinal must be smaller than the number of fields in the
        // table's layout.
        const std::string& text = record[static_cast<size_t>(ordinal)];
        // A null field and an empty one look the same to the callers; a test that has to tell them
        // apart must use Records directly.
        row.push_back(text == "<null>" ? "" : text);
      }
      rows.push_back(row);
    }
    return rows;
  }
};

// Each case is imported into blank tables, then its exit code, records, output and last error line
// are compared. These are EXPECTs, so one bad case does not hide the ones after it.
TEST_P(SpreadsheetImportTest, EachFileGoesInAsItMeans) {
  for (const FileCase& c : FileCases()) {
    SCOPED_TRACE(c.name);
    // All cases share one directory and one pair of tables. Without new tables the second
    // spreadsheet case would find six records instead of three.
    ASSERT_NO_FATAL_FAILURE(FreshTables());
    WriteFile("in.csv", c.bytes);
    std::vector<std::string> args{c.page};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in.csv");
    const ToolResult result = Import(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    // The page is made a std::string first; comparing the two char pointers with == would compare
    // addresses, not texts.
    const std::string table = std::string(c.page) == "products" ? "product.adt" : "customer.adt";
    EXPECT_EQ(Stored(table, c.records.ordinals), c.records.rows) << result.err;
    if (c.exitCode == 0) {
      // The full output is compared, so any additional line fails. The count comes from the
      // expected rows, for instance 3 for the spreadsheet export, and Label gives the table's name
      // as the tool prints it for this backend.
      EXPECT_EQ(result.out, std::to_string(c.records.rows.size()) + " records imported into " +
                                place_->Label(table) + "\n");
    }
    if (!c.lastError.empty()) {
      EXPECT_EQ(result.LastErrorLine(), c.lastError) << result.err;
    }
  }
}

// Two runs over the same export: a check that shows how auto maps the titles, and an import that
// names a title the header lacks.
TEST_P(SpreadsheetImportTest, ColumnsAutoPrintsItsMappingAndTitlesMustExist) {
  WriteFile("in.csv", SpreadsheetExport("\r\n"));
  const ToolResult check = Import({"customers", "--csv", "--header", "--columns", "auto",
                                   "--encoding", "utf-8", "--check", "in.csv"});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  // Both mapping lines are searched as one text, so they must follow each other directly and in
  // this order.
  EXPECT_NE(check.err.find("columns: Customer Name (NAME) <- column 1 \"Customer Name\"\n"
                           "columns: Address #1 (ADDRESS1) <- column 2 \"Address #1\"\n"),
            std::string::npos)
      << check.err;
  // The file has four lines; the header is not counted.
  EXPECT_EQ(check.out, "3 lines, 0 would be refused, 0 warnings\n");

  // "Customer Name" is accepted although a byte-order mark stands before it in the file, so the
  // mark is not taken as part of the title. Only the second item, "Town", is complained about.
  const ToolResult missing =
      Import({"customers", "--csv", "--header", "--columns", "Customer Name,Town", "in.csv"});
  EXPECT_EQ(missing.exitCode, 2);
  // Only the first line of stderr is compared; what follows it is left open.
  EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')),
            "quorvane-import: --columns item 2 (Address #1 (ADDRESS1)) \"Town\" is no column "
            "number and no title of the header (titles: \"Customer Name\", \"Address #1\", "
            "\"City\", \"State\", \"Zip\", \"Credit Card #\")");
  // Covers both runs: the check stored nothing and the refused import stored nothing.
  EXPECT_TRUE(Records("customer.adt").empty());
}

// A round trip: an import that keeps its bad lines aside, a repair of those lines, and a second
// import of them alone, after which the table holds each of the four products once.
TEST_P(SpreadsheetImportTest, RejectedLinesAreKeptAndGoInOnceFixed) {
  const std::string header = "Category;Description;Barcode;Quantity;Cost;Price;Vendor\r\n";
  const std::string good1 = "Drinks;Cola;049000028904;240;0,35;0,99;Coastal\r\n";
  const std::string bad2 = "Snacks;\"Chips;\r\nsalted\";028400090858;sixty;1,10;2,49;Crunch\n";
  const std::string good3 = "Snacks;Nuts;028400090859;5;1,10;2,49;Crunch\r\n";
  const std::string bad4 = "Snacks;Gum;028400090860;7;1,1x;2,49;Crunch";  // no line end
  WriteFile("in.csv", header + good1 + bad2 + good3 + bad4);
  // The options both imports share. Args is rebuilt from them each time, so that the --rejects of
  // one run does not reach the next.
  const std::vector<std::string> reading = {"products",  "--csv", "--delimiter", ";",    "--header",
                                            "--columns", "auto",  "--locale",    "de_DE"};
  std::vector<std::string> args = reading;
  args.insert(args.end(), {"--rejects", "rejects.csv", "in.csv"});
  const ToolResult first = Import(args);
  // Exit code 3 stands for a finished import with rejected lines: the good lines are stored all
  // the same.
  EXPECT_EQ(first.exitCode, 3) << first.err;
  EXPECT_EQ(first.out, "2 records imported into " + place_->Label("product.adt") +
                           "\n2 lines rejected, kept in rejects.csv (why: rejects.csv.why)\n");
  // The line after a rejected one gets the page's constants all the same.
  EXPECT_EQ(Stored("product.adt", {1, 3, 8, 10}),
            (std::vector<std::vector<std::string>>{{"Cola", "0", "1", "IMPORT"},
                                                   {"Nuts", "0", "1", "IMPORT"}}));
  // The rejected lines are kept byte for byte under a copy of the header, which lets the same
  // options read them again. The LF after the first one stays as it was; the last line, which had
  // no end, is given CR LF.
  EXPECT_EQ(ReadBytes(dir_ / "rejects.csv"), header + bad2 + bad4 + "\r\n");
  EXPECT_EQ(ReadBytes(dir_ / "rejects.csv.why"),
            "line 3, column 4 (QUANTITY): 'sixty' is not a valid integer value for field "
            "'QUANTITY'\n"
            "line 6, column 5 (COST): '1,1x' is not a valid floating point value for field "
            "'COST'\n");

  // Fixed where the reasons say, and imported with the same options: exactly the missing ones.
  std::string fixed = ReadBytes(dir_ / "rejects.csv");
  // The lengths 5 and 4 are those of "sixty" and "1,1x". Should either text be missing, find gives
  // npos and replace throws, so the test cannot go on with an unrepaired file.
  fixed.replace(fixed.find("sixty"), 5, "60");
  fixed.replace(fixed.find("1,1x"), 4, "1,15");
  WriteFile("fixed.csv", fixed);
  args = reading;
  args.insert(args.end(), {"--rejects", "again.csv", "fixed.csv"});
  const ToolResult second = Import(args);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  // The rejects file is written even when no line is rejected, and then holds the header alone.
  EXPECT_EQ(ReadBytes(dir_ / "again.csv"), header);
  // The two records of the first import stay in front and the repaired ones follow in file order,
  // so nothing was imported twice. The cost 1,15 arrives as 1.15.
  EXPECT_EQ(Stored("product.adt", {1, 2, 4}),
            (std::vector<std::vector<std::string>>{{"Cola", "240", "0.35"},
                                                   {"Nuts", "5", "1.1"},
                                                   {"Chips;\r\nsalted", "60", "1.1"},
                                                   {"Gum", "7", "1.15"}}));

  // The rejects file may not be the file being imported.
  args = reading;
  args.insert(args.end(), {"--rejects", "fixed.csv", "fixed.csv"});
  EXPECT_EQ(Import(args).exitCode, 2);
  // The refusal has to come before the rejects file is opened for writing, or the input would
  // already be emptied or changed.
  EXPECT_EQ(ReadBytes(dir_ / "fixed.csv"), fixed);
}

// A table with one known record meets three imports that would misread their whole file. After
// each refusal that record must still be the only one; then the same LF file is let in with
// --as-is and with --csv.
TEST_P(SpreadsheetImportTest, AWholesaleMisreadingIsRefusedBeforeAnythingIsWritten) {
  WriteFile("lf.csv", "Ann,Boston\nBob,Salem\n");
  // The same records with CR LF, so that the case about empty boxes is not refused for its line
  // ends instead.
  WriteFile("crlf.csv", "Ann,Boston\r\nBob,Salem\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Null where only the refusal itself is checked, not its wording.
    const char* message;
  };
  const std::vector<Case> cases = {
      {"lines that end in LF alone",
       {"customers", "--columns", "1,2", "lf.csv"},
       "lf.csv holds line feeds and not a single carriage return: its lines end in LF alone, and "
       "the import's own reading ends lines at CR or CR LF only, so the whole file would be one "
       "record: read it with --csv (lines end at CR LF, LF or CR), or give --as-is to import it "
       "as it is read now"},
      {"every box empty",
       {"customers", "--replace", "crlf.csv"},
       "every \"Field #\" box is empty, so every line would become a record with no value from "
       "the file: name the columns with --columns (--preview shows them; with --header, "
       "--columns auto maps the titles), or give --as-is to import anyway"},
      {"every box empty, spreadsheet reading",
       {"customers", "--csv", "--columns", ",,", "lf.csv"},
       nullptr},
  };
  // The record that a refused import must neither replace nor add to.
  WriteFile("seed.csv", "Old\r\n");
  ASSERT_EQ(Import({"customers", "--columns", "1", "seed.csv"}).exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult refused = Import(c.args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("No record was stored by this import.\n"), std::string::npos);
    // Building a std::string from a null pointer is undefined, so the comparison has to be skipped
    // here.
    if (c.message != nullptr) {
      EXPECT_EQ(refused.LastErrorLine(), c.message);
    }
    EXPECT_EQ(Stored("customer.adt", {0}), (std::vector<std::vector<std::string>>{{"Old"}}));
    // One of the cases passes --replace, which keeps the former table as customer.xdt; a backup
    // here would mean that the tables had already been exchanged.
    EXPECT_FALSE(place_->Has("customer.xdt")) << "a replace went ahead";
  }
  // --as-is imports by the window's rules anyway: one record, its city holding the rest.
  const ToolResult asIs = Import({"customers", "--columns", "1,2", "--as-is", "lf.csv"});
  // With no carriage return in it the file is one record, split at its commas: "Ann",
  // "Boston\nBob" and "Salem\n". Columns 1 and 2 are stored and the third is left out.
  EXPECT_EQ(asIs.exitCode, 0) << asIs.err;
  EXPECT_EQ(Stored("customer.adt", {0, 1}),
            (std::vector<std::vector<std::string>>{{"Old", ""}, {"Ann", "Boston\nBob"}}));
  // And --csv reads the same file right.
  const ToolResult csv = Import({"customers", "--csv", "--columns", "1,2", "lf.csv"});
  EXPECT_EQ(csv.exitCode, 0) << csv.err;
  // Old, the one record of the --as-is import, and then Ann and Bob as separate records: 1 + 1 +
  // 2.
  EXPECT_EQ(Stored("customer.adt", {0}).size(), 4u);
}

// The options the pre-flight names, as a shell would pass them ("';'" is ";").
std::vector<std::string> NamedOptions(const std::string& hint) {
  // Takes everything after these words as options, so the hint must end with them. "read it with
  // --csv --delimiter ';' --header" gives --csv, --delimiter, ; and --header. Without these words
  // the result is empty.
  const std::string lead = "read it with ";
  std::vector<std::string> options;
  size_t at = hint.find(lead);
  if (at == std::string::npos) return options;
  at += lead.size();
  while (at < hint.size()) {
    size_t end = hint.find(' ', at);
    // The last word has no space after it. Its end becomes the end of the text, and at then moves
    // past that, which ends the loop.
    if (end == std::string::npos) end = hint.size();
    std::string option = hint.substr(at, end - at);
    // The size check keeps a single quote character from counting as both the opening and the
    // closing one. Words are split at spaces before quotes are looked at, so a quoted value that
    // contains a space would come apart.
    if (option.size() >= 2 && option.front() == '\'' && option.back() == '\'') {
      option = option.substr(1, option.size() - 2);
    }
    options.push_back(option);
    at = end + 1;
  }
  return options;
}

// The check of a file read as the window reads it names the options that read it right; imported
// with them (and the delimiter guess's locale), each file gives the records it means.
TEST_P(SpreadsheetImportTest, ThePreflightNamesTheOptionsThatReadTheFileRight) {
  struct Case {
    const char* name;
    const char* page;
    std::string bytes;
    std::vector<std::string> more;  // beside the options named: the locale the guess names
    // The whole warning line without its line end, used twice: to find it in the output and as the
    // source of the options.
    std::string hint;
    Expected records;
  };
  const std::vector<Case> cases = {
      {"a spreadsheet's UTF-8 export",
       "customers",
       SpreadsheetExport("\r\n"),
       {},
       "warning: this looks like a spreadsheet's CSV export (quoted fields, a byte-order mark, a "
       "header row and UTF-8 text): read it with --csv --header --columns auto --encoding utf-8",
       {kAddressFields, kSpreadsheetRecords}},
      {"the same with LF line ends",
       "customers",
       SpreadsheetExport("\n"),
       {},
       "warning: this looks like a spreadsheet's CSV export (quoted fields, lines that end in LF, "
       "a byte-order mark, a header row and UTF-8 text): read it with --csv --header --columns "
       "auto --encoding utf-8",
       {kAddressFields, kSpreadsheetRecords}},
      {"a European export",
       "products",
       "Category;Description;Barcode;Quantity;Cost;Price;Vendor\r\n"
       "Drinks;Cola;049000028904;240;0,35;0,99;Coastal\r\n"
       "Snacks;Chips;028400090858;60;1,10;2,49;Crunch\r\n",
       {"--locale", "de_DE"},
       "warning: this looks like a spreadsheet's CSV export (semicolons with decimal commas and a "
       "header row): read it with --csv --delimiter ';' --header --columns auto",
       {{1, 5}, {{"Cola", "0.99"}, {"Chips", "2.49"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(FreshTables());
    WriteFile("in.csv", c.bytes);
    // No --csv here, so the file is read by the window's rules. The exit code is not looked at,
    // only the advice.
    const ToolResult check = Import({c.page, "--columns", "1,2,3", "--check", "in.csv"});
    // The added line end proves that the advice stops where the hint does, with no further option
    // after it.
    EXPECT_NE(check.out.find(c.hint + "\n"), std::string::npos) << check.out;
    std::vector<std::string> args{c.page};
    // The options are taken from the advice itself and not listed again in the case, so the import
    // below tests what a user who follows it would get.
    for (const std::string& option : NamedOptions(c.hint)) args.push_back(option);
    args.insert(args.end(), c.more.begin(), c.more.end());
    // The lambda works on a copy, so --check does not get into args, which the real import uses
    // next.
    const ToolResult clean = Import([&] {
      std::vector<std::string> checked = args;
      checked.insert(checked.end(), {"--check", "in.csv"});
      return checked;
    }());
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    args.push_back("in.csv");
    const ToolResult import = Import(args);
    EXPECT_EQ(import.exitCode, 0) << import.err;
    const std::string table = std::string(c.page) == "products" ? "product.adt" : "customer.adt";
    EXPECT_EQ(Stored(table, c.records.ordinals), c.records.rows);
  }
}

// The warnings of the check about what the import would store otherwise than the file means.
TEST_P(SpreadsheetImportTest, TheCheckWarnsOfTextsAndNumbersStoredOtherwise) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // the file is in.csv
    std::string bytes;
    std::string warning;
  };
  // In the first case the bytes C3 and BC are each shown as a character of their own, hence four
  // bytes in the warning. "1,,,,2" fills the first and fifth boxes, so column 2 goes to COST. Its
  // width of 10 counts the point and the sign: 9999999.99 and -999999.99 are both ten characters
  // long.
  const std::vector<Case> cases = {
      {"UTF-8 text read as it is",
       {"customers", "--columns", "1"},
       "M\xC3\xBCller\r\n",
       "warning: line 1, column 1 (NAME): \"M\xC3\xBCller\" is UTF-8 text, but the table keeps "
       "8-bit text, where it reads as \"M\xC3\x83\xC2\xBCller\": read the file with --encoding "
       "utf-8"},
      {"Windows-1252 text read as UTF-8",
       {"customers", "--columns", "1", "--encoding", "utf-8"},
       "Ann\r\nM\xFCller\r\n",
       "warning: 1 line holds text that is not UTF-8 but reads as Windows-1252 (line 2, column 1 "
       "(NAME): \"M\xC3\xBCller\"): the file looks Windows-1252 or Latin-1: read it with "
       "--encoding windows-1252"},
      {"a number rounded to its decimals",
       {"products", "--columns", "1,,,,2"},
       "Cola,1.999\r\nChips,4.995\r\n",
       "warning: line 2, column 2 (COST): 4.995 becomes 5.00 (COST keeps 2 decimals)"},
      {"a number outside its range",
       {"products", "--columns", "1,,,,2"},
       "Cola,123456789\r\n",
       "warning: line 1, column 2 (COST): \"123456789\" is outside the range of COST (numeric 10 "
       "with 2 decimals): -999999.99 to 9999999.99"},
      {"every box empty",
       {"customers"},
       "Ann,Boston\r\n",
       "warning: every \"Field #\" box is empty (no --columns): every line becomes a record with "
       "no value from the file, which the import refuses unless --as-is: name the columns with "
       "--columns"},
  };
  // The tables are not made anew between cases, because each run is only a check; the two
  // expectations after the loop confirm that none of them stored a record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("in.csv", c.bytes);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--check", "in.csv"});
    const ToolResult check = Import(args);
    // The warning must end its line, but other lines may stand around it, and the exit code is
    // left open.
    EXPECT_NE(check.out.find(c.warning + "\n"), std::string::npos) << check.out;
  }
  EXPECT_TRUE(Records("customer.adt").empty());
  EXPECT_TRUE(Records("product.adt").empty());
}

// The empty first argument means no prefix before the suite's name. The last argument names each
// run after its backend; GoogleTest needs these names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(, SpreadsheetImportTest, ::testing::ValuesIn(Backends()),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace quorvane::testing
