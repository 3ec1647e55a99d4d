/*
 * Runs table files through their whole life in a temporary directory: layouts go to Create,
 * records to Append, and results are read back after a reopen or past the engine with raw SQL. A
 * table is a pair of files, records in .adt and key order in .adi. Commit makes records visible in
 * the first; Close also merges their keys into the second and removes the write-ahead log. The
 * damage tests rest on that order: Open repairs the index of a closed table, while harm done
 * behind an open table is left for Check to report. The last tests cover locks and Settle, which
 * refuses an open table.
 */
#include "tablefiles/TableFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestSupport.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"

namespace quorvane::tablefiles {
namespace {

using testing::FileExists;
using testing::ForkedChild;
using testing::OpenOrFail;
using testing::RawSql;
using testing::ReadAll;
using testing::RunInChild;
using testing::TempDir;
using T = engine::FieldType;

// One field of every engine type.
engine::TableSchema EveryType() {
  // Tests fill these fields by position, so a row for this layout has 17 values in this order and
  // the auto-increment field AI is index 14. The second tag keys "ai" in lower case on purpose:
  // the round-trip test expects the reopened schema to give the field's own spelling, AI.
  return engine::TableSchema{{{"L", T::kLogical, 0, 0},
                              {"N", T::kNumeric, 8, 2},
                              {"D", T::kDate, 0, 0},
                              {"C", T::kCharacter, 10, 0},
                              {"M", T::kMemo, 0, 0},
                              {"B", T::kBlob, 0, 0},
                              {"I", T::kImage, 0, 0},
                              {"V", T::kVarChar, 20, 0},
                              {"CD", T::kCompactDate, 0, 0},
                              {"DB", T::kDouble, 0, 0},
                              {"IN", T::kInteger, 0, 0},
                              {"SI", T::kShortInt, 0, 0},
                              {"TM", T::kTime, 0, 0},
                              {"TS", T::kTimestamp, 0, 0},
                              {"AI", T::kAutoInc, 0, 0},
                              {"R", T::kRaw, 4, 0},
                              {"CU", T::kCurrency, 0, 0}},
                             {{"BYTEXT", "C"}, {"BYNUMBER", "ai"}}};
}

// One call makes the index file too, under the same name with .adi, which is why tests can remove
// or damage that file straight afterwards.
engine::Status CreateIn(const TempDir& dir, const std::string& name,
                        const engine::TableSchema& schema) {
  return TableFile::Create(dir.File(name), schema);
}

// Given and read values are listed apart because storing changes the form of some: text given to
// the image field comes back as bytes, integers given to the numeric and currency fields come back
// as reals (-12 as -12.0, 12 as 12.0), and the auto-increment value 777 is replaced by 1.
TEST(TableFileRoundTrip, EveryFieldTypeAndFormSurvivesCloseAndReopen) {
  TempDir dir;
  const std::string path = dir.File("all.adt");
  ASSERT_TRUE(CreateIn(dir, "all.adt", EveryType()).ok());
  // The length is passed because the text holds a zero byte: 19 bytes stand before it and 18 after
  // it, 38 in all. Built from the literal alone, the string would end after "line two" and its
  // line feed, and the test would no longer show that a memo survives a zero byte.
  const std::string memo = std::string("line one\r\nline two\n\0 after a zero byte", 38);
  // These four bytes start with zero and include 0xff, so a blob that was handled as C text or as
  // UTF-8 would come back changed.
  const std::string binary = std::string("\0\x01\xff\x7f", 4);
  // Each row: what is appended, then what reading gives back.
  const std::vector<std::pair<std::vector<engine::Value>, std::vector<engine::Value>>> rows = {
      {{int64_t{1}, 123.46, "1999-12-31", "Hello", memo, engine::Bytes{binary},
        std::string("image text"), "varchar", "2024-02-29", 0.1, int64_t{INT32_MIN},
        int64_t{-32768}, "23:59:59.999", "1899-12-30 00:00:00.000", int64_t{777},
        engine::Bytes{"ab"}, int64_t{12}},
       {int64_t{1}, 123.46, "1999-12-31", "Hello", memo, engine::Bytes{binary},
        engine::Bytes{"image text"}, "varchar", "2024-02-29", 0.1, int64_t{INT32_MIN},
        int64_t{-32768}, "23:59:59.999", "1899-12-30 00:00:00.000", int64_t{1}, engine::Bytes{"ab"},
        12.0}},
      {std::vector<engine::Value>(17),
       [] {
         // A row of 17 default values has to come back as it was given, except for index 14, the
         // AI field.
         std::vector<engine::Value> empty(17);
         empty[14] = int64_t{2};  // the engine numbers the record all the same
         return empty;
       }()},
      {{int64_t{0}, int64_t{-12}, "0001-01-01", "", "", engine::Bytes{""}, engine::Bytes{}, "",
        "9999-12-31", 1e300, int64_t{INT32_MAX}, int64_t{32767}, "00:00:00.000",
        "9999-12-31 23:59:59.999", std::monostate{}, engine::Bytes{"abcd"}, -0.5},
       {int64_t{0}, -12.0, "0001-01-01", "", "", engine::Bytes{""}, engine::Bytes{}, "",
        "9999-12-31", 1e300, int64_t{INT32_MAX}, int64_t{32767}, "00:00:00.000",
        "9999-12-31 23:59:59.999", int64_t{3}, engine::Bytes{"abcd"}, -0.5}},
  };
  {
    // The inner scope closes and destroys the writing table before the second open, so the
    // comparison below reads what the files hold and not what the writer kept in memory.
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    for (const auto& row : rows) {
      const engine::Status status = table->Append(row.first);
      ASSERT_TRUE(status.ok()) << status.text();
    }
    ASSERT_TRUE(table->Close().ok());
  }
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const auto records = ReadAll(*table);
  ASSERT_EQ(records.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t f = 0; f < 17; ++f) {
      // Comparing variants compares the held type first, so an integer 12 does not equal a real
      // 12.0 and a wrong form fails here even when the number is right. The index in the message
      // shows which type was read.
      EXPECT_TRUE(records[r][f] == rows[r].second[f])
          << "record " << r << " field " << EveryType().fields[f].name << " kind index "
          << records[r][f].index();
    }
  }
  int64_t count = 0;
  ASSERT_TRUE(table->RecordCount(&count).ok());
  EXPECT_EQ(count, 3);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
  EXPECT_EQ(table->schema().fields.size(), 17u);
  // Length and decimals have to come back from the file as well: the layout is not passed to Open,
  // so a reopened table knows its fields from what Create stored.
  EXPECT_EQ(table->schema().fields[1].length, 8);
  EXPECT_EQ(table->schema().fields[1].decimals, 2);
  ASSERT_EQ(table->schema().tags.size(), 2u);
  EXPECT_EQ(table->schema().tags[1].field, "AI") << "a tag names its field as the table does";
}

TEST(TableFileRoundTrip, ValuesAreStoredInSqliteNaturalForms) {
  TempDir dir;
  const std::string path = dir.File("forms.adt");
  ASSERT_TRUE(CreateIn(dir, "forms.adt", EveryType()).ok());
  {
    auto table = OpenOrFail(path);
    // The currency field is given the integer 3 here, and the query below expects its storage
    // class to be real, so the conversion must happen on the way in and not when the record is
    // read.
    ASSERT_TRUE(table
                    ->Append({int64_t{1}, 5.5, "2001-02-03", "x", "m", engine::Bytes{"b"},
                              engine::Bytes{"i"}, "v", "2001-02-03", 2.5, int64_t{7}, int64_t{8},
                              "01:02:03.004", "2001-02-03 01:02:03.004", int64_t{0},
                              engine::Bytes{"r"}, int64_t{3}})
                    .ok());
    ASSERT_TRUE(table->Close().ok());
  }
  // SQLite's typeof reports the storage class in the file, which reading through TableFile would
  // hide. With one record in the table, each of the seven SELECTs gives one row, hence seven words
  // in the answer, in the order L, N, D, B, AI, CU, TS.
  EXPECT_EQ(RawSql(path,
                   "SELECT group_concat(t, ' ') FROM (SELECT typeof(L) t FROM records UNION ALL "
                   "SELECT typeof(N) FROM records UNION ALL SELECT typeof(D) FROM records UNION "
                   "ALL SELECT typeof(B) FROM records UNION ALL SELECT typeof(AI) FROM records "
                   "UNION ALL SELECT typeof(CU) FROM records UNION ALL SELECT typeof(TS) FROM "
                   "records)"),
            "integer real text blob integer real text");
  EXPECT_FALSE(FileExists(path + "-wal")) << "a closed table leaves no log beside it";
}

// The three appends are numbered 1, 2 and 3 whatever was given. The raw update then turns 2 into
// 10, so the next record gets 11: the number follows the highest value in the table, not the count
// of records or the last record's number.
TEST(TableFileAutoInc, NumbersOneMoreThanTheHighestIgnoringTheGivenValue) {
  TempDir dir;
  const std::string path = dir.File("auto.adt");
  ASSERT_TRUE(
      CreateIn(dir, "auto.adt", {{{"ID", T::kAutoInc, 0, 0}, {"X", T::kInteger, 0, 0}}, {}}).ok());
  {
    auto table = OpenOrFail(path);
    for (int64_t given : {100, 0, -5}) ASSERT_TRUE(table->Append({given, given}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  // The change is made while the table is closed, so the reopened table has to find the new
  // highest number in the file.
  RawSql(path, "UPDATE records SET ID = 10 WHERE ID = 2");
  auto table = OpenOrFail(path);
  ASSERT_TRUE(table->Append({std::monostate{}, int64_t{4}}).ok());
  std::vector<int64_t> numbers;
  for (const auto& record : ReadAll(*table)) numbers.push_back(std::get<int64_t>(record[0]));
  // The 10 stands second because reading follows the order of appending, not the order of ID.
  EXPECT_EQ(numbers, (std::vector<int64_t>{1, 10, 3, 11}));
}

// One value that Append has to refuse, with the field it is offered to. The test puts a second
// field, K, beside it, so the field given here must have another name.
struct RefusedValue {
  // Becomes the last part of the test's name, so it may hold letters, digits and underscores but
  // no spaces or hyphens, and it must be unique within the list.
  const char* name;
  engine::FieldDef field;
  engine::Value value;
};

class AppendRefuses : public ::testing::TestWithParam<RefusedValue> {};

// Besides the status code, the message must name both the path and the field, since a caller
// appending many fields could not otherwise tell which value was wrong.
TEST_P(AppendRefuses, AValueOfTheWrongFormAndStoresNothing) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{GetParam().field, {"K", T::kInteger, 0, 0}}, {}}).ok());
  auto table = OpenOrFail(path);
  // The value for K is valid, so the refusal can come from the first value alone. The 1 also marks
  // this record: if any of it were stored, the read below would find it.
  const engine::Status status = table->Append({GetParam().value, int64_t{1}});
  EXPECT_EQ(status.code(), engine::StatusCode::kArgument) << status.text();
  EXPECT_NE(status.text().find(path), std::string::npos) << status.text();
  EXPECT_NE(status.text().find("field " + GetParam().field.name), std::string::npos)
      << status.text();
  // The same field now gets a null, which the types in the list below all accept. The one record
  // found afterwards has 2 in K, which shows that the refused record left nothing behind.
  ASSERT_TRUE(table->Append({std::monostate{}, int64_t{2}}).ok()) << "the table goes on working";
  const auto records = ReadAll(*table);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0][1] == engine::Value(int64_t{2}));
}

// The values sit close to their limits where there is one: 2147483648 is one more than a 32-bit
// integer holds, 40000 is above the 32767 of a short integer, and 1234.5 with two decimals is
// "1234.50", seven characters in a field of six. 2001-02-29 has the right form but 2001 was not a
// leap year, so checking the pattern is not enough.
INSTANTIATE_TEST_SUITE_P(
    Forms, AppendRefuses,
    ::testing::Values(
        RefusedValue{"text_in_integer", {"Q", T::kInteger, 0, 0}, std::string("12")},
        RefusedValue{"real_in_integer", {"Q", T::kInteger, 0, 0}, 1.5},
        RefusedValue{"integer_beyond_32_bits", {"Q", T::kInteger, 0, 0}, int64_t{2147483648}},
        RefusedValue{"shortint_beyond_16_bits", {"Q", T::kShortInt, 0, 0}, int64_t{40000}},
        RefusedValue{"logical_2", {"F", T::kLogical, 0, 0}, int64_t{2}},
        RefusedValue{"logical_text", {"F", T::kLogical, 0, 0}, std::string("T")},
        RefusedValue{"numeric_wider_than_field", {"P", T::kNumeric, 6, 2}, 1234.5},
        RefusedValue{"numeric_text", {"P", T::kNumeric, 6, 2}, std::string("1.5")},
        // "10.00" by the one fixed-point rule, which the component layer refuses too.
        RefusedValue{"numeric_rounding_past_width", {"P", T::kNumeric, 4, 2}, 9.995},
        RefusedValue{"double_not_finite", {"P", T::kDouble, 0, 0}, std::nan("")},
        RefusedValue{"currency_infinite",
                     {"P", T::kCurrency, 0, 0},
                     std::numeric_limits<double>::infinity()},
        RefusedValue{"date_not_real", {"D", T::kDate, 0, 0}, std::string("2001-02-29")},
        RefusedValue{"date_other_form", {"D", T::kCompactDate, 0, 0}, std::string("12/31/1999")},
        RefusedValue{"date_as_integer", {"D", T::kDate, 0, 0}, int64_t{20010101}},
        RefusedValue{"time_hour_24", {"T", T::kTime, 0, 0}, std::string("24:00:00.000")},
        RefusedValue{"time_short", {"T", T::kTime, 0, 0}, std::string("7:30")},
        RefusedValue{"timestamp_date_only", {"S", T::kTimestamp, 0, 0}, std::string("1999-12-31")},
        RefusedValue{
            "character_longer_than_field", {"C", T::kCharacter, 4, 0}, std::string("HELLO")},
        RefusedValue{"bytes_in_character", {"C", T::kCharacter, 4, 0}, engine::Bytes{"ab"}},
        RefusedValue{"bytes_in_memo", {"M", T::kMemo, 0, 0}, engine::Bytes{"ab"}},
        RefusedValue{"raw_longer_than_field", {"R", T::kRaw, 2, 0}, engine::Bytes{"abc"}},
        RefusedValue{"integer_in_blob", {"B", T::kBlob, 0, 0}, int64_t{1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableFileAppend, RefusesAWrongNumberOfValues) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  auto table = OpenOrFail(path);
  const engine::Status status = table->Append({int64_t{1}, int64_t{2}});
  EXPECT_EQ(status.code(), engine::StatusCode::kArgument);
  // The message is compared whole, so its wording is fixed as well, including "1 fields" in the
  // plural.
  EXPECT_EQ(status.text(), "cannot append to table file: " + path + " (2 values for 1 fields)");
}

// One layout that Create has to refuse. A case should hold a single fault, or the expected text
// would depend on the order in which Create looks for faults.
struct RefusedLayout {
  const char* name;
  engine::TableSchema schema;
  // Compared exactly, so a change to the wording of a layout error has to be made here too.
  const char* error;  // what follows "cannot create table file PATH: "
};

class CreateRefuses : public ::testing::TestWithParam<RefusedLayout> {};

// count logical fields F0, F1, ... and `tags` tags T0, T1, ... on F0.
engine::TableSchema Many(size_t count, size_t tags) {
  // Logical fields need no length or decimals, so these layouts are valid in everything but their
  // counts. The tags can share F0 because tag names must differ while the fields they key may
  // repeat. Many(1024, 64) is accepted below, and one more of either is refused.
  engine::TableSchema schema;
  for (size_t i = 0; i < count; ++i)
    schema.fields.push_back({"F" + std::to_string(i), T::kLogical, 0, 0});
  for (size_t i = 0; i < tags; ++i) schema.tags.push_back({"T" + std::to_string(i), "F0"});
  return schema;
}

// Both files are looked for afterwards. A leftover from a refused layout would make the next
// Create with the same name fail with kAlreadyExists.
TEST_P(CreateRefuses, ABadLayoutAndMakesNoFile) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const engine::Status status = TableFile::Create(path, GetParam().schema);
  // The layout faults share one status code, so the text is what tells them apart.
  EXPECT_EQ(status.code(), engine::StatusCode::kInvalid);
  EXPECT_EQ(status.text(), "cannot create table file " + path + ": " + GetParam().error);
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(dir.File("t.adi")));
}

// Names are compared without regard to case, and the message gives the later spelling: Name and
// NAME report NAME. In two_names_repeated the order is x, y, b, Y, X, B; the first field that
// repeats an earlier one is Y, so Y is reported although x stands before y. Decimals must stay
// below the width, so a numeric of width 3 takes at most 2.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CreateRefuses,
    ::testing::Values(
        RefusedLayout{"no_fields", {}, "the layout has no fields"},
        RefusedLayout{"duplicate_names",
                      {{{"Name", T::kLogical, 0, 0}, {"NAME", T::kLogical, 0, 0}}, {}},
                      "field name NAME is used twice"},
        RefusedLayout{"empty_name", {{{"", T::kLogical, 0, 0}}, {}}, "a field has no name"},
        RefusedLayout{"space_in_name",
                      {{{"A B", T::kLogical, 0, 0}}, {}},
                      "a field name holds a space or control character: 'A B'"},
        RefusedLayout{"type_code_0",
                      {{{"A", static_cast<T>(0), 0, 0}}, {}},
                      "field A has an unknown type code 0"},
        RefusedLayout{"type_code_18",
                      {{{"A", static_cast<T>(18), 0, 0}}, {}},
                      "field A has an unknown type code 18"},
        RefusedLayout{"numeric_without_width",
                      {{{"A", T::kNumeric, 0, 0}}, {}},
                      "field A (numeric) needs a width of 1 to 32, not 0"},
        RefusedLayout{"numeric_decimals_not_below_width",
                      {{{"A", T::kNumeric, 3, 3}}, {}},
                      "field A (numeric 3) needs 0 to 2 decimals, not 3"},
        RefusedLayout{"character_0",
                      {{{"A", T::kCharacter, 0, 0}}, {}},
                      "field A (character) needs a length of 1 to 65535, not 0"},
        RefusedLayout{"raw_65536",
                      {{{"A", T::kRaw, 65536, 0}}, {}},
                      "field A (raw) needs a length of 1 to 65535, not 65536"},
        RefusedLayout{"length_on_integer",
                      {{{"A", T::kInteger, 4, 0}}, {}},
                      "field A (integer) takes no length, not 4"},
        RefusedLayout{"tag_on_unknown_field",
                      {{{"A", T::kLogical, 0, 0}}, {{"T", "B"}}},
                      "index tag T keys an unknown field B"},
        RefusedLayout{"duplicate_tags",
                      {{{"A", T::kLogical, 0, 0}}, {{"T", "A"}, {"t", "A"}}},
                      "index tag name t is used twice"},
        // The first name that repeats one before it, in field order, is the one named.
        RefusedLayout{"two_names_repeated",
                      {{{"x", T::kLogical, 0, 0},
                        {"y", T::kLogical, 0, 0},
                        {"b", T::kLogical, 0, 0},
                        {"Y", T::kLogical, 0, 0},
                        {"X", T::kLogical, 0, 0},
                        {"B", T::kLogical, 0, 0}},
                       {}},
                      "field name Y is used twice"},
        RefusedLayout{"tag_on_the_field_of_another_case",
                      {{{"Ab", T::kLogical, 0, 0}, {"c", T::kLogical, 0, 0}}, {{"T", "aC"}}},
                      "index tag T keys an unknown field aC"},
        RefusedLayout{"1025_fields", Many(1025, 0),
                      "the layout has 1025 fields; a table has at most 1024"},
        RefusedLayout{"65_tags", Many(1, 65),
                      "the layout has 65 index tags; a table has at most 64"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs with the refused layouts of 1025 fields and 65 tags, so that the limits are held from both
// sides. Both are used at their highest in one table.
TEST(TableFileCreate, TakesUpTo1024FieldsAnd64Tags) {
  TempDir dir;
  const std::string path = dir.File("wide.adt");
  const engine::Status status = TableFile::Create(path, Many(1024, 64));
  ASSERT_TRUE(status.ok()) << status.text();
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->schema().fields.size(), 1024u);
  EXPECT_EQ(table->schema().tags.size(), 64u);
  // Making the layout is not enough: a record of full width must also go in, with the value 1 in
  // each of the 1024 fields.
  ASSERT_TRUE(table->Append(std::vector<engine::Value>(1024, int64_t{1})).ok());
  ASSERT_TRUE(table->Close().ok());
}

TEST(TableFileCreate, TakesCharacterFieldsUpTo65535) {
  TempDir dir;
  // 1 and 65535 are the ends of the range that Create names in its error for a character length.
  // Each length gets a file of its own, because Create refuses a path that exists.
  for (int length : {1, 8192, 8193, 65535}) {
    const std::string path = dir.File("c" + std::to_string(length) + ".adt");
    const engine::Status status = TableFile::Create(path, {{{"A", T::kCharacter, length, 0}}, {}});
    ASSERT_TRUE(status.ok()) << status.text();
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->schema().fields[0].length, length);
  }
}

// Either file of the pair is enough to stop Create. The first half has both files present and
// names the table file; the second half has an index alone and must not leave a new table file
// beside it.
TEST(TableFileCreate, RefusesToOverwriteEitherFile) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const engine::TableSchema schema{{{"A", T::kInteger, 0, 0}}, {}};
  ASSERT_TRUE(TableFile::Create(path, schema).ok());
  {
    auto table = OpenOrFail(path);
    // The record shows that the existing table was not replaced: a file made anew by the refused
    // call would have no records.
    ASSERT_TRUE(table->Append({int64_t{5}}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  engine::Status status = TableFile::Create(path, schema);
  EXPECT_EQ(status.code(), engine::StatusCode::kAlreadyExists);
  EXPECT_EQ(status.text(), "table file exists: " + path);
  auto table = OpenOrFail(path);
  EXPECT_EQ(ReadAll(*table).size(), 1u) << "the existing table is untouched";

  const std::string other = dir.File("u.adt");
  // The temporary stream is destroyed at the end of this statement, which writes and closes the
  // file before Create looks for it.
  std::ofstream(dir.File("u.adi")) << "something";
  status = TableFile::Create(other, schema);
  EXPECT_EQ(status.code(), engine::StatusCode::kAlreadyExists);
  EXPECT_EQ(status.text(), "index file exists: " + dir.File("u.adi"));
  // Create has to find the existing index before it leaves a table file behind. Otherwise the
  // caller would be left with a table paired with an index that does not belong to it.
  EXPECT_FALSE(FileExists(other));
}

// The names would break a statement that pasted them in unquoted: one holds a double quote, which
// must be doubled inside a quoted identifier, one closes a bracket and starts another statement,
// and two are SQL keywords. Underscores stand in for spaces because Create refuses a space in a
// field name.
TEST(TableFileNames, SchemaNamesReachSqlOnlyAsQuotedIdentifiers) {
  TempDir dir;
  const std::string path = dir.File("names.adt");
  const engine::TableSchema schema{{{"we\"ird", T::kCharacter, 20, 0},
                                    {"x);DROP_TABLE_records;--", T::kInteger, 0, 0},
                                    {"select", T::kLogical, 0, 0},
                                    {"O'Brien", T::kCharacter, 10, 0}},
                                   {{"t\"ag", "WE\"IRD"}, {"from", "O'Brien"}}};
  ASSERT_TRUE(TableFile::Create(path, schema).ok());
  {
    auto table = OpenOrFail(path);
    // The values hold quotes and a comment mark too, so values as well as names have to pass
    // unchanged.
    ASSERT_TRUE(table->Append({"a\"b'c", int64_t{1}, int64_t{1}, "'); --"}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  auto table = OpenOrFail(path);
  const auto records = ReadAll(*table);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0][0] == engine::Value("a\"b'c"));
  EXPECT_TRUE(records[0][3] == engine::Value("'); --"));
  EXPECT_EQ(table->schema().fields[1].name, "x);DROP_TABLE_records;--");
  // Check builds on the same names and so has to quote them as well.
  EXPECT_TRUE(table->Check().ok());
}

// A dot counts as the start of an extension only in the last part of the path and not as its first
// character: /a.b/noext and .hidden get .adi added, while dir/x.y.adt loses just its last
// extension. An upper-case .ADT gives a lower-case .adi, and .xdt gives .xdi.
TEST(TableFileNames, IndexPathReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {{"customer.adt", "customer.adi"},
                                                       {"./customer.adt", "./customer.adi"},
                                                       {"/a.b/product.ADT", "/a.b/product.adi"},
                                                       {"/a.b/noext", "/a.b/noext.adi"},
                                                       {".hidden", ".hidden.adi"},
                                                       {"dir/x.y.adt", "dir/x.y.adi"},
                                                       {"customer.xdt", "customer.xdi"}};
  for (const auto& [table, index] : cases) EXPECT_EQ(IndexPathFor(table), index) << table;
}

// Error texts of Open: what failed and which file.
TEST(TableFileErrors, OpenNamesTheFileAndTheFault) {
  // The files made first have one fault apiece, and where a table file is the faulty one, an index
  // is put beside it so that a missing index cannot be what Open reports.
  TempDir dir;
  ASSERT_TRUE(CreateIn(dir, "good.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  std::ofstream(dir.File("text.adt")) << "NAME,CITY\r\n";
  std::ofstream(dir.File("text.adi")) << "NAME,CITY\r\n";
  ASSERT_TRUE(CreateIn(dir, "noindex.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  // The result is checked because the case depends on it: if the index were still there,
  // noindex.adt would open without an error.
  ASSERT_EQ(::unlink(dir.File("noindex.adi").c_str()), 0);
  ASSERT_TRUE(CreateIn(dir, "badindex.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  // Truncating replaces the whole index, so the first bytes are no longer those of an SQLite
  // database, while the table file beside it stays good.
  std::ofstream(dir.File("badindex.adi"), std::ios::trunc) << "not an index at all, not one";
  // This makes a sound SQLite database that holds none of the engine's marks, so Open must refuse
  // it for what it is and not because SQLite cannot read it.
  RawSql(dir.File("foreign.adt"), "CREATE TABLE x (a)", true);
  std::ofstream(dir.File("foreign.adi")) << "";
  ASSERT_TRUE(CreateIn(dir, "swapped.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  // The application id is a number in the SQLite file header that says which program a database
  // belongs to. Clearing it leaves the index readable but no longer recognised as the engine's
  // own.
  RawSql(dir.File("swapped.adi"), "PRAGMA application_id = 0");

  // Expected texts name the faulty file of the pair: for a bad index that is the .adi path, though
  // the caller passed the .adt path. An empty name gives the directory itself, and an index opened
  // as a table has a message of its own.
  const struct {
    std::string file;
    engine::StatusCode code;
    std::string text;
  } cases[] = {
      {"missing.adt", engine::StatusCode::kNotFound,
       "table file not found: " + dir.File("missing.adt")},
      {"text.adt", engine::StatusCode::kInvalid,
       "not a table file: " + dir.File("text.adt") + " (file is not a database)"},
      {"noindex.adt", engine::StatusCode::kNotFound,
       "index file not found: " + dir.File("noindex.adi")},
      {"badindex.adt", engine::StatusCode::kInvalid,
       "not an index file: " + dir.File("badindex.adi") + " (file is not a database)"},
      {"good.adi", engine::StatusCode::kInvalid,
       "not a table file: " + dir.File("good.adi") + " (it is an index file)"},
      {"foreign.adt", engine::StatusCode::kInvalid,
       "not a table file: " + dir.File("foreign.adt") + " (not made by this engine)"},
      {"swapped.adt", engine::StatusCode::kInvalid,
       "not an index file: " + dir.File("swapped.adi") + " (not made by this engine)"},
      {"", engine::StatusCode::kInvalid,
       "not a table file: " + dir.path() + "/ (it is a directory)"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TableFile> table;
    const engine::Status status = TableFile::Open(dir.File(c.file), &table);
    EXPECT_EQ(status.code(), c.code) << c.file << ": " << status.text();
    EXPECT_EQ(status.text(), c.text) << c.file;
    // A failed open must leave the caller's pointer null, so that no half-opened table can be
    // used.
    EXPECT_EQ(table, nullptr) << c.file;
  }
  EXPECT_FALSE(FileExists(dir.File("missing.adt"))) << "a failed open makes no file";
  EXPECT_FALSE(FileExists(dir.File("noindex.adi")));
}

// Damage done to a table's index (or to its records behind the index's back) while no one has
// the table open; the next open repairs the index.
struct IndexDamage {
  const char* name;
  const char* file;  // "adt" or "adi"
  // Run on the file with a separate connection after Close, so the engine sees the change first at
  // the next open.
  const char* sql;
};

class OpenRepairs : public ::testing::TestWithParam<IndexDamage> {};

// Writes six records and closes, which merges their keys, then takes the index content as text,
// does the damage, and opens again. After damage to the index the content must equal the text
// taken before. After a change to the records the right keys differ from before, so there Check
// and the marks are the proof.
TEST_P(OpenRepairs, TheIndexSoThatCheckPasses) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  const std::string index = dir.File("t.adi");
  ASSERT_TRUE(CreateIn(dir, "t.adt",
                       {{{"NAME", T::kCharacter, 10, 0}, {"QTY", T::kInteger, 0, 0}},
                        {{"BYNAME", "NAME"}, {"BYQTY", "QTY"}}})
                  .ok());
  {
    auto table = OpenOrFail(path);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_TRUE(table->Append({"n" + std::to_string(i), int64_t{i * 10}}).ok());
    }
    // Record 6 is null in both keyed fields, so the repair has to handle null keys too;
    // keys_missing deletes the keys of this record along with those of record 2.
    ASSERT_TRUE(table->Append({std::monostate{}, std::monostate{}}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  // Sorting makes the text independent of how the rows are stored. The key goes through quote
  // because joining a null to text gives null, and group_concat leaves nulls out, so a lost null
  // key would otherwise go unseen.
  const std::string orderedSql =
      "SELECT group_concat(tag || ':' || present || ':' || quote(\"key\") || ':' || record, ' ') "
      "FROM (SELECT * FROM ordered ORDER BY tag, present, \"key\", record)";
  const std::string before = RawSql(index, orderedSql);
  RawSql(dir.File(std::string("t.") + GetParam().file), GetParam().sql);
  const bool recordsChanged = std::string(GetParam().file) == "adt";
  auto table = OpenOrFail(path);
  ASSERT_NE(table, nullptr);
  const engine::Status check = table->Check();
  EXPECT_TRUE(check.ok()) << check.text();
  if (!recordsChanged) {
    EXPECT_EQ(RawSql(index, orderedSql), before);
  }
  // After the open both tags must be merged up to the highest record number, with verify at 0.
  // That gives "6:0 6:0" for most cases and "7:0 7:0" for record_added. Removing record 2 leaves
  // the highest number at 6.
  const std::string top = RawSql(path, "SELECT max(_recno) FROM records");
  EXPECT_EQ(RawSql(index, "SELECT group_concat(upto || ':' || verify, ' ') FROM merged"),
            top + ":0 " + top + ":0");
}

// Tags are numbered from 1 in the order of the layout, so tag 1 is BYNAME, tag 2 is BYQTY and 7 is
// no tag. The columns of ordered are tag, present, key and record: key_of_no_record gives record 4
// a second key that it does not hold. mark_too_low keeps the keys but claims that only those up to
// record 3 were merged.
INSTANTIATE_TEST_SUITE_P(
    Damages, OpenRepairs,
    ::testing::Values(
        IndexDamage{"keys_missing", "adi", "DELETE FROM ordered WHERE record IN (2, 6)"},
        IndexDamage{"all_keys_missing", "adi", "DELETE FROM ordered"},
        IndexDamage{"wrong_key", "adi",
                    "UPDATE ordered SET \"key\" = 'zz' WHERE record = 3 AND tag = 1"},
        IndexDamage{"key_of_no_record", "adi", "INSERT INTO ordered VALUES (1, 1, 'ghost', 4)"},
        IndexDamage{"key_of_no_tag", "adi", "INSERT INTO ordered VALUES (7, 1, 'n1', 1)"},
        IndexDamage{"mark_missing", "adi", "DELETE FROM merged WHERE tag = 2"},
        IndexDamage{"mark_too_low", "adi", "UPDATE merged SET upto = 3"},
        IndexDamage{"record_removed", "adt", "DELETE FROM records WHERE _recno = 2"},
        IndexDamage{"record_added", "adt", "INSERT INTO records VALUES (7, 'n7', 70)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage done behind an open table's back, which only Check can see.
struct Damage {
  const char* name;
  const char* file;  // "adt" or "adi"
  const char* sql;
  // For the index file this is the text after the file name and colon, compared exactly.
  const char* found;  // what Check says, after the file name
};

class CheckFinds : public ::testing::TestWithParam<Damage> {};

// The table stays open throughout. A reopen would repair the index, and there would be nothing
// left for Check to find.
TEST_P(CheckFinds, DamageAndSaysWhere) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt",
                       {{{"NAME", T::kCharacter, 10, 0},
                         {"QTY", T::kInteger, 0, 0},
                         {"SOLD", T::kDate, 0, 0},
                         {"ID", T::kAutoInc, 0, 0}},
                        {{"BYNAME", "NAME"}}})
                  .ok());
  auto table = OpenOrFail(path);
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(table
                    ->Append({"n" + std::to_string(i), int64_t{i}, "2024-01-0" + std::to_string(i),
                              std::monostate{}})
                    .ok());
  }
  // Commits the records without merging their keys, so the index still has none and its mark
  // stands at record 0. The second case below depends on that.
  ASSERT_TRUE(table->Commit().ok());
  // Passing here shows that the fault found next comes from the SQL and not from the way the table
  // was built.
  ASSERT_TRUE(table->Check().ok());
  RawSql(dir.File(std::string("t.") + GetParam().file), GetParam().sql);
  const engine::Status status = table->Check();
  EXPECT_EQ(status.code(), engine::StatusCode::kCorrupt);
  const std::string file = dir.File(std::string("t.") + GetParam().file);
  EXPECT_EQ(status.text(), std::string(GetParam().file) == "adt"
                               ? "record " + std::string(GetParam().found)
                               : "index file " + file + ": " + GetParam().found);
}

// The key in the second case is the right one for record 1. It is a fault because the merge has
// not reached that record: a key past the mark would be there twice once the merge added its own.
INSTANTIATE_TEST_SUITE_P(
    Damages, CheckFinds,
    ::testing::Values(Damage{"key_of_no_tag", "adi", "INSERT INTO ordered VALUES (5, 1, 'n1', 1)",
                             "keys of no tag"},
                      Damage{"key_of_a_record_not_merged", "adi",
                             "INSERT INTO ordered VALUES (1, 1, 'n1', 1)",
                             "tag BYNAME holds record 1 in key order beyond its keys up to record "
                             "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// These faults are in the records themselves, put there with SQL that SQLite accepts, so a check
// of the database structure alone would pass them. Check has to hold each stored value against its
// field's type.
TEST(TableFileCheck, FindsARecordThatIsNotWhole) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt",
                       {{{"QTY", T::kInteger, 0, 0},
                         {"SOLD", T::kDate, 0, 0},
                         {"ID", T::kAutoInc, 0, 0},
                         {"PIC", T::kBlob, 0, 0}},
                        {}})
                  .ok());
  const struct {
    const char* sql;
    std::string found;
  } cases[] = {
      {"UPDATE records SET QTY = 'twelve'", "field QTY (integer) does not take a text"},
      {"UPDATE records SET SOLD = '2024-13-01'",
       "field SOLD (date) does not take '2024-13-01': not a date YYYY-MM-DD"},
      {"UPDATE records SET ID = NULL", "field ID (autoinc) holds no record number"},
      {"UPDATE records SET PIC = 'text'",
       "field PIC (blob) holds a value in the wrong storage class"},
  };
  auto table = OpenOrFail(path);
  for (const auto& c : cases) {
    // Each case starts from a single good record, so that the damage of the case before cannot be
    // what Check reports.
    RawSql(path, "DELETE FROM records");
    ASSERT_TRUE(
        table->Append({int64_t{1}, "2024-01-01", std::monostate{}, engine::Bytes{"x"}}).ok());
    ASSERT_TRUE(table->Check().ok());
    // No Commit is called before this, so the test relies on the appended record being committed
    // by the time the UPDATE runs; an UPDATE that found no record would leave Check with nothing
    // to report.
    RawSql(path, c.sql);
    const engine::Status status = table->Check();
    EXPECT_EQ(status.code(), engine::StatusCode::kCorrupt) << c.sql;
    // Looks for the text from " of " onwards, leaving out the record number before it, which this
    // test does not fix.
    EXPECT_NE(status.text().find(" of " + path + ": " + c.found), std::string::npos)
        << status.text();
  }
}

// The writer numbers a record one above the highest number that the auto-increment field's
// index gives; an index that disagrees with the records (its last key overwritten, the tree
// still whole, which a check of the trees alone passes) is found by Check.
TEST(TableFileCheck, FindsAnAutoIncrementIndexThatGivesAnotherHighest) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(
      CreateIn(dir, "t.adt", {{{"NAME", T::kCharacter, 10, 0}, {"ID", T::kAutoInc, 0, 0}}, {}})
          .ok());
  {
    auto table = OpenOrFail(path);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(table->Append({"n", std::monostate{}}).ok());
    ASSERT_TRUE(table->Close().ok());
  }
  // SQLite numbers pages from 1, so the root page of the index starts at (page - 1) times the page
  // size in the file.
  const int64_t page = std::stoll(
      RawSql(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'records_autoinc_1'"));
  const int64_t pageSize = std::stoll(RawSql(path, "PRAGMA page_size"));
  // With a log left over, the newest pages could be in the log, and the bytes changed below would
  // not be the ones that SQLite reads.
  ASSERT_FALSE(FileExists(path + "-wal")) << "the records are in the file itself";
  std::string bytes = quorvane::testing::ReadBytes(path);
  // The index's one page is a leaf (0x0a) of five cells (ID, record number), each a payload size,
  // a record header (its size, then serial type 1, a one-byte integer, twice), then the values.
  const size_t start = static_cast<size_t>((page - 1) * pageSize);
  ASSERT_EQ(bytes[start], '\x0a');
  // Numbers in an SQLite page are stored high byte first. The casts to unsigned char keep a byte
  // of 0x80 or more from turning negative before it is combined.
  const auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) << 8 |
           static_cast<unsigned char>(bytes[at + 1]);
  };
  // Bytes 3 and 4 of a page header hold the number of cells, one for each of the five records.
  const size_t cells = u16(start + 3);
  ASSERT_EQ(cells, 5u);
  // A leaf's header takes 8 bytes, followed by one two-byte pointer for each cell in key order.
  // With five cells the last pointer is at 8 + 2 * 4 = 16, and it counts from the start of the
  // page, hence the added start.
  const size_t last = start + u16(start + 8 + 2 * (cells - 1));
  // Payload size 5 is the 3 header bytes plus two one-byte values, ID 5 and record number 5.
  // Checking the bytes first stops the test if the layout is not as expected, before a wrong byte
  // is changed.
  ASSERT_EQ(bytes.substr(last, 6), std::string("\x05\x03\x01\x01\x05\x05", 6));
  // Offset 4 is the ID, so the entry for record 5 now reads 2, the same as the entry for record 2.
  // That explains both halves of the message expected below: 2 occurs twice, and row 5 with its ID
  // of 5 has no entry.
  bytes[last + 4] = '\x02';  // the highest key says 2
  quorvane::testing::WriteBytes(path, bytes);

  auto table = OpenOrFail(path);
  // The open itself succeeds, so this damage comes to light through Check and not through Open.
  ASSERT_NE(table, nullptr);
  const engine::Status status = table->Check();
  EXPECT_EQ(status.code(), engine::StatusCode::kCorrupt);
  EXPECT_EQ(status.text(), "file " + path +
                               " is damaged: non-unique entry in index records_autoinc_1; row 5 "
                               "missing from index records_autoinc_1");
}

// Follows the two files separately. After Commit another connection finds three records but no
// keys; the fourth record is appended without a Commit, so finding it after Close shows that Close
// commits before it merges the keys.
TEST(TableFileCommit, MakesRecordsVisibleToOtherProgramsWhileOpen) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {{"BYA", "A"}}}).ok());
  auto table = OpenOrFail(path);
  for (int64_t i = 0; i < 3; ++i) ASSERT_TRUE(table->Append({i}).ok());
  ASSERT_TRUE(table->Commit().ok());
  EXPECT_EQ(RawSql(path, "SELECT count(*) FROM records"), "3");
  EXPECT_EQ(RawSql(dir.File("t.adi"), "SELECT count(*) FROM ordered"), "0")
      << "keys wait for the merge at Close";
  ASSERT_TRUE(table->Append({int64_t{3}}).ok());
  ASSERT_TRUE(table->Close().ok());
  EXPECT_EQ(RawSql(path, "SELECT count(*) FROM records"), "4") << "Close commits";
  EXPECT_EQ(RawSql(dir.File("t.adi"), "SELECT count(*) FROM ordered"), "4");
  EXPECT_FALSE(FileExists(path + "-wal"));
  EXPECT_FALSE(FileExists(dir.File("t.adi-wal")));
}

// Records that the caller appends and then leaves, without a Commit, are committed by the writer
// on its own: a group of one record, and a group whose records after the first were added
// without the writer's lock (the writer takes that group from the appending thread).
TEST(TableFileCommit, CommitsRecordsLeftWithoutACommit) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {{"BYA", "A"}}}).ok());
  auto table = OpenOrFail(path);
  // Polls through a connection of its own, which sees nothing but committed records, so the count
  // can rise only when the writer has committed. The table is left alone meanwhile, since a call
  // on it could do the commit that the test is waiting for.
  const auto countReaches = [&](const std::string& count) {
    // Well within the 100 ms promise on a quiet machine; the bound here only ends a failing test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RawSql(path, "SELECT count(*) FROM records") != count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  };
  // Waiting for this record before adding more keeps it in a group of its own.
  ASSERT_TRUE(table->Append({int64_t{0}}).ok());
  EXPECT_TRUE(countReaches("1"));
  for (int64_t i = 1; i <= 500; ++i) ASSERT_TRUE(table->Append({i}).ok());
  EXPECT_TRUE(countReaches("501"));
  // The values 0 to 500 add up to 500 * 501 / 2 = 125250. Together with 501 distinct values this
  // shows that no record was lost, doubled or changed when the writer took over the group.
  EXPECT_EQ(RawSql(path, "SELECT sum(A) FROM records"), "125250");
  EXPECT_EQ(RawSql(path, "SELECT count(DISTINCT A) FROM records"), "501");
  ASSERT_TRUE(table->Close().ok());
}

TEST(TableFileLocks, AnOpenTableHoldsASharedLockOnBothFiles) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  // A child tries an exclusive lock on each file: 0 when both are free, 1 when both are held.
  const auto probe = [&] {
    // The lock belongs to an opened file, so the child opens both files anew to compete with the
    // table's lock. Its exit code carries the answer: 9 means a file could not be opened, and 8
    // means that just one of the two was locked.
    return RunInChild([&] {
      int held = 0;
      for (const std::string& file : {path, dir.File("t.adi")}) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) return 9;
        // An exclusive request fails while another holder has even a shared lock, and LOCK_NB
        // makes it fail at once where it would otherwise wait for the table to close. If it
        // succeeds, the close that follows gives the lock back.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) ++held;
        ::close(fd);
      }
      return held == 2 ? 1 : held == 0 ? 0 : 8;
    });
  };
  auto table = OpenOrFail(path);
  auto second = OpenOrFail(path);  // a second table of the same files in this program
  EXPECT_EQ(probe(), 1);
  ASSERT_TRUE(second->Close().ok());
  // Both tables are in one program, so closing the second must not release what the first still
  // depends on.
  EXPECT_EQ(probe(), 1) << "closing one of two tables keeps the lock of the other";
  ASSERT_TRUE(table->Append({int64_t{1}}).ok());
  ASSERT_TRUE(table->Close().ok());
  EXPECT_EQ(probe(), 0);
}

TEST(TableFileSettle, LeavesNoLogBesideATableThatAProcessLeftBehind) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {{"BYA", "A"}}}).ok());
  // The child commits records and dies without closing anything.
  ForkedChild child([&] {
    // Runs in the child. The commit leaves the records in the write-ahead log, and _exit then ends
    // the process without running destructors, so the table is not closed and the log stays.
    std::unique_ptr<TableFile> table;
    if (!TableFile::Open(path, &table).ok()) return 1;
    for (int64_t i = 0; i < 100; ++i) {
      if (!table->Append({i}).ok()) return 2;
    }
    if (!table->Commit().ok()) return 3;
    ::_exit(0);
  });
  ASSERT_EQ(child.Wait(), 0);
  // Confirms the starting state: without a log there would be nothing to settle, and the checks
  // below would pass for no reason.
  ASSERT_TRUE(FileExists(path + "-wal"));

  const engine::Status status = TableFile::Settle(path);
  ASSERT_TRUE(status.ok()) << status.text();
  for (const std::string& file : {path, dir.File("t.adi")}) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      EXPECT_FALSE(FileExists(file + suffix)) << file << suffix;
    }
  }
  // The settled files alone hold every committed record: a copy of them opens whole.
  std::filesystem::copy_file(path, dir.File("copy.adt"));
  // The index has to be copied along with the table, since Open refuses a table without one. No
  // -wal file is copied, so a record still held in a log would be missing from the copy.
  std::filesystem::copy_file(dir.File("t.adi"), dir.File("copy.adi"));
  auto copy = OpenOrFail(dir.File("copy.adt"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ReadAll(*copy).size(), 100u);
  EXPECT_TRUE(copy->Check().ok());
}

// A program killed after it made a rollback journal and before it wrote the journal's header
// leaves a journal with nothing in it, which SQLite neither rolls back nor removes: settling
// removes it, where it once refused the table as held by another program for good.
TEST(TableFileSettle, RemovesAJournalAKillLeftBeforeItsHeader) {
  // Two forms of a journal that was made but holds no header: no bytes at all, and a block of
  // zeros.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"empty", ""},
      {"its first bytes zero", std::string(512, '\0')},
  };
  for (const auto& journal : kCases) {
    SCOPED_TRACE(journal.name);
    TempDir dir;
    const std::string path = dir.File("t.adt");
    ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {{"BYA", "A"}}}).ok());
    {
      // Closing properly first means that the journals written below are the sole leftovers, and
      // that the table has a record which settling could lose.
      auto table = OpenOrFail(path);
      ASSERT_TRUE(table->Append({int64_t{7}}).ok());
      ASSERT_TRUE(table->Close().ok());
    }
    for (const std::string& file : {path, dir.File("t.adi")}) {
      // Both files get a journal, because Settle has to clear the index as well as the table.
      std::ofstream(file + "-journal", std::ios::binary) << journal.bytes;
    }
    const engine::Status status = TableFile::Settle(path);
    ASSERT_TRUE(status.ok()) << status.text();
    for (const std::string& file : {path, dir.File("t.adi")}) {
      EXPECT_FALSE(FileExists(file + "-journal")) << file;
    }
    auto table = OpenOrFail(path);
    ASSERT_NE(table, nullptr);
    // The record must still be there: settling removes the journal without undoing what was
    // committed before it.
    EXPECT_EQ(ReadAll(*table).size(), 1u);
    EXPECT_TRUE(table->Check().ok());
  }
}

// Tells two kinds of use apart, by this program and by another one, because the status code is the
// same and the text alone says which. A closed table then settles, and a missing one is reported
// as not found.
TEST(TableFileSettle, RefusesATableThatIsOpen) {
  TempDir dir;
  const std::string path = dir.File("t.adt");
  ASSERT_TRUE(CreateIn(dir, "t.adt", {{{"A", T::kInteger, 0, 0}}, {}}).ok());
  {
    auto table = OpenOrFail(path);
    const engine::Status status = TableFile::Settle(path);
    EXPECT_EQ(status.code(), engine::StatusCode::kInUse);
    EXPECT_EQ(status.text(), "table file is open in this program: " + path);
    ASSERT_TRUE(table->Append({int64_t{1}}).ok()) << "the open table is not disturbed";
    ASSERT_TRUE(table->Close().ok());
  }
  // Another program holds the table open until it is released, and then closes it.
  std::unique_ptr<TableFile> table;
  // The child opens the table and holds it until Release, then closes it and returns 0 if that
  // went well. The pointer is filled in the child's own memory, so this process has no open table
  // and the refusal below must come from the other program.
  quorvane::testing::ChildProcess other([&] { return TableFile::Open(path, &table).ok(); },
                                        [&] { return table->Close().ok() ? 0 : 2; });
  const engine::Status status = TableFile::Settle(path);
  EXPECT_EQ(status.code(), engine::StatusCode::kInUse);
  EXPECT_EQ(status.text(), "table file is in use by another program: " + path);
  // Release has to come before the next Settle, which succeeds because the other program has
  // closed the table. It also shows that the refused call left nothing behind that would block a
  // later one.
  EXPECT_EQ(other.Release(), 0);
  EXPECT_TRUE(TableFile::Settle(path).ok());

  const engine::Status missing = TableFile::Settle(dir.File("none.adt"));
  EXPECT_EQ(missing.code(), engine::StatusCode::kNotFound);
  EXPECT_EQ(missing.text(), "table file not found: " + dir.File("none.adt"));
}

}  // namespace
}  // namespace quorvane::tablefiles
