// The spreadsheet reading: quoting, the three line ends, the byte-order mark, the last line, the
// counting pass in step with the reading pass, and the refusal of a quote that is never closed.
#include "import/CsvLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/PlainLineReader.h"
#include "platform/Exceptions.h"
#include "support/FileBytes.h"
#include "support/Raises.h"
#include "support/TempDir.h"

namespace quorvane::testing {
namespace {

using Fields = std::vector<std::string>;

// One line as the reader gave it, in strings of its own. The reader hands out fields as views and
// the caller reuses its buffers, so the results of several lines can be kept side by side only as
// copies.
struct ReadLine {
  Fields fields;
  std::string text;  // as the file held it, without its line end
  std::string end;   // its line end
  // Counted from 1 in lines of the file, not in records: a record with a line break inside quotes
  // pushes the number of the next one up by two.
  int64_t firstLine = 0;
};

// Every line of the file by the reader, after a counting pass that must give as many.
std::vector<ReadLine> ReadAll(LineReader& reader, const std::string& path) {
  // One buffer serves the counting pass and the reading pass, as a caller would reuse it.
  std::string line;
  reader.Open(path);
  const int64_t counted = reader.CountLines(line);
  // The counting pass must hand the buffer back empty and stop at the end of the file; that is why
  // the reader is closed and opened again before the lines are read.
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(reader.AtEnd());
  reader.Close();
  reader.Open(path);
  std::vector<ReadLine> lines;
  FieldList fields;
  // Asking for the end before each read is what makes an empty file, or one with just a byte-order
  // mark, give no lines at all.
  while (!reader.AtEnd()) {
    reader.ReadLine(line, fields);
    ReadLine read;
    // Copied at once, before the next ReadLine changes the buffers the views belong to.
    for (const std::string_view field : fields) read.fields.emplace_back(field);
    read.text = line;
    read.end = std::string(reader.LineEnd());
    read.firstLine = reader.FirstSourceLine();
    lines.push_back(read);
  }
  reader.Close();
  // Not fatal, so a wrong count is reported and the caller still gets the lines to compare.
  EXPECT_EQ(counted, static_cast<int64_t>(lines.size())) << "the count of " << path;
  return lines;
}

// The file's bytes and the fields expected from them, one inner list per record. The bytes come
// from a literal without a length, so a zero byte in it would end the text early.
struct CsvCase {
  const char* name;
  std::string bytes;
  std::vector<Fields> lines;
};

class CsvLineReaderTest : public ::testing::TestWithParam<CsvCase> {
 protected:
  TempDir dir_;
};

TEST_P(CsvLineReaderTest, ReadsTheFieldsTheFileMeans) {
  const CsvCase& c = GetParam();
  const std::string path = dir_ / "list.csv";
  WriteBytes(path, c.bytes);
  CsvLineReader reader(',');
  const std::vector<ReadLine> lines = ReadAll(reader, path);
  // Fatal, because the loop below uses the index of one list in the other.
  ASSERT_EQ(lines.size(), c.lines.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].fields, c.lines[i]) << "line " << i;
}

// In DoubledQuote the field """" is an opening quote, a doubled one that stands for a single
// quote, and a closing one, so its value is one quote character. In EmptyLastLineIsNoRecord
// "a\n\n" gives two records: the second line end closes an empty line, and nothing after it
// counts. Some literals are split in two because a hex escape takes in every hex digit that
// follows: "\xBFb" would be read as one oversized escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvLineReaderTest,
    ::testing::Values(
        CsvCase{"Empty", "", {}}, CsvCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", {}},
        CsvCase{"ByteOrderMarkIsNoData", "\xEF\xBB\xBFName,City\r\n", {{"Name", "City"}}},
        CsvCase{"MarkLaterIsData",
                "a\r\n\xEF\xBB\xBF"
                "b\r\n",
                {{"a"},
                 {"\xEF\xBB\xBF"
                  "b"}}},
        CsvCase{"CrLf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        CsvCase{"Lf", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        CsvCase{"Cr", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        CsvCase{"MixedEnds", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        CsvCase{"NoLastLineEnd", "a,b\r\nc", {{"a", "b"}, {"c"}}},
        CsvCase{"EmptyLineInsideIsALine", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        CsvCase{"EmptyLastLineIsNoRecord", "a\n\n", {{"a"}, {""}}},
        CsvCase{"EmptyFields", ",,\r\n", {{"", "", ""}}},
        CsvCase{"QuotedDelimiter",
                "\"M\xC3\xBCller, Hans\",Berlin\r\n",
                {{"M\xC3\xBCller, Hans", "Berlin"}}},
        CsvCase{"DoubledQuote", "\"5\"\" screen\",\"\"\"\"\r\n", {{"5\" screen", "\""}}},
        CsvCase{"EmptyQuoted", "\"\",x\r\n", {{"", "x"}}},
        CsvCase{"QuotedLineBreaks",
                "\"Apt 4\r\nBack door\",b\r\n\"x\ny\rz\",c\n",
                {{"Apt 4\r\nBack door", "b"}, {"x\ny\rz", "c"}}},
        CsvCase{"QuoteInsideUnquotedIsText", "5\" screen,b\r\n", {{"5\" screen", "b"}}},
        CsvCase{"TextAfterClosingQuoteIsKept", "\"ab\"c,d\r\n", {{"abc", "d"}}},
        CsvCase{"BlanksAroundAreKept", " a , \"b\" \r\n", {{" a ", " \"b\" "}}},
        CsvCase{"CtrlZIsData",
                "a\x1a"
                "b\r\n",
                {{"a\x1a"
                  "b"}}}),
    [](const ::testing::TestParamInfo<CsvCase>& info) { return std::string(info.param.name); });

// Gives a temporary directory to tests that write their own bytes and so take no CsvCase.
class CsvLineReaderFile : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(CsvLineReaderFile, GivesEachLineAsItStoodWithItsEndAndFirstLine) {
  const std::string path = dir_ / "list.csv";
  WriteBytes(path,
             "\xEF\xBB\xBF"
             "a,\"b\r\nc\"\r\nd\n\"e\"\"\"\re");
  CsvLineReader reader(',');
  const std::vector<ReadLine> lines = ReadAll(reader, path);
  ASSERT_EQ(lines.size(), 4u);
  // The text keeps quotes and the inner line break as they stood, but the byte-order mark is not
  // part of it.
  EXPECT_EQ(lines[0].text, "a,\"b\r\nc\"");
  EXPECT_EQ(lines[0].end, "\r\n");
  EXPECT_EQ(lines[0].firstLine, 1);
  EXPECT_EQ(lines[1].text, "d");
  EXPECT_EQ(lines[1].end, "\n");
  EXPECT_EQ(lines[1].firstLine, 3);
  // The raw form, with the quotes still doubled; its field value would be e followed by one quote.
  EXPECT_EQ(lines[2].text, "\"e\"\"\"");
  EXPECT_EQ(lines[2].end, "\r");
  EXPECT_EQ(lines[2].firstLine, 4);
  EXPECT_EQ(lines[3].fields, Fields{"e"});
  EXPECT_EQ(lines[3].end, "");
  EXPECT_EQ(lines[3].firstLine, 5);
}

TEST_F(CsvLineReaderFile, OtherDelimiters) {
  const std::string path = dir_ / "list.csv";
  // The byte \xFC must come through unchanged, so the reader may not assume any encoding. The
  // comma in 2,50 is plain text when the delimiter is a semicolon.
  WriteBytes(path, "M\xFCller;\"1;5\";2,50\r\nx\t|y\r\n");
  CsvLineReader semicolons(';');
  const std::vector<ReadLine> lines = ReadAll(semicolons, path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].fields, (Fields{"M\xFCller", "1;5", "2,50"}));
  CsvLineReader bars('|');
  // The same file under another delimiter: with the bar the tab stays in the field, and with the
  // tab the bar does. The first line's quotes then stand inside an unquoted field and open
  // nothing, so there are still two lines.
  EXPECT_EQ(ReadAll(bars, path)[1].fields, (Fields{"x\t", "y"}));
  CsvLineReader tabs('\t');
  EXPECT_EQ(ReadAll(tabs, path)[1].fields, (Fields{"x", "|y"}));
}

// Lines that cross the reader's 64 KiB blocks, with a CR LF and a quote at every offset around
// the edge, read and counted alike.
TEST_F(CsvLineReaderFile, LinesAcrossBlocks) {
  const std::string path = dir_ / "list.csv";
  // A block ends after 65536 bytes. The CR stands at offset pad, the LF after it and the opening
  // quote after that, so 65535 puts CR and LF in different blocks and 65534 makes the quote the
  // first byte of the second block.
  for (size_t pad = 65530; pad < 65542; ++pad) {
    std::string bytes(pad, 'x');
    // The third line is longer than a block, so it crosses at least one edge whatever the pad is.
    bytes += "\r\n\"q\"\"\r\nq\",z\r\n" + std::string(70000, 'y') + "\r\n";
    WriteBytes(path, bytes);
    CsvLineReader reader(',');
    const std::vector<ReadLine> lines = ReadAll(reader, path);
    ASSERT_EQ(lines.size(), 3u) << pad;
    EXPECT_EQ(lines[0].fields, Fields{std::string(pad, 'x')});
    EXPECT_EQ(lines[0].end, "\r\n");
    EXPECT_EQ(lines[1].fields, (Fields{"q\"\r\nq", "z"})) << pad;
    EXPECT_EQ(lines[1].firstLine, 2);
    EXPECT_EQ(lines[2].firstLine, 4);
    EXPECT_EQ(lines[2].fields, Fields{std::string(70000, 'y')});
  }
}

// A quote inside an unquoted field, and one never closed, past the first block and at every
// offset around a 64-byte step: the count and the reading agree, and the refusal names where the
// quote began.
TEST_F(CsvLineReaderFile, QuotesThatOnlyTheStatesJudgeAnywhereInTheFile) {
  const std::string path = dir_ / "list.csv";
  // The smallest pad already lies beyond 65536, so the quotes come after the first block; the ten
  // pads shift them by up to 63 bytes.
  for (size_t pad = 70000; pad < 70070; pad += 7) {
    const std::string head = std::string(pad, 'x') + "\r\n\"a\nb\",c\r\n";
    // A quote opens a field only at its start. Merely toggling at each quote would take the one in
    // 5" screen as an opening and the comma after it as text.
    WriteBytes(path, head + "5\" screen,\"q\"\"\",d\"e\r\n\"f,g\"\r\n");
    CsvLineReader reader(',');
    const std::vector<ReadLine> lines = ReadAll(reader, path);
    ASSERT_EQ(lines.size(), 4u) << pad;
    EXPECT_EQ(lines[2].fields, (Fields{"5\" screen", "q\"", "d\"e"})) << pad;
    EXPECT_EQ(lines[2].firstLine, 4);
    EXPECT_EQ(lines[3].fields, Fields{"f,g"});
    EXPECT_EQ(lines[3].firstLine, 5);

    WriteBytes(path, head + "h,i\r\nj,\"k\r\nl\r\n");
    std::string line;
    reader.Open(path);
    // The column in the message is the number of the field, not of the character: the quote is the
    // third character of its line but begins the second field.
    EXPECT_TRUE(Raises<EConvertError>([&] { reader.CountLines(line); },
                                      "line 5, column 2: the quoted field that begins here has no "
                                      "closing quote, so the rest of the file would be one field"))
        << pad;
    // The refusal leaves the reader open, so it is closed here before the next round writes the
    // file again.
    reader.Close();
  }
}

TEST_F(CsvLineReaderFile, AQuoteNeverClosedIsRefusedWhereItBegins) {
  const std::string path = dir_ / "list.csv";
  WriteBytes(path, "a,b\r\n\"c\r\n\",d\r\ne,\"f\r\ng,h\r\n");
  const std::string message =
      "line 4, column 2: the quoted field that begins here has no closing quote, so the rest of "
      "the file would be one field";
  CsvLineReader reader(',');
  std::string line;
  reader.Open(path);
  // The counting pass alone must find the open quote, so a caller that counts first learns of it
  // before it has taken any record.
  EXPECT_TRUE(Raises<EConvertError>([&] { reader.CountLines(line); }, message));
  reader.Close();
  // The second half repeats the check for the reading pass: the two sound records are still given,
  // and just the third read is refused, with the same message.
  reader.Open(path);
  FieldList fields;
  reader.ReadLine(line, fields);
  reader.ReadLine(line, fields);
  EXPECT_EQ(fields.size(), 2u);
  EXPECT_TRUE(Raises<EConvertError>([&] { reader.ReadLine(line, fields); }, message));
  reader.Close();
}

// The window's rules behind the same interface: a lone LF is text, Ctrl-Z ends the file.
TEST_F(CsvLineReaderFile, PlainReadingBehindTheSameInterface) {
  const std::string path = dir_ / "list.txt";
  // Quotes mean nothing to this reader, so the comma inside them splits the field. The CR after d
  // ends a line by itself, and f after the Ctrl-Z must not appear.
  WriteBytes(path,
             "\"a,b\"\nc\r\nd\re\x1a"
             "f\r\n");
  PlainLineReader reader(',');
  const std::vector<ReadLine> lines = ReadAll(reader, path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].fields, (Fields{"\"a", "b\"\nc"}));
  EXPECT_EQ(lines[0].end, "\r\n");
  EXPECT_EQ(lines[1].end, "\r");
  EXPECT_EQ(lines[2].fields, Fields{"e"});
  EXPECT_EQ(lines[2].end, "");
  // The LF inside the first line does not count as a line of the file; otherwise this would be 4.
  EXPECT_EQ(lines[2].firstLine, 3);
}

}  // namespace
}  // namespace quorvane::testing
