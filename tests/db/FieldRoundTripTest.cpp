// Every field kind through Append, the typed setters, Post, Close and a fresh open of the table
// file; and the value rules the fields apply at assignment.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "db/TField.h"
#include "engine/FixedPoint.h"
#include "engine/ValueForm.h"
#include "support/Raises.h"
#include "tests/db/DbTestSupport.h"

namespace quorvane {
namespace {

using engine::Bytes;
using engine::FieldDef;
using engine::FieldType;
using engine::FixedPointText;
using engine::Value;

// The position in this list is the field's number in the table and in every stored record, and
// Ordinal finds it by name. The two whole-number numerics differ in kind: small4 is a short
// integer and count5, one place wider, a float.
const std::vector<FieldDef> kAllKinds = {
    {"flag", FieldType::kLogical, 0, 0},      // 0
    {"price", FieldType::kNumeric, 6, 2},     // 1
    {"count5", FieldType::kNumeric, 5, 0},    // 2
    {"small4", FieldType::kNumeric, 4, 0},    // 3
    {"day", FieldType::kDate, 0, 0},          // 4
    {"name", FieldType::kCharacter, 10, 0},   // 5
    {"notes", FieldType::kMemo, 0, 0},        // 6
    {"data", FieldType::kBlob, 0, 0},         // 7
    {"picture", FieldType::kImage, 0, 0},     // 8
    {"remark", FieldType::kVarChar, 20, 0},   // 9
    {"cday", FieldType::kCompactDate, 0, 0},  // 10
    {"ratio", FieldType::kDouble, 0, 0},      // 11
    {"number", FieldType::kInteger, 0, 0},    // 12
    {"short", FieldType::kShortInt, 0, 0},    // 13
    {"clock", FieldType::kTime, 0, 0},        // 14
    {"stamp", FieldType::kTimestamp, 0, 0},   // 15
    {"serial", FieldType::kAutoInc, 0, 0},    // 16
    {"code", FieldType::kRaw, 4, 0},          // 17
    {"amount", FieldType::kCurrency, 0, 0},   // 18
};

// Each test gets its own blank table with one field of every entry in kAllKinds, already open but
// with no record pending, so a test must call Append before it assigns.
class FieldTest : public ::testing::Test {
 protected:
  // The file must exist before Open, and the connection's path is the directory in which the table
  // name is looked up.
  void SetUp() override {
    testing::CreateTable(dir_.File("all.adt"), testing::Schema(kAllKinds));
    connection_.SetConnectPath(dir_.path());
    table_.SetAdsConnection(&connection_);
    table_.SetTableName("all.adt");
    table_.Open();
  }

  // An unknown name fails the test but still returns a valid index, so the caller goes on without
  // reading outside the list.
  static int Ordinal(const std::string& name) {
    for (size_t i = 0; i < kAllKinds.size(); ++i) {
      if (kAllKinds[i].name == name) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no field " << name;
    return 0;
  }

  TField& Field(const std::string& name) { return table_.Fields(Ordinal(name)); }

  // Reads the file through a separate open, so the tests close table_ before they call it.
  testing::Records Stored() { return testing::StoredRecords(dir_.File("all.adt")); }

  // Members are destroyed in reverse order: the table goes first, then the connection it points
  // to, and the directory with the file last.
  testing::TempDir dir_;
  TAdsConnection connection_;
  TAdsTable table_;
};

struct RoundTrip {
  const char* label;
  const char* field;
  std::function<void(TField&)> assign;
  // What the engine reads back, in its own form: dates and times as text, a logical as 0 or 1,
  // every numeric as a double, and monostate for an empty field.
  Value stored;
};

// Each case gets a record of its own, so record r belongs to cases[r]. The character field is cut
// to 10 bytes before it is judged: ten blanks and an x become ten blanks, which are stored as
// empty, while a memo keeps its blanks.
TEST_F(FieldTest, EveryKindIsStoredInItsFormAndReadBackAfterReopening) {
  const RoundTrip cases[] = {
      {"logical true", "flag", [](TField& f) { f.SetAsBoolean(true); }, int64_t{1}},
      {"logical false", "flag", [](TField& f) { f.SetAsBoolean(false); }, int64_t{0}},
      {"numeric rounded", "price", [](TField& f) { f.SetAsFloat(123.456); }, 123.46},
      {"numeric from integer", "price", [](TField& f) { f.SetAsInteger(-12); }, -12.0},
      {"numeric 5 wide", "count5", [](TField& f) { f.SetAsFloat(12.7); }, 13.0},
      {"numeric short kind", "small4", [](TField& f) { f.SetAsInteger(-999); }, -999.0},
      {"date", "day",
       [](TField& f) {
         f.SetAsDate({1999, 12, 31});
       },
       std::string("1999-12-31")},
      {"date year 1", "day",
       [](TField& f) {
         // The lowest date that is accepted; the year is still written with four digits.
         f.SetAsDate({1, 1, 1});
       },
       std::string("0001-01-01")},
      {"compact date", "cday",
       [](TField& f) {
         f.SetAsDate({2024, 2, 29});
       },
       std::string("2024-02-29")},
      {"text", "name", [](TField& f) { f.SetAsText("Ann Lee"); }, std::string("Ann Lee")},
      {"text keeps blanks", "name", [](TField& f) { f.SetAsText(" a  "); }, std::string(" a  ")},
      {"text cut to size", "name", [](TField& f) { f.SetAsText("IMPORTED-RECORD"); },
       std::string("IMPORTED-R")},
      {"text of blanks", "name", [](TField& f) { f.SetAsText("     "); }, std::monostate{}},
      {"text blanks after cut", "name", [](TField& f) { f.SetAsText("          x"); },
       std::monostate{}},
      {"memo whole", "notes", [](TField& f) { f.SetAsText(std::string(9000, 'm')); },
       std::string(9000, 'm')},
      {"memo keeps blanks", "notes", [](TField& f) { f.SetAsText("   "); }, std::string("   ")},
      {"varchar whole", "remark", [](TField& f) { f.SetAsText("short remark"); },
       std::string("short remark")},
      {"blob bytes", "data", [](TField& f) { f.SetAsBytes(std::string("a\0b\xff", 4)); },
       Bytes{std::string("a\0b\xff", 4)}},
      {"blob text whole", "data", [](TField& f) { f.SetAsText(std::string(9000, 'b')); },
       Bytes{std::string(9000, 'b')}},
      {"image", "picture", [](TField& f) { f.SetAsBytes("GIF89a"); }, Bytes{"GIF89a"}},
      {"double", "ratio", [](TField& f) { f.SetAsFloat(0.1); }, 0.1},
      {"double from integer", "ratio", [](TField& f) { f.SetAsInteger(7); }, 7.0},
      {"integer", "number", [](TField& f) { f.SetAsInteger(-2147483648LL); },
       int64_t{-2147483648LL}},
      {"short integer", "short", [](TField& f) { f.SetAsInteger(32767); }, int64_t{32767}},
      {"time", "clock",
       [](TField& f) {
         // Hour, minute, second and milliseconds; the stored text pads the last to three digits.
         f.SetAsTime({7, 30, 15, 250});
       },
       std::string("07:30:15.250")},
      {"timestamp", "stamp",
       [](TField& f) {
         // The first inner braces are the date, the second the time of day, and both parts must
         // survive together.
         f.SetAsDateTime({{1899, 12, 30}, {23, 59, 0, 0}});
       },
       std::string("1899-12-30 23:59:00.000")},
      {"raw cut to size", "code", [](TField& f) { f.SetAsBytes("ABCDEFG"); }, Bytes{"ABCD"}},
      {"raw shorter", "code", [](TField& f) { f.SetAsText("AB"); }, Bytes{"AB"}},
      {"currency", "amount", [](TField& f) { f.SetAsFloat(19.99); }, 19.99},
      {"cleared", "name", [](TField& f) { f.Clear(); }, std::monostate{}},
      {"empty text", "notes", [](TField& f) { f.SetAsText(""); }, std::monostate{}},
      {"empty bytes", "code", [](TField& f) { f.SetAsBytes(""); }, std::monostate{}},
  };
  for (const RoundTrip& c : cases) {
    table_.Append();
    c.assign(Field(c.field));
    // Clearing a field counts as assigning it, so this holds for the cleared and the empty cases
    // as well.
    EXPECT_TRUE(Field(c.field).Assigned()) << c.label;
    table_.Post();
  }
  table_.Close();

  const testing::Records records = Stored();
  // The loop below pairs records with cases by number, so a missing or extra record has to end the
  // test here.
  ASSERT_EQ(records.size(), std::size(cases));
  const int serial = Ordinal("serial");
  for (size_t r = 0; r < records.size(); ++r) {
    const RoundTrip& c = cases[r];
    ASSERT_EQ(records[r].size(), kAllKinds.size());
    for (size_t i = 0; i < kAllKinds.size(); ++i) {
      // The engine numbers this field by itself, so it is never empty in a stored record.
      if (static_cast<int>(i) == serial) continue;
      // The assigned field holds its value; every other field is empty.
      const Value expected = kAllKinds[i].name == c.field ? c.stored : Value{};
      // All the fields are compared, not just the assigned one, so a value that lands in a
      // neighbouring field or stays from the previous record is caught.
      EXPECT_EQ(records[r][i], expected) << c.label << ", field " << kAllKinds[i].name;
    }
  }
}

// A text cut to its field's size: a UTF-8 text loses no part of a character, whatever its
// length in bytes; a text in another 8-bit encoding (here Latin-1) and a raw field's bytes are
// cut at the size, as they are.
TEST_F(FieldTest, ACutEndsAtAWholeCharacterOfAUtf8TextAndAtTheSizeOfOtherBytes) {
  // Nine bytes leave exactly one free in a field of 10; dropping one to three of them below moves
  // the edge through the wider characters.
  const std::string a9(9, 'A');
  const std::string e = "\xC3\xA9";             // U+00E9, two bytes
  const std::string euro = "\xE2\x82\xAC";      // U+20AC, three bytes
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
  struct Case {
    const char* label;
    const char* field;  // name: text of 10; code: raw of 4
    std::string text;
    Value stored;
  };
  // With eight letters a two-byte character ends exactly at byte 10 and stays; with nine only its
  // first byte would fit, so it is dropped whole. Four euro signs take 12 bytes, so three of them,
  // 9 bytes, are kept. A single stray 0xFF means the text is not UTF-8, and the plain cut at byte
  // 10 then keeps the lone 0xC3.
  const Case cases[] = {
      {"two-byte character across the end", "name", a9 + e, a9},
      {"two-byte character ending at the size", "name", a9.substr(1) + e + "x", a9.substr(1) + e},
      {"three-byte character, one byte fits", "name", a9 + euro, a9},
      {"three-byte character, two bytes fit", "name", a9.substr(1) + euro, a9.substr(1)},
      {"three-byte character ending at the size", "name", a9.substr(2) + euro + "x",
       a9.substr(2) + euro},
      {"four-byte character, one byte fits", "name", a9 + face, a9},
      {"four-byte character, three bytes fit", "name", a9.substr(2) + face, a9.substr(2)},
      {"four-byte character ending at the size", "name", a9.substr(3) + face + face,
       a9.substr(3) + face},
      {"only characters wider than one byte", "name", euro + euro + euro + euro,
       euro + euro + euro},
      {"Latin-1 cut at the size", "name", a9 + "\xE9\xE9", a9 + "\xE9"},
      {"Latin-1 lead byte kept at the size", "name", a9 + "\xC3x", a9 + "\xC3"},
      {"UTF-8 with a stray byte is cut at the size", "name", a9 + e + "\xFF", a9 + "\xC3"},
      {"raw field cut at the size", "code", "ABC" + e, Bytes{"ABC\xC3"}},
  };
  for (const Case& c : cases) {
    table_.Append();
    // The raw field takes its bytes through the text setter too, so one call serves both fields
    // and only the rule for the cut differs.
    Field(c.field).SetAsText(c.text);
    table_.Post();
  }
  table_.Close();
  const testing::Records records = Stored();
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t r = 0; r < records.size(); ++r) {
    EXPECT_EQ(records[r][Ordinal(cases[r].field)], cases[r].stored) << cases[r].label;
  }
}

// A text that lies in the field's own value (its start, its end, all of it) is copied whole,
// though the field's buffer it comes from is the one written.
TEST_F(FieldTest, ATextTakenFromTheFieldsOwnValueIsCopiedWhole) {
  struct Case {
    const char* label;
    size_t from;
    size_t count;
  };
  const Case cases[] = {{"its start", 0, 3}, {"its end", 4, 3}, {"all of it", 0, 7}};
  for (const Case& c : cases) {
    table_.Append();
    TField& name = Field("name");
    name.SetAsText("Ann Lee");
    // The view points into the string the field itself holds, without a copy; it is good only
    // until the field is next written.
    const std::string_view own = std::get<std::string>(name.Value());
    // Here source and target overlap: a setter that emptied its buffer before copying would lose
    // the text. From 4 for 3 gives Lee, which has to move to the front of the same buffer.
    name.SetAsText(own.substr(c.from, c.count));
    table_.Post();
  }
  table_.Close();
  const testing::Records records = Stored();
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t r = 0; r < records.size(); ++r) {
    EXPECT_EQ(records[r][Ordinal("name")],
              Value{std::string("Ann Lee").substr(cases[r].from, cases[r].count)})
        << cases[r].label;
  }
}

TEST_F(FieldTest, AnAssignedAutoIncrementValueIsNotStoredTheEngineNumbersTheRecords) {
  // A repeated number and then a lower one: if assigned values were stored, the records could not
  // come out as 1, 2 and 3.
  for (int64_t assigned : {500, 500, 7}) {
    table_.Append();
    Field("serial").SetAsInteger(assigned);
    table_.Post();
  }
  table_.Close();
  const testing::Records records = Stored();
  ASSERT_EQ(records.size(), 3u);
  const int serial = Ordinal("serial");
  for (size_t r = 0; r < records.size(); ++r) {
    EXPECT_EQ(records[r][serial], Value{static_cast<int64_t>(r + 1)}) << "record " << r;
  }
}

TEST_F(FieldTest, AnUnassignedRecordIsStoredWithEveryFieldEmpty) {
  table_.Append();
  Field("name").SetAsText("first");
  table_.Post();
  table_.Append();  // the values of the record before do not carry over
  for (int i = 0; i < table_.FieldCount(); ++i) EXPECT_TRUE(table_.Fields(i).IsNull()) << i;
  // Clearing a field that is already empty is an assignment too, and it must leave the record just
  // as blank.
  Field("flag").Clear();
  table_.Post();
  table_.Close();
  const testing::Records records = Stored();
  ASSERT_EQ(records.size(), 2u);
  for (size_t i = 0; i < kAllKinds.size(); ++i) {
    // The numbering field gets its value from the engine even in a record nobody filled.
    if (kAllKinds[i].type == FieldType::kAutoInc) continue;
    EXPECT_TRUE(engine::IsNull(records[1][i])) << kAllKinds[i].name;
  }
}

// The numeric width rule: the fixed-point text with the field's decimals, sign and point
// included, must fit the field's width.
struct WidthCase {
  const char* field;
  bool integer;  // assigned with SetAsInteger, else SetAsFloat
  double value;
  bool fits;
  // Compared only for accepted values; refused cases leave it at 0.
  double stored;
};

TEST_F(FieldTest, ANumericValueWiderThanItsFieldIsATableError) {
  // The width is measured after rounding. With 2 decimals 1000 becomes 1000.00, 7 wide, and is
  // refused by a field of 6, while 999.994 becomes 999.99 and fits. With none, 99999.5 becomes
  // 100000 and is too wide for 5, and -0.4 becomes 0 without a sign.
  const WidthCase cases[] = {
      // 6 wide, 2 decimals
      {"price", false, 123.456, true, 123.46},
      {"price", false, -12.5, true, -12.5},
      {"price", false, 999.994, true, 999.99},
      {"price", false, -99.99, true, -99.99},
      {"price", false, 0.005, true, 0.01},
      {"price", false, 1234.5, false, 0},
      {"price", false, 999.995, false, 0},  // rounds up to 1000.00
      {"price", false, -100.0, false, 0},   // -100.00 is 7 wide
      {"price", true, 999, true, 999},
      {"price", true, 1000, false, 0},
      // 5 wide, no decimals
      {"count5", false, 12.7, true, 13},
      {"count5", false, 99999.4, true, 99999},
      {"count5", false, -9999.0, true, -9999},
      {"count5", false, -0.4, true, 0},
      {"count5", false, 99999.5, false, 0},
      {"count5", false, -10000.0, false, 0},
      // 4 wide, short-integer kind: the whole number as it is
      {"small4", true, 9999, true, 9999},
      {"small4", true, -999, true, -999},
      {"small4", true, 0, true, 0},
      {"small4", true, 10000, false, 0},
      {"small4", true, -1000, false, 0},
  };
  // Refused cases store no record, so record numbers and case numbers drift apart; this list keeps
  // the cases that match the records, in their order.
  std::vector<const WidthCase*> stored;
  for (const WidthCase& c : cases) {
    const std::string label = std::string(c.field) + " = " + std::to_string(c.value);
    table_.Append();
    TField& field = Field(c.field);
    const auto assign = [&] {
      if (c.integer) {
        // The integer cases hold whole numbers, so the cast loses nothing.
        field.SetAsInteger(static_cast<int64_t>(c.value));
      } else {
        field.SetAsFloat(c.value);
      }
    };
    if (c.fits) {
      assign();
      table_.Post();
      stored.push_back(&c);
      continue;
    }
    // The message begins with the table's name, AdsTable1, although the fixture never sets one.
    EXPECT_TRUE(testing::Raises<EADSDatabaseError>(assign, "AdsTable1: Numeric out of range."))
        << label;
    // The refused value never reached the field.
    EXPECT_TRUE(field.IsNull()) << label;
    EXPECT_FALSE(field.Assigned()) << label;
  }
  table_.Close();

  const testing::Records records = Stored();
  // After a refusal the record stays pending with nothing assigned. The equal counts show that
  // neither the next Append nor the final Close stores such a record.
  ASSERT_EQ(records.size(), stored.size());
  for (size_t r = 0; r < records.size(); ++r) {
    EXPECT_EQ(records[r][Ordinal(stored[r]->field)], Value{stored[r]->stored})
        << stored[r]->field << " = " << stored[r]->value;
  }
}

TEST_F(FieldTest, IntegerKindsRefuseValuesOutsideTheirRange) {
  struct RangeCase {
    const char* field;
    int64_t value;
    const char* message;  // nullptr: accepted
  };
  // The range comes before the width: 40000 in small4 is outside the short integers and gets the
  // range message, while 10000, within the range but 5 wide, gives the table error of the width
  // rule.
  const RangeCase cases[] = {
      {"short", -32768, nullptr},
      {"short", 40000,
       "40000 is not a valid value for field 'short'. The allowed range is -32768 to 32767"},
      {"short", -32769,
       "-32769 is not a valid value for field 'short'. The allowed range is -32768 to 32767"},
      {"small4", 40000,
       "40000 is not a valid value for field 'small4'. The allowed range is -32768 to 32767"},
      {"number", 2147483647, nullptr},
      {"number", 2147483648LL,
       "2147483648 is not a valid value for field 'number'. The allowed range is -2147483648 to "
       "2147483647"},
  };
  // One pending record serves all the cases, since nothing is posted and each assignment is judged
  // by itself.
  table_.Append();
  for (const RangeCase& c : cases) {
    TField& field = Field(c.field);
    if (c.message == nullptr) {
      EXPECT_NO_THROW(field.SetAsInteger(c.value)) << c.field << " " << c.value;
      continue;
    }
    // The table error has the first handler, so that it is reported as the wrong class and never
    // reaches the comparison of messages. A setter that returns normally is a failure as well.
    try {
      field.SetAsInteger(c.value);
      ADD_FAILURE() << c.field << " took " << c.value;
    } catch (const EADSDatabaseError&) {
      ADD_FAILURE() << "a range error is not a table error";
    } catch (const EDatabaseError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST_F(FieldTest, ASetterOfAnotherKindIsRefused) {
  struct WrongKind {
    const char* field;
    std::function<void(TField&)> assign;
    const char* message;
  };
  // The field's kind decides, not whether the value could be converted: small4 is a numeric field
  // but of the short-integer kind, so it refuses a float, and the integer field refuses the text
  // 1. Text goes into a blob, as the round trip shows, but bytes do not go into a memo.
  const WrongKind cases[] = {
      {"name", [](TField& f) { f.SetAsBoolean(true); },
       "Cannot access field 'name' as type Boolean"},
      {"flag", [](TField& f) { f.SetAsInteger(1); }, "Cannot access field 'flag' as type Integer"},
      {"short", [](TField& f) { f.SetAsFloat(1.5); }, "Cannot access field 'short' as type Float"},
      {"small4", [](TField& f) { f.SetAsFloat(1.5); },
       "Cannot access field 'small4' as type Float"},
      {"stamp",
       [](TField& f) {
         f.SetAsDate({2000, 1, 1});
       },
       "Cannot access field 'stamp' as type Date"},
      {"day",
       [](TField& f) {
         f.SetAsTime({1, 2, 3, 4});
       },
       "Cannot access field 'day' as type Time"},
      {"clock", [](TField& f) { f.SetAsDateTime({}); },
       "Cannot access field 'clock' as type DateTime"},
      {"number", [](TField& f) { f.SetAsText("1"); },
       "Cannot access field 'number' as type String"},
      {"notes", [](TField& f) { f.SetAsBytes("x"); }, "Cannot access field 'notes' as type Bytes"},
  };
  table_.Append();
  for (const WrongKind& c : cases) {
    EXPECT_TRUE(testing::Raises<EDatabaseError>([&] { c.assign(Field(c.field)); }, c.message));
    // The refusal comes before any change, so the field does not count as assigned.
    EXPECT_FALSE(Field(c.field).Assigned()) << c.field;
  }
}

TEST_F(FieldTest, InvalidCalendarValuesAreRefused) {
  table_.Append();
  // 2001 is not a leap year, and in the next line the year is one past the highest, 9999.
  EXPECT_THROW(Field("day").SetAsDate({2001, 2, 29}), EDatabaseError);
  EXPECT_THROW(Field("day").SetAsDate({10000, 1, 1}), EDatabaseError);
  // Hours end at 23 and milliseconds at 999, so both of these are one too high.
  EXPECT_THROW(Field("clock").SetAsTime({24, 0, 0, 0}), EDatabaseError);
  EXPECT_THROW(Field("clock").SetAsTime({1, 0, 0, 1000}), EDatabaseError);
  // The time part is valid, so the month alone must be enough to refuse the whole value.
  EXPECT_THROW(Field("stamp").SetAsDateTime({{2000, 13, 1}, {}}), EDatabaseError);
  EXPECT_TRUE(Field("day").IsNull());
  EXPECT_TRUE(Field("clock").IsNull());
  EXPECT_TRUE(Field("stamp").IsNull());
}

TEST_F(FieldTest, AFieldOfATableTakesValuesOnlyWhileARecordIsPending) {
  // Open alone does not make a record pending; only the Append below does.
  EXPECT_TRUE(testing::Raises<EDatabaseError>([&] { Field("name").SetAsText("x"); },
                                              "AdsTable1: Dataset not in edit or insert mode"));
  table_.Append();
  Field("name").SetAsText("x");
  table_.Post();
  // Post has ended the pending record, and Clear needs one just as a setter does.
  EXPECT_THROW(Field("name").Clear(), EDatabaseError);
}

TEST(StandaloneFieldTest, AFieldMadeOutsideATableAlwaysTakesValues) {
  // No table stands behind this field, so the last argument supplies the name that its error
  // messages begin with.
  TField field(FieldDef{"price", FieldType::kNumeric, 6, 2}, 0, "AdsTable1");
  EXPECT_EQ(field.Kind(), FieldKind::kFloat);
  // The double nearest 1.005 lies slightly below it, and rounding its exact digits would give
  // 1.00; the field rounds the shortest decimal text and gets 1.01.
  field.SetAsFloat(1.005);
  EXPECT_EQ(field.Value(), Value{1.01});
  EXPECT_TRUE(field.Assigned());
  EXPECT_THROW(field.SetAsFloat(1e6), EADSDatabaseError);
  // The refused 1e6, which is 1000000.00 and 10 wide, leaves the earlier value in place.
  EXPECT_EQ(field.Value(), Value{1.01});
}

// A numeric field stores the double that its fixed-point text reads as, and refuses a value whose
// text is wider than the field: for values of every size, at and near the rounding halves of each
// number of decimals (where the shortest text and the double's own digits differ), both signs.
TEST(StandaloneFieldTest, ANumericFieldStoresWhatItsFixedPointTextReadsAs) {
  struct Shape {
    int length;
    int decimals;
  };
  // The last shapes are nearly all decimals: in 17 places with 15 decimals, the point and the
  // decimals take 16, which leaves one whole digit and no room for a sign.
  const Shape shapes[] = {{10, 2}, {6, 2}, {5, 0}, {12, 4}, {20, 8}, {17, 15}, {20, 16}};
  // The fixed seed gives the same values in every run, so a failure can be repeated.
  std::mt19937_64 random(20261218);
  std::vector<double> values = {0.0,     -0.0,    0.005,   -0.005, 1.005,
                                123.455, 999.995, 0.125,   2.5,    -2.5,
                                99999.5, 5e-324,  -1e-300, 1e300,  4503599627370496.5};
  for (int i = 0; i < 8000; ++i) {
    // A decimal text with up to 13 digits and up to 6 of them after the point: many lie on a
    // half of the field's last decimal, or next to one.
    const int digits = std::uniform_int_distribution<int>(1, 13)(random);
    // The number of digits after the point. With 5 digits and 2 of them after it, the point goes
    // in before the fourth, as in 123.45; with 0 no point is written.
    const int point = std::uniform_int_distribution<int>(0, std::min(digits, 6))(random);
    std::string text = random() % 2 ? "-" : "";
    for (int d = 0; d < digits; ++d) {
      if (d == digits - point && point > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    values.push_back(value);
    // The neighbouring doubles on both sides differ from a half by the smallest possible step,
    // where a rounding that is slightly off shows first.
    values.push_back(std::nextafter(value, 1e308));
    values.push_back(std::nextafter(value, -1e308));
  }
  for (const Shape& shape : shapes) {
    TField field(FieldDef{"amount", FieldType::kNumeric, shape.length, shape.decimals}, 0,
                 "AdsTable1");
    for (const double value : values) {
      // The expected value is built from the text itself: it is rounded to the field's decimals,
      // read back as a double, and its length with sign and point decides whether it fits.
      const std::string text = FixedPointText(value, shape.decimals);
      double expected = 0;
      std::from_chars(text.data(), text.data() + text.size(), expected);
      const bool fits = text.size() <= static_cast<size_t>(shape.length);
      const auto where = [&] {
        return "numeric(" + std::to_string(shape.length) + "," + std::to_string(shape.decimals) +
               ") = " + text;
      };
      // Emptying the field first means that a double found afterwards comes from this assignment
      // and not from the value before.
      field.Clear();
      try {
        field.SetAsFloat(value);
        ASSERT_TRUE(fits) << where() << ": a value wider than the field was taken";
        const double* stored = std::get_if<double>(&field.Value());
        ASSERT_NE(stored, nullptr) << where();
        // The same bits: the same double, and no sign on a zero.
        ASSERT_EQ(std::memcmp(stored, &expected, sizeof expected), 0)
            << where() << ": " << *stored << " for " << expected;
      } catch (const EADSDatabaseError& error) {
        // A refusal is right only when the text is too long, so this check is the counterpart of
        // the one after SetAsFloat.
        ASSERT_FALSE(fits) << where() << ": " << error.what();
        ASSERT_STREQ(error.what(), "AdsTable1: Numeric out of range.") << where();
      }
    }
  }
}

// The engine takes a value for a numeric field exactly when the field takes it: both measure the
// width by the one fixed-point rule. At the width's edge, where rounding up carries into a new
// digit or a sign takes the last place, and over random values near the halves.
TEST(StandaloneFieldTest, TheEngineTakesANumericValueExactlyWhenTheFieldDoes) {
  struct Shape {
    int length;
    int decimals;
  };
  // The narrow shapes put the listed values at the edge: in 4 places with 2 decimals 9.994 becomes
  // 9.99 and fits, while 9.995 becomes 10.00 and does not.
  const Shape shapes[] = {{4, 2}, {5, 2}, {5, 0}, {6, 0}, {6, 1}, {10, 4}};
  std::vector<double> values = {9.994,  9.995,   -9.995, 99.995, -99.995, 999.5,   -999.5,
                                99.95,  -99.95,  9999.5, 1.005,  -1.005,  0.005,   -0.005,
                                -0.004, 99999.5, 123.45, 999.4,  -99.4,   9999.94, 999.995};
  std::mt19937_64 random(20261219);
  for (int i = 0; i < 4000; ++i) {
    // Up to 5 whole digits and 1 to 5 decimals, the last of them often a 5.
    std::string text = random() % 2 ? "-" : "";
    const int whole = std::uniform_int_distribution<int>(1, 5)(random);
    const int decimals = std::uniform_int_distribution<int>(1, 5)(random);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + random() % 10);
    text += '.';
    for (int d = 0; d < decimals; ++d) {
      // On the last digit a coin toss picks 5 outright, otherwise any digit is drawn, so a little
      // over half of the texts end in 5 and lie on a half for a shape with one decimal fewer.
      text += d == decimals - 1 && random() % 2 ? '5' : static_cast<char>('0' + random() % 10);
    }
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    values.push_back(value);
  }
  for (const Shape& shape : shapes) {
    const FieldDef def{"amount", FieldType::kNumeric, shape.length, shape.decimals};
    TField field(def, 0, "AdsTable1");
    for (const double value : values) {
      // The engine gets the value as it was given, not the rounded one, so both sides have to
      // round by themselves before they measure.
      const bool engineTakes = engine::CheckValueForm(def, value).ok();
      bool fieldTakes = true;
      field.Clear();
      try {
        field.SetAsFloat(value);
      } catch (const EADSDatabaseError&) {
        fieldTakes = false;
      }
      ASSERT_EQ(engineTakes, fieldTakes)
          << value << " in numeric(" << shape.length << "," << shape.decimals << ")";
      if (fieldTakes) {
        // The value the field has rounded must pass the engine as well, since that is the one a
        // record would carry.
        ASSERT_TRUE(engine::CheckValueForm(def, field.Value()).ok()) << value;
      }
    }
  }
}

TEST(DateTest, IsValidDateFollowsTheGregorianCalendarInTheYearsOneTo9999) {
  struct DateCase {
    CivilDate date;
    bool valid;
  };
  // 2000 is divisible by 400 and keeps its leap day, 1900 is divisible only by 100 and has none.
  // Year 0 and year 10000 lie just outside the range, and a month or day of 0 is refused like one
  // that is too high.
  const DateCase cases[] = {
      {{2024, 2, 29}, true},  {{2023, 2, 29}, false}, {{2000, 2, 29}, true},
      {{1900, 2, 29}, false}, {{1, 1, 1}, true},      {{0, 12, 31}, false},
      {{9999, 12, 31}, true}, {{10000, 1, 1}, false}, {{2024, 4, 31}, false},
      {{2024, 12, 31}, true}, {{2024, 0, 1}, false},  {{2024, 1, 0}, false},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(IsValidDate(c.date), c.valid)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

}  // namespace
}  // namespace quorvane
