// quorvane-import --check run as a process on real tables: it lists every line the import would
// refuse with the import's own message, the first one listed is where the real import stops, and
// it leaves every file of the directory as it was, in append and in replace mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CheckWorkplace.h"
#include "import/ImportTestFixture.h"
#include "support/ChildProcess.h"
#include "support/DirectorySnapshot.h"
#include "support/ToolProcess.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {
namespace {

// Nine fields of the kinds that refuse texts, fed by the Customers page's boxes 1..9.
constexpr const char* kKindsSchema =
    "name character 10\nflag logical\nsmall shortint\nprice double\nsold date\nat time\n"
    "stamp timestamp\ncost numeric 6 2\ncount integer\nindex name name\n";
// The position in the list is the box and the number is the file's column, counted from 1: item 2
// holding 2 feeds the second box, and so field ordinal 1, from column 2.
constexpr const char* kKindsColumns = "1,2,3,4,5,6,7,8,9";
// One text for each of the nine fields, in schema order, and each is accepted. The cases put it
// around a bad line, so a refusal can only come from the bad one.
constexpr const char* kKindsLine = "Ann,T,5,1.5,12/31/1999,10:30,12/31/1999 10:30,12.50,7";

// The customer layout without its last field, and the product layout without its last field.
std::string WithoutLastField(const char* schema, const char* lastField, const char* tag) {
  const std::string text(schema);
  // Cuts at the first occurrence of the field's name, which also drops the index lines after it;
  // the tag puts one index line back. The name must occur in the layout: when find returns npos,
  // substr keeps the whole text and the tag is added to the full layout.
  return text.substr(0, text.find(lastField)) + tag;
}
// Twelve fields have ordinals 0 to 11, so the thirteenth box, which feeds ordinal 12, finds no
// field.
const std::string kTwelveCustomerFields =
    WithoutLastField(kCustomerSchema, "cardtype", "index name name\n");
// Ten fields have ordinals 0 to 9, so the constant written to ordinal 10 finds no field.
const std::string kTenProductFields =
    WithoutLastField(kProductSchema, "source", "index barcode barcode\n");

// The line number and the message of one listed line "line K, WHERE (FIELD): MESSAGE".
struct Listed {
  // Counted from 1, as in the output.
  long line = 0;
  // Stays empty when the text has no "): " after its field label.
  std::string message;
};
Listed ParseListed(const std::string& text) {
  Listed listed;
  // Skips the five characters of "line "; stol stops by itself at the comma after the number.
  listed.line = std::stol(text.substr(5));
  // The first "): " closes the field label. Later parentheses, as in "List index out of bounds
  // (1)", belong to the message and are kept.
  const size_t colon = text.find("): ");
  if (colon != std::string::npos) listed.message = text.substr(colon + 3);
  return listed;
}

// Builds the last line the check must print, without its line end. Only a count of exactly 1 takes
// the singular, so zero gives "0 warnings"; the middle part is the same for every count.
std::string Summary(size_t lines, size_t refused, size_t warnings) {
  return std::to_string(lines) + (lines == 1 ? " line, " : " lines, ") + std::to_string(refused) +
         " would be refused, " + std::to_string(warnings) +
         (warnings == 1 ? " warning" : " warnings");
}

// With start position 0, rfind can match only at the beginning, so a refusal that quotes "warning:
// " from a field's text is not taken for a warning.
bool IsWarning(const std::string& line) { return line.rfind("warning: ", 0) == 0; }

// The check's output taken apart: the refused lines listed and the warnings, in their order, and
// the summary line.
struct CheckOutput {
  // Whole lines as printed; ParseListed takes one apart when its number or message is needed.
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;
  std::string summary;
};
CheckOutput Parse(const std::string& out) {
  CheckOutput parsed;
  std::vector<std::string> lines = Lines(out);
  // A check that ends before the first line prints nothing on standard output. All three members
  // then stay empty, and back() below is not called on an empty vector.
  if (lines.empty()) return parsed;
  parsed.summary = lines.back();
  // The summary is taken off first, because every remaining line that is no warning counts as a
  // refusal.
  lines.pop_back();
  for (const std::string& line : lines) {
    (IsWarning(line) ? parsed.warnings : parsed.refusals).push_back(line);
  }
  return parsed;
}

// The line where a failed import stopped, from its "line K of FILE" report; 0 when none.
long StoppedAt(const ToolResult& import) {
  // The first "line " in the error text is used. Lines are counted from 1, so the 0 for no report
  // can never equal a listed line.
  const size_t at = import.err.find("line ");
  return at == std::string::npos ? 0 : std::stol(import.err.substr(at + 5));
}

// One source file with the tables it meets, used by both the check and the import. The rows below
// fill the members by position, so their order here must match the rows.
struct AgreementCase {
  const char* name;
  std::string customerSchema;
  std::string productSchema;
  std::string customerTemplate;  // "" for the customer layout
  std::vector<std::string> args;
  std::string file;
  // Compared as a whole, so it pins the line number, the place, the field label and the message
  // together.
  std::string firstListed;  // the check's first refused line, whole
  int refused;              // how many lines the check counts as refused
  // -1 stands for "as many as refused". It is set only where one bad box text refuses every line:
  // two lines are counted there, but one is listed.
  int listed = -1;          // how many of them it lists, when not all
};

std::vector<AgreementCase> AgreementCases() {
  const std::string good = std::string(kKindsLine) + "\r\n";
  const auto kinds = [&](const char* name, const std::string& bad, const std::string& where) {
    return AgreementCase{name,
                         kKindsSchema,
                         kProductSchema,
                         "",
                         {"customers", "--columns", kKindsColumns, "in.csv"},
                         good + bad + "\r\n" + good,
                         "line 2, " + where,
                         1};
  };
  return {
      {"a box text that is no integer text refuses every line",
       kCustomerSchema,
       kProductSchema,
       "",
       {"customers", "--columns", "1,x", "in.csv"},
       "a,b\r\nc,d\r\n",
       "line 1, --columns item 2 (address1): 'x' is not a valid integer value.",
       2,
       1},
      {"a column the line lacks",
       kCustomerSchema,
       kProductSchema,
       "",
       {"customers", "--columns", "1,2", "in.csv"},
       "a,b\r\nc\r\nd,e\r\nf\r\n",
       "line 2, column 2 (address1): List index out of bounds (1)",
       2},
      {"a customer table of twelve fields and Edit13 in use",
       kTwelveCustomerFields,
       kProductSchema,
       "",
       {"customers", "--columns", ",,,,,,,,,,,,1", "in.csv"},
       "a\r\n",
       "line 1, column 1 (no field at ordinal 12): List index out of bounds (12)",
       1},
      {"a product table too short for the constants",
       kCustomerSchema,
       kTenProductFields,
       "",
       {"products", "--columns", "1", "in.csv"},
       "Tools\r\n",
       "line 1, constant \"IMPORT\" (no field at ordinal 10): List index out of bounds (10)",
       1},
      {"a Barcode column the line lacks comes before a refused Quantity",
       kCustomerSchema,
       kProductSchema,
       "",
       {"products", "--columns", "1,2,5,3", "in.csv"},
       "Tools,Saw,lots\r\n",
       "line 1, column 5 (barcode): List index out of bounds (4)",
       1},
      kinds("a logical field", "Bob,maybe,5,1.5,,,,,",
            "column 2 (flag): 'maybe' is not a valid "
            "boolean value for field 'flag'"),
      kinds("a short integer out of its range", "Bob,T,40000,,,,,,",
            "column 3 (small): 40000 is not a valid value for field 'small'. The allowed range is "
            "-32768 to 32767."),
      kinds("an integer field", "Bob,T,5,,,,,,seven",
            "column 9 (count): 'seven' is not a valid integer value for field 'count'"),
      kinds("a floating field", "Bob,T,5,1.5.0,,,,,",
            "column 4 (price): '1.5.0' is not a valid floating point value for field 'price'"),
      kinds("a date field", "Bob,T,5,1.5,31/12/1999,,,,",
            "column 5 (sold): '31/12/1999' is not a valid date."),
      kinds("a time field", "Bob,T,5,1.5,,25:00,,,", "column 6 (at): '25:00' is not a valid time."),
      kinds("a date-time field", "Bob,T,5,1.5,,,noon,,",
            "column 7 (stamp): 'noon' is not a valid date and time."),
      kinds("a numeric field too narrow", "Bob,T,5,1.5,,,,12345.5,",
            "column 8 (cost): AdsTable1: Numeric out of range."),
      {"replace mode checks against the blank template's fields",
       kCustomerSchema,
       kProductSchema,
       kKindsSchema,
       {"customers", "--columns", kKindsColumns, "--replace", "in.csv"},
       good + "Bob,maybe\r\n",
       "line 2, column 2 (flag): 'maybe' is not a valid boolean value for field 'flag'",
       1},
  };
}

TEST(CheckToolTest, TheFirstListedLineIsWhereTheImportStops) {
  for (const AgreementCase& c : AgreementCases()) {
    SCOPED_TRACE(c.name);
    Workplace place(c.customerSchema, c.productSchema, c.customerTemplate);
    place.Write("in.csv", c.file);
    // Taken after in.csv is written and compared before the import runs, because the import may
    // change the tables.
    const DirectorySnapshot before = Snapshot(place.path());
    const ToolResult check = place.Check(c.args);
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_TRUE(Snapshot(place.path()) == before) << Names(Snapshot(place.path()));
    const CheckOutput listed = Parse(check.out);
    // An ASSERT, since refusals[0] is read next and must exist. The count is of listed lines,
    // while the summary below counts all refused ones.
    ASSERT_EQ(listed.refusals.size(), static_cast<size_t>(c.listed < 0 ? c.refused : c.listed))
        << check.out;
    EXPECT_EQ(listed.refusals[0], c.firstListed);
    EXPECT_EQ(listed.summary, Summary(Lines(c.file).size(), c.refused, listed.warnings.size()));

    // Runs in the same directory with the same arguments. It meets the tables the check saw only
    // because the check left them as they were.
    const ToolResult import = place.Import(c.args);
    EXPECT_EQ(import.exitCode, 1) << import.out;
    const Listed first = ParseListed(listed.refusals[0]);
    EXPECT_EQ(StoppedAt(import), first.line) << import.err;
    // The import shows the bare message as its last line, without the place and field that the
    // check puts before it, so only the parsed message is compared.
    EXPECT_EQ(import.LastErrorLine(), first.message);
  }
}

// Every line of a mixed list, imported on its own into a fresh table, is refused exactly when the
// check of the whole list names it, with the message the check gives for it.
TEST(CheckToolTest, EveryRefusedLineIsListedAndNoOther) {
  const std::vector<std::string> lines = {
      kKindsLine,      "Bob,maybe",    "Cy,F,1",   "Dee,T,99999", ",,,,,,,,",
      "Eve,T,1,2,bad", "Fay,,,,,,,,8", "Gus,t,,x", "Hal",         "Ida,T,,,,,,,1e3",
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  const std::vector<std::string> args = {"customers", "--columns", kKindsColumns, "in.csv"};
  Workplace place(kKindsSchema);
  place.Write("in.csv", file);
  const ToolResult check = place.Check(args);
  EXPECT_EQ(check.exitCode, 1) << check.err;
  std::map<long, std::string> refused;
  const CheckOutput listed = Parse(check.out);
  for (const std::string& refusal : listed.refusals) {
    const Listed one = ParseListed(refusal);
    // Keyed by line number, so the loop below can look each line up. A line listed twice would
    // take one entry and the summary's count would then no longer agree.
    refused[one.line] = one.message;
  }
  EXPECT_EQ(listed.summary, Summary(lines.size(), refused.size(), listed.warnings.size()));
  // Pins the number itself; the summary comparison above only shows that the list and the count
  // agree with each other.
  EXPECT_EQ(refused.size(), 7u) << check.out;

  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // An import stops at its first refused line, so importing the whole list would say nothing
    // about the later ones. A fresh table for each line also keeps earlier records out of the
    // result.
    Workplace alone(kKindsSchema);
    alone.Write("in.csv", lines[i] + "\r\n");
    const ToolResult import = alone.Import(args);
    const auto found = refused.find(static_cast<long>(i) + 1);
    if (found == refused.end()) {
      EXPECT_EQ(import.exitCode, 0) << import.err;
    } else {
      EXPECT_EQ(import.exitCode, 1);
      EXPECT_EQ(import.LastErrorLine(), found->second);
    }
  }
}

TEST(CheckToolTest, AFileTheImportTakesExitsZeroAndIsThenImportedWhole) {
  Workplace place;
  place.Write("in.csv", "Ann,Boston\r\nBob,Salem\r\nCy,Lynn\r\n");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "append");
    std::vector<std::string> args = {"customers", "--columns", "1", "in.csv"};
    // Goes in after the page name, which stays the first argument.
    if (replace) args.insert(args.begin() + 1, "--replace");
    // Taken anew in each pass, because the append pass has already imported three records by the
    // time the replace pass begins.
    const DirectorySnapshot before = Snapshot(place.path());
    const ToolResult check = place.Check(args);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "3 lines, 0 would be refused, 0 warnings\n");
    EXPECT_TRUE(Snapshot(place.path()) == before) << Names(Snapshot(place.path()));
    const ToolResult import = place.Import(args);
    EXPECT_EQ(import.exitCode, 0) << import.err;
    EXPECT_EQ(import.out, "3 records imported into customer.adt\n");
  }
}

// A failure before the first line ends the check as it ends the import: exit status 1 and, as
// the last line on standard error, the text the import shows; the check changes nothing.
TEST(CheckToolTest, FailuresBeforeTheFirstLineEndItWithTheImportsMessage) {
  struct Case {
    const char* name;
    // Spoils a workplace that is otherwise complete; in.csv is already written when it runs, so a
    // case may remove it.
    std::function<void(const Workplace&)> arrange;
    std::vector<std::string> args;
  };
  const std::vector<std::string> append = {"customers", "--columns", "1", "in.csv"};
  const std::vector<std::string> replace = {"customers", "--replace", "--columns", "1", "in.csv"};
  const Case cases[] = {
      {"no table", [](const Workplace& w) { std::filesystem::remove(w / "customer.adt"); }, append},
      {"no index", [](const Workplace& w) { std::filesystem::remove(w / "customer.adi"); }, append},
      {"junk for a table", [](const Workplace& w) { w.Write("customer.adt", "Name,City\r\n"); },
       append},
      {"no source file", [](const Workplace& w) { std::filesystem::remove(w / "in.csv"); }, append},
      {"a folder for the source file",
       [](const Workplace& w) {
         // The file has to go first, as a directory cannot be created under a name that a file
         // holds.
         std::filesystem::remove(w / "in.csv");
         std::filesystem::create_directory(w / "in.csv");
       },
       append},
      {"replace without a table template",
       [](const Workplace& w) { std::filesystem::remove(w / "bcustomer.adt"); }, replace},
      {"replace without an index template",
       [](const Workplace& w) { std::filesystem::remove(w / "bcustomer.adi"); }, replace},
      {"a template with a text field too wide to open",
       [](const Workplace& w) {
         // Both files of the old template are removed, so that the new table's files take their
         // place and no old index is left beside them.
         std::filesystem::remove(w / "bcustomer.adt");
         std::filesystem::remove(w / "bcustomer.adi");
         MakeTable(w / "bcustomer.adt", "name character 9000\n");
       },
       replace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workplace place;
    place.Write("in.csv", "Ann\r\n");
    c.arrange(place);
    // Taken after arrange, so the spoiled state is what the check must leave unchanged.
    const DirectorySnapshot before = Snapshot(place.path());
    const ToolResult check = place.Check(c.args);
    EXPECT_EQ(check.exitCode, 1);
    // Not even a summary: no line was reached, so there is nothing to count.
    EXPECT_EQ(check.out, "");
    EXPECT_TRUE(Snapshot(place.path()) == before) << Names(Snapshot(place.path()));
    const ToolResult import = place.Import(c.args);
    EXPECT_EQ(import.exitCode, 1);
    // The two last lines are compared with each other and not with a fixed text, so the check must
    // give whatever reason the import gives.
    EXPECT_EQ(check.LastErrorLine(), import.LastErrorLine()) << check.err;
  }
}

// Another program holds the table open: append mode checks against it without touching it;
// replace mode refuses as the import's reset does.
TEST(CheckToolTest, ATableHeldOpenByAnotherProgram) {
  Workplace place;
  place.Write("in.csv", "Ann,Boston\r\nBob\r\n");
  const std::string table = place / "customer.adt";
  ChildProcess holder([&] {
    std::unique_ptr<tablefiles::TableFile> open;
    if (!tablefiles::TableFile::Open(table, &open).ok()) return false;
    // Gives up the pointer without closing the table; otherwise the unique_ptr would destroy it
    // when the lambda returns, and the table would no longer be held.
    open.release();  // stays open until the child ends
    return true;
  });
  const DirectorySnapshot before = Snapshot(place.path());
  const ToolResult check = place.Check({"customers", "--columns", "1,2", "in.csv"});
  EXPECT_EQ(check.out,
            "line 2, column 2 (address1): List index out of bounds (1)\n"
            "warning: line 2 has 1 column; most lines (1 of 2) have 2 columns\n"
            "2 lines, 1 would be refused, 1 warning\n");
  const DirectorySnapshot after = Snapshot(place.path());
  EXPECT_EQ(Names(after), Names(before));
  // Names and the two table files are compared one by one here, not the whole snapshots as in the
  // other cases.
  EXPECT_TRUE(after.at("customer.adt") == before.at("customer.adt"));
  EXPECT_TRUE(after.at("customer.adi") == before.at("customer.adi"));

  const std::vector<std::string> replace = {"customers", "--replace", "--columns", "1", "in.csv"};
  const ToolResult refused = place.Check(replace);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.LastErrorLine().find("Replace stopped: customer.adt is in use"),
            std::string::npos)
      << refused.err;
  // The holder still has the table open, so the import's reset is refused too and its message can
  // be compared.
  EXPECT_EQ(refused.LastErrorLine(), place.Import(replace).LastErrorLine());
}

TEST(CheckToolTest, AFieldTextWithALineFeedStaysOnOneOutputLine) {
  Workplace place(kKindsSchema);
  // Lines end in CR LF, so the lone LF is part of the second field.
  place.Write("in.csv", "Ann,ma\nybe\r\n");
  // Column 2 feeds the logical field, whose refusal quotes the text it was given; that brings the
  // line feed into the output.
  const ToolResult check = place.Check({"customers", "--columns", "1,2", "in.csv"});
  // The expected text holds a backslash and an n, two characters, where the field held one line
  // feed. Written raw, it would split the refusal in two, and a reader taking the output line by
  // line would count the second half as another refusal.
  EXPECT_EQ(check.out,
            "line 1, column 2 (flag): 'ma\\nybe' is not a valid boolean value for field "
            "'flag'\nwarning: line 1 holds 1 line feed and is the only line: the file's lines end "
            "in LF alone, which the import reads as one line, one record; save it with CR LF line "
            "ends\nwarning: this looks like a spreadsheet's CSV export (lines that end in LF): "
            "read it with --csv\n1 line, 1 would be refused, 2 warnings\n");
}

}  // namespace
}  // namespace quorvane::testing
