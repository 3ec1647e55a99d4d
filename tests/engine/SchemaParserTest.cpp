/*
 * Checks how ParseSchema turns the text of a table layout, whose lines define fields and index
 * tags, into a TableSchema, and which error it returns for a bad text. Two tables of cases drive
 * the parameterized tests: a good text is compared with the fields and tags written beside it, a
 * bad one with its exact error text. A last test builds long texts to reach the limits on fields
 * and tags. Each test fills its own TableSchema, so no state passes from one case to the next.
 */
#include "engine/SchemaParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane::engine {
namespace {

struct GoodCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  const char* text;
  // A length or decimals left out of the text is expected as 0: "QTY numeric 4" gives length 4,
  // decimals 0.
  std::vector<FieldDef> fields;
  std::vector<IndexTag> tags;
};

class GoodSchema : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodSchema, GivesTheFieldsAndTagsInFileOrder) {
  TableSchema schema;
  const Status status = ParseSchema(GetParam().text, &schema);
  // Stops the case here on a failed parse, so that its error text is shown rather than a row of
  // mismatched fields.
  ASSERT_TRUE(status.ok()) << status.text();
  // The sizes must agree before the loop, since it indexes both lists by the same i.
  ASSERT_EQ(schema.fields.size(), GetParam().fields.size());
  for (size_t i = 0; i < schema.fields.size(); ++i) {
    EXPECT_EQ(schema.fields[i].name, GetParam().fields[i].name) << i;
    EXPECT_EQ(schema.fields[i].type, GetParam().fields[i].type) << i;
    EXPECT_EQ(schema.fields[i].length, GetParam().fields[i].length) << i;
    EXPECT_EQ(schema.fields[i].decimals, GetParam().fields[i].decimals) << i;
  }
  ASSERT_EQ(schema.tags.size(), GetParam().tags.size());
  for (size_t i = 0; i < schema.tags.size(); ++i) {
    EXPECT_EQ(schema.tags[i].name, GetParam().tags[i].name);
    // A tag refers to its field by name, not by position.
    EXPECT_EQ(schema.tags[i].field, GetParam().tags[i].field);
  }
}

using T = FieldType;

// The index_before_its_field case fixes that a tag may name a field defined further down, so field
// names can be looked up only once the whole text is read.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoodSchema,
    ::testing::Values(
        GoodCase{"character", "NAME character 40\n", {{"NAME", T::kCharacter, 40, 0}}, {}},
        GoodCase{
            "numeric_with_decimals", "PRICE numeric 10 2", {{"PRICE", T::kNumeric, 10, 2}}, {}},
        GoodCase{"numeric_without_decimals", "QTY numeric 4", {{"QTY", T::kNumeric, 4, 0}}, {}},
        GoodCase{"no_length_type",
                 "D date\nT time\n",
                 {{"D", T::kDate, 0, 0}, {"T", T::kTime, 0, 0}},
                 {}},
        GoodCase{"explicit_zero_length", "N integer 0", {{"N", T::kInteger, 0, 0}}, {}},
        GoodCase{"comments_blank_lines_and_tabs",
                 "# a layout\n\n  A\tlogical   # trailing\n\t\n",
                 {{"A", T::kLogical, 0, 0}},
                 {}},
        GoodCase{"crlf_line_ends",
                 "A character 5\r\nB raw 8\r\n",
                 {{"A", T::kCharacter, 5, 0}, {"B", T::kRaw, 8, 0}},
                 {}},
        GoodCase{"keyword_case", "A CHARACTER 5", {{"A", T::kCharacter, 5, 0}}, {}},
        GoodCase{"index_line",
                 "NAME character 40\nindex BYNAME NAME\n",
                 {{"NAME", T::kCharacter, 40, 0}},
                 {{"BYNAME", "NAME"}}},
        GoodCase{"index_before_its_field",
                 "index BYNAME NAME\nNAME character 40\n",
                 {{"NAME", T::kCharacter, 40, 0}},
                 {{"BYNAME", "NAME"}}},
        GoodCase{"every_keyword",
                 "a logical\nb numeric 5 1\nc date\nd character 3\ne memo\nf blob\ng image\n"
                 "h varchar 10\ni compactdate\nj double\nk integer\nl shortint\nm time\n"
                 "n timestamp\no autoinc\np raw 4\nq currency\n",
                 {{"a", T::kLogical, 0, 0},
                  {"b", T::kNumeric, 5, 1},
                  {"c", T::kDate, 0, 0},
                  {"d", T::kCharacter, 3, 0},
                  {"e", T::kMemo, 0, 0},
                  {"f", T::kBlob, 0, 0},
                  {"g", T::kImage, 0, 0},
                  {"h", T::kVarChar, 10, 0},
                  {"i", T::kCompactDate, 0, 0},
                  {"j", T::kDouble, 0, 0},
                  {"k", T::kInteger, 0, 0},
                  {"l", T::kShortInt, 0, 0},
                  {"m", T::kTime, 0, 0},
                  {"n", T::kTimestamp, 0, 0},
                  {"o", T::kAutoInc, 0, 0},
                  {"p", T::kRaw, 4, 0},
                  {"q", T::kCurrency, 0, 0}},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* text;
  const char* error;  // the whole error text
};

class BadSchema : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSchema, NamesTheLineAndTheFault) {
  TableSchema schema;
  // Put in before the parse so that a result cleared on failure would show: its size would then be
  // 0, not 1.
  schema.fields.push_back({"KEPT", FieldType::kLogical, 0, 0});
  const Status status = ParseSchema(GetParam().text, &schema);
  EXPECT_EQ(status.code(), StatusCode::kInvalid);
  EXPECT_EQ(status.text(), GetParam().error);
  ASSERT_EQ(schema.fields.size(), 1u) << "a failed parse leaves the result alone";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadSchema,
    ::testing::Values(
        BadCase{"unknown_type", "A character 4\nB chr 4\n", "line 2: unknown type 'chr'"},
        BadCase{"length_missing", "# c\nA character\n",
                "line 2: field A (character) needs a length"},
        BadCase{"length_not_a_number", "A character 4x", "line 1: the length '4x' is not a number"},
        BadCase{"negative_length", "A character -4", "line 1: the length '-4' is not a number"},
        BadCase{"decimals_not_a_number", "A numeric 6 two",
                "line 1: the decimals 'two' are not a number"},
        BadCase{"too_many_words", "A numeric 6 2 9",
                "line 1: a field line is: NAME TYPE [LENGTH [DECIMALS]]"},
        BadCase{"type_missing", "\n\nA\n",
                "line 3: a field line is: NAME TYPE [LENGTH [DECIMALS]]"},
        BadCase{"zero_length", "A character 0",
                "line 1: field A (character) needs a length of 1 to 65535, not 0"},
        BadCase{"character_too_long", "A character 65536",
                "line 1: field A (character) needs a length of 1 to 65535, not 65536"},
        BadCase{"decimals_not_below_width", "A numeric 4 4",
                "line 1: field A (numeric 4) needs 0 to 3 decimals, not 4"},
        BadCase{"length_on_a_type_without_one", "A date 8",
                "line 1: field A (date) takes no length, not 8"},
        BadCase{"decimals_on_character", "A character 8 2",
                "line 1: field A (character) takes no decimals, not 2"},
        BadCase{"duplicate_field", "A logical\nB logical\na integer\n",
                "line 3: field name a is used twice"},
        BadCase{"reserved_name", "_RECNO integer",
                "line 1: field name _RECNO is kept for the record number"},
        BadCase{"index_on_unknown_field", "A logical\n\nindex T B\n",
                "line 3: index tag T keys an unknown field B"},
        BadCase{"index_words", "A logical\nindex T\n",
                "line 2: an index line is: index TAG FIELDNAME"},
        BadCase{"duplicate_tag", "A logical\nindex T A\nindex t A\n",
                "line 3: index tag name t is used twice"},
        BadCase{"no_fields", "# nothing\n", "the schema defines no fields"}),
    [](const auto& info) { return std::string(info.param.name); });

// A schema of `fields` logical fields F0, F1, ... and `tags` index lines on F0, one per line.
std::string ManyLines(int fields, int tags) {
  std::string text;
  for (int i = 0; i < fields; ++i) text += "F" + std::to_string(i) + " logical\n";
  // Every tag keys F0, so a call with tags needs at least one field. The tag lines follow all the
  // field lines: tag i stands on line fields + i + 1.
  for (int i = 0; i < tags; ++i) text += "index T" + std::to_string(i) + " F0\n";
  return text;
}

// Both limits are tested at once at their highest allowed values, then each is passed by one in a
// text of its own, so that the error can come from that limit alone.
TEST(SchemaParserTest, TakesUpTo1024FieldsAnd64TagsAndNamesTheLineBeyond) {
  TableSchema schema;
  const Status most = ParseSchema(ManyLines(1024, 64), &schema);
  ASSERT_TRUE(most.ok()) << most.text();
  EXPECT_EQ(schema.fields.size(), 1024u);
  EXPECT_EQ(schema.tags.size(), 64u);
  // A repeated name far down is found too.
  EXPECT_EQ(ParseSchema(ManyLines(1000, 0) + "f3 integer\n", &schema).text(),
            "line 1001: field name f3 is used twice");
  EXPECT_EQ(ParseSchema(ManyLines(1025, 0), &schema).text(),
            "line 1025: a table has at most 1024 fields");
  EXPECT_EQ(ParseSchema(ManyLines(3, 65), &schema).text(),
            "line 68: the layout has 65 index tags; a table has at most 64");
}

}  // namespace
}  // namespace quorvane::engine
