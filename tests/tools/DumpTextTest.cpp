// The CSV text of quorvane-table dump made in the process: the cell of a stored value of every
// value form, the quoting of a cell, and whole header and record lines.
#include "tools/DumpText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

using engine::Bytes;
using engine::FieldDef;
using engine::FieldType;
using engine::Value;

// The field's definition and the value together decide the text: an int64_t of 1 is "true" in a
// logical field, while -42 in an integer field stays a number. A Value that holds nothing gives an
// empty cell even in an integer field, so a missing number is not written as 0. CellText adds no
// quotes of its own, since quoting is CsvCell's part.
TEST(DumpText, WritesEachStoredValueInTheCellFormOfItsField) {
  const struct {
    const char* name;
    // The last number is the count of decimals, which a numeric field pads to: 3.5 with 2 gives
    // "3.50", and 12.0 with 0 gives "12". The double fields have 0 there too, yet 0.1 keeps its
    // fraction.
    FieldDef def;
    // The raw case passes its length, 3, because its first byte is zero: a string made from the
    // literal alone would end there and be empty.
    Value value;
    std::string cell;
  } cases[] = {
      {"an empty value", {"C", FieldType::kCharacter, 10, 0}, Value{}, ""},
      {"an empty number", {"I", FieldType::kInteger, 0, 0}, Value{}, ""},
      {"a true flag", {"L", FieldType::kLogical, 0, 0}, Value{int64_t{1}}, "true"},
      {"a false flag", {"L", FieldType::kLogical, 0, 0}, Value{int64_t{0}}, "false"},
      {"an integer", {"I", FieldType::kInteger, 0, 0}, Value{int64_t{-42}}, "-42"},
      {"a numeric with its decimals", {"N", FieldType::kNumeric, 8, 2}, Value{3.5}, "3.50"},
      {"a numeric without decimals", {"N", FieldType::kNumeric, 4, 0}, Value{12.0}, "12"},
      {"a double in its shortest text", {"D", FieldType::kDouble, 0, 0}, Value{0.1}, "0.1"},
      {"a large double", {"D", FieldType::kDouble, 0, 0}, Value{1e300}, "1e+300"},
      {"a text as it is",
       {"C", FieldType::kCharacter, 10, 0},
       Value{std::string("a,b\"c")},
       "a,b\"c"},
      {"bytes in hex",
       {"R", FieldType::kRaw, 3, 0},
       Value{Bytes{std::string("\x00\x7f\xff", 3)}},
       "007fff"},
      {"no bytes", {"B", FieldType::kBlob, 0, 0}, Value{Bytes{std::string()}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CellText(c.def, c.value), c.cell) << c.name;
}

// A comma, a double quote, a CR or an LF calls for quotes, and each inner quote is doubled, so a
// lone quote becomes four characters. Line breaks stay in the cell unchanged.
TEST(DumpText, QuotesACellOnlyWhereItMust) {
  const struct {
    std::string text;
    std::string cell;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {" spaces ", " spaces "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"cr\ronly", "\"cr\ronly\""},
      {"tab\tis plain", "tab\tis plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvCell(c.text), c.cell) << c.text;
}

TEST(DumpText, WritesTheNamesAndEachRecordAsALineEndedByCrLf) {
  const std::vector<FieldDef> fields = {{"NAME", FieldType::kCharacter, 20, 0},
                                        {"PRICE, NET", FieldType::kNumeric, 6, 2},
                                        {"ACTIVE", FieldType::kLogical, 0, 0}};
  EXPECT_EQ(CsvHeaderLine(fields), "NAME,\"PRICE, NET\",ACTIVE\r\n");
  // With no fields the line end is still written.
  EXPECT_EQ(CsvHeaderLine({}), "\r\n");
  const struct {
    // Values pair with fields by position. Three empty values still give two commas, which keeps
    // the columns in place.
    std::vector<Value> record;
    std::string line;
  } cases[] = {
      {{std::string("Ann"), 2.0, int64_t{1}}, "Ann,2.00,true\r\n"},
      {{Value{}, Value{}, Value{}}, ",,\r\n"},
      {{std::string("O'Hara, \"Jo\""), 0.25, int64_t{0}}, "\"O'Hara, \"\"Jo\"\"\",0.25,false\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvRecordLine(fields, c.record), c.line) << c.line;
}

}  // namespace
}  // namespace quorvane
