/*
 * Checks which field kind and which field class an engine field type leads to. One list of cases
 * drives both tests: the first asks KindOf about each definition alone, the second creates a table
 * file from all the definitions, opens it through a connection and compares the field objects by
 * position. The order of the list is therefore the order of the fields in the file, and the size
 * checks at the end depend on it too.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "db/TField.h"
#include "tests/db/DbTestSupport.h"

namespace quorvane {
namespace {

using engine::FieldDef;
using engine::FieldType;

// A numeric field is a short integer only without decimals and at most 4 wide: num40 is one, while
// num50 is too wide and num42 has decimals, so both are floats.
struct KindCase {
  FieldDef def;
  FieldKind kind;
  // A type_info cannot be copied, so the case keeps a reference; the object typeid refers to lives
  // until the program ends.
  const std::type_info& fieldClass;
};

// Every engine type, and the numeric widths on both sides of the short-integer limit.
const KindCase kKindCases[] = {
    {{"logical", FieldType::kLogical, 0, 0}, FieldKind::kLogical, typeid(TBooleanField)},
    {{"num52", FieldType::kNumeric, 5, 2}, FieldKind::kFloat, typeid(TFloatField)},
    {{"num42", FieldType::kNumeric, 4, 2}, FieldKind::kFloat, typeid(TFloatField)},
    {{"num50", FieldType::kNumeric, 5, 0}, FieldKind::kFloat, typeid(TFloatField)},
    {{"num40", FieldType::kNumeric, 4, 0}, FieldKind::kShortInt, typeid(TSmallintField)},
    {{"num10", FieldType::kNumeric, 1, 0}, FieldKind::kShortInt, typeid(TSmallintField)},
    {{"date", FieldType::kDate, 0, 0}, FieldKind::kDate, typeid(TDateField)},
    {{"character", FieldType::kCharacter, 12, 0}, FieldKind::kText, typeid(TStringField)},
    {{"memo", FieldType::kMemo, 0, 0}, FieldKind::kMemo, typeid(TMemoField)},
    {{"blob", FieldType::kBlob, 0, 0}, FieldKind::kBlob, typeid(TBlobField)},
    {{"image", FieldType::kImage, 0, 0}, FieldKind::kBlob, typeid(TBlobField)},
    {{"varchar", FieldType::kVarChar, 30, 0}, FieldKind::kMemo, typeid(TMemoField)},
    {{"compactdate", FieldType::kCompactDate, 0, 0}, FieldKind::kDate, typeid(TDateField)},
    {{"double", FieldType::kDouble, 0, 0}, FieldKind::kFloat, typeid(TFloatField)},
    {{"integer", FieldType::kInteger, 0, 0}, FieldKind::kInteger, typeid(TIntegerField)},
    {{"shortint", FieldType::kShortInt, 0, 0}, FieldKind::kShortInt, typeid(TSmallintField)},
    {{"time", FieldType::kTime, 0, 0}, FieldKind::kTime, typeid(TTimeField)},
    {{"timestamp", FieldType::kTimestamp, 0, 0}, FieldKind::kDateTime, typeid(TDateTimeField)},
    {{"autoinc", FieldType::kAutoInc, 0, 0}, FieldKind::kAutoInc, typeid(TAutoIncField)},
    {{"raw", FieldType::kRaw, 8, 0}, FieldKind::kBytes, typeid(TBytesField)},
    {{"currency", FieldType::kCurrency, 0, 0}, FieldKind::kCurrency, typeid(TCurrencyField)},
};

TEST(FieldKindTest, EveryEngineTypeHasItsKind) {
  for (const KindCase& c : kKindCases) {
    EXPECT_EQ(KindOf(c.def), c.kind) << c.def.name;
  }
}

TEST(FieldKindTest, OpeningATableMakesTheFieldClassOfEachKindInRecordOrder) {
  testing::TempDir dir;
  std::vector<FieldDef> defs;
  for (const KindCase& c : kKindCases) defs.push_back(c.def);
  testing::CreateTable(dir.File("kinds.adt"), testing::Schema(defs));

  TAdsConnection connection;
  connection.SetConnectPath(dir.path());
  TAdsTable table;
  table.SetAdsConnection(&connection);
  table.SetTableName("kinds.adt");
  table.Open();
  // The loop indexes the cases by field number, so a wrong count has to stop the test here.
  ASSERT_EQ(table.FieldCount(), static_cast<int>(std::size(kKindCases)));
  for (int i = 0; i < table.FieldCount(); ++i) {
    const KindCase& c = kKindCases[i];
    // Through a reference to a polymorphic class typeid gives the class of the object itself,
    // which is what the next check needs.
    TField& field = table.Fields(i);
    EXPECT_EQ(typeid(field), c.fieldClass) << c.def.name;
    EXPECT_EQ(field.FieldName(), c.def.name);
    EXPECT_EQ(field.FieldNo(), i);
    EXPECT_EQ(field.EngineType(), c.def.type) << c.def.name;
    EXPECT_EQ(field.Kind(), c.kind) << c.def.name;
    // The table has no records yet, so no field can hold a value.
    EXPECT_TRUE(field.IsNull()) << c.def.name;
  }
  // Field 7 is the character field of 12 and field 1 is num52; a case inserted before them shifts
  // these numbers.
  EXPECT_EQ(table.Fields(7).Size(), 12);
  EXPECT_EQ(table.Fields(1).Size(), 5);
  EXPECT_EQ(table.Fields(1).Decimals(), 2);
}

}  // namespace
}  // namespace quorvane
