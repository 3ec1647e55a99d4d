// quorvane-import --preview run as a process: the first lines of a file cut by the import's own
// rules into numbered columns, values shown in quotes with what a terminal would not show
// escaped, and column numbers that, typed into the boxes, import the values shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ImportTestFixture.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {
namespace {

ToolResult Preview(const TempDir& dir, const std::string& bytes,
                   std::vector<std::string> options = {}) {
  WriteBytes(dir / "in.txt", bytes);
  options.insert(options.begin(), "--preview");
  options.push_back("in.txt");
  return RunTool(QUORVANE_IMPORT_TOOL, options, dir.path());
}

struct PreviewCase {
  const char* name;
  // A std::string rather than a char pointer, because one case holds a zero byte, at which a C
  // string would end.
  std::string bytes;
  std::vector<std::string> options;
  // The complete standard output, so warnings belong here too, and an extra or missing line fails
  // the case.
  std::string shown;
};

TEST(PreviewToolTest, ShowsTheLinesCutIntoNumberedColumns) {
  // Several cases sit on a boundary: 31 x's are cut but 30 y's are not, and c2 85 is valid UTF-8
  // yet escaped because it encodes a control character, while e2 82 is an unfinished sequence. The
  // literal after \x1a is split because the 2 would otherwise be read as part of the hex escape.
  const PreviewCase cases[] = {
      {"two lines, the second shorter",
       "Ann,Boston,MA\r\nBob\r\n",
       {},
       "line 1: 3 columns\n    1  \"Ann\"\n    2  \"Boston\"\n    3  \"MA\"\n"
       "line 2: 1 column\n    1  \"Bob\"\n"
       "warning: line 2 has 1 column; most lines (1 of 2) have 3 columns\n"},
      {"empty fields and spaces are kept",
       ", a ,\r\n",
       {},
       "line 1: 3 columns\n    1  \"\"\n    2  \" a \"\n    3  \"\"\n"},
      {"tab as the delimiter makes a comma ordinary text",
       "Tools\tHammer, big\r\n",
       {"--tab"},
       "line 1: 2 columns\n    1  \"Tools\"\n    2  \"Hammer, big\"\n"},
      {"with commas a tab is text, shown escaped",
       "a\tb,c\r\n",
       {},
       "line 1: 2 columns\n    1  \"a\\tb\"\n    2  \"c\"\n"},
      {"a lone line feed belongs to the field",
       "a\nb,c\r\n",
       {},
       "line 1: 2 columns\n    1  \"a\\nb\"\n    2  \"c\"\n"
       "warning: line 1 holds 1 line feed and is the only line: the file's lines end in LF alone, "
       "which the import reads as one line, one record; save it with CR LF line ends\n"
       "warning: this looks like a spreadsheet's CSV export (lines that end in LF): read it with "
       "--csv\n"},
      {"quotes and backslashes are escaped",
       "\"q\",C:\\dir\r\n",
       {},
       "line 1: 2 columns\n    1  \"\\\"q\\\"\"\n    2  \"C:\\\\dir\"\n"
       "warning: this looks like a spreadsheet's CSV export (quoted fields): read it with --csv\n"},
      {"control bytes and an 8-bit byte as \\xNN, UTF-8 as it is",
       std::string("\x01\x7f,caf\xe9,caf\xc3\xa9,\xc2\x85,\xe2\x82") + "\r\n",
       {},
       "line 1: 5 columns\n    1  \"\\x01\\x7f\"\n    2  \"caf\\xe9\"\n    3  \"caf\xc3\xa9\"\n"
       "    4  \"\\xc2\\x85\"\n    5  \"\\xe2\\x82\"\n"},
      {"a zero byte",
       std::string("a\0b", 3) + "\r\n",
       {},
       "line 1: 1 column\n    1  \"a\\x00b\"\n"},
      {"a long value is shortened to 30 characters",
       std::string(31, 'x') + "," + std::string(30, 'y') + "\r\n",
       {},
       "line 1: 2 columns\n    1  \"" + std::string(30, 'x') + "\"... (31 bytes)\n    2  \"" +
           std::string(30, 'y') + "\"\n"},
      {"a UTF-8 character counts as one",
       [] {
         std::string s;
         // 31 characters of two bytes each make 62 bytes: the cut counts characters, giving 30,
         // but the size in parentheses counts bytes.
         for (int i = 0; i < 31; ++i) s += "\xc3\xa9";
         return s + "\r\n";
       }(),
       {},
       [] {
         std::string s = "line 1: 1 column\n    1  \"";
         for (int i = 0; i < 30; ++i) s += "\xc3\xa9";
         return s +
                "\"... (62 bytes)\nwarning: the file holds UTF-8 text: read it with --encoding "
                "utf-8\n";
       }()},
      {"more lines than shown",
       "1\r\n2\r\n3\r\n",
       {"--lines", "2"},
       "line 1: 1 column\n    1  \"1\"\nline 2: 1 column\n    1  \"2\"\n"
       "(more lines follow; --lines N shows N)\n"},
      {"a Ctrl-Z ends the file",
       "1\r\n\x1a"
       "2\r\n",
       {},
       "line 1: 1 column\n    1  \"1\"\n"},
      {"an empty file", "", {}, "in.txt has no lines\n"},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no in.txt carries over from the one before.
    TempDir dir;
    const ToolResult result = Preview(dir, c.bytes, c.options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.shown);
  }
}

TEST(PreviewToolTest, TenLinesUnlessToldAndColumnsNumberedToTheWidestLine) {
  TempDir dir;
  std::string file;
  // Twelve commas give 13 columns on each line, and twelve lines are two more than the default
  // shows.
  for (int i = 1; i <= 12; ++i) file += "v" + std::to_string(i) + ",,,,,,,,,,,,\r\n";
  const ToolResult result = Preview(dir, file);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Column 13 makes the numbers two characters wide, so 1 gets one more blank than in the
  // single-digit cases above.
  EXPECT_NE(result.out.find("line 10: 13 columns\n     1  \"v10\"\n"), std::string::npos);
  EXPECT_NE(result.out.find("    13  \"\"\n(more lines follow"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("line 11"), std::string::npos);
}

// The number shown beside a value, typed into a box, imports that value into the box's field.
TEST(PreviewToolTest, TheNumbersShownAreTheColumnsTheImportTakes) {
  TempDir dir;
  engine::TableSchema schema;
  ASSERT_TRUE(engine::ParseSchema(kCustomerSchema, &schema).ok());
  ASSERT_TRUE(tablefiles::TableFile::Create(dir / "customer.adt", schema).ok());
  const std::string line = "x,,Boston,y";
  const ToolResult preview = Preview(dir, line + "\r\n");
  // The match starts at the two blanks between number and value, so the text before it on that
  // line is the number.
  const size_t at = preview.out.find("  \"Boston\"");
  ASSERT_NE(at, std::string::npos) << preview.out;
  const size_t start = preview.out.rfind('\n', at) + 1;
  // The padding stays in: Boston is column 3, so this is "    3" and the option becomes ",,,
  // 3", which the import has to accept, blanks included.
  const std::string number = preview.out.substr(start, at - start);
  // The city is the fourth box.
  const ToolResult import = RunTool(
      QUORVANE_IMPORT_TOOL, {"customers", "--columns", ",,," + number, "in.txt"}, dir.path());
  ASSERT_EQ(import.exitCode, 0) << import.err;
  const ToolResult dump = RunTool(QUORVANE_TABLE_TOOL, {"dump", "customer.adt"}, dir.path());
  // The leading line end ties the match to the start of a record: the three empty fields show that
  // x, whose column was not asked for, was not imported.
  EXPECT_NE(dump.out.find("\r\n,,,Boston,"), std::string::npos) << dump.out;
}

TEST(PreviewToolTest, RefusalsAndUsage) {
  TempDir dir;
  const ToolResult missing = RunTool(QUORVANE_IMPORT_TOOL, {"--preview", "no.csv"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.LastErrorLine(), "File not found.");
  // No in.csv exists in the folder, so exit 2 also shows that the command line is refused before
  // the file is looked for; a missing file gives exit 1, as above. The last entry has --lines
  // without --preview.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--preview"},
                                             {"--preview", "customers", "in.csv"},
                                             {"--preview", "--columns", "1", "in.csv"},
                                             {"--preview", "--replace", "in.csv"},
                                             {"--preview", "--check", "in.csv"},
                                             {"--preview", "--lines", "0", "in.csv"},
                                             {"--preview", "--lines", "two", "in.csv"},
                                             {"--preview", "--lines"},
                                             {"customers", "--lines", "3", "in.csv"}}) {
    const ToolResult result = RunTool(QUORVANE_IMPORT_TOOL, args, dir.path());
    // The leading :: is needed because plain testing would mean the enclosing quorvane::testing.
    EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.err.find("usage: quorvane-import"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvane::testing
