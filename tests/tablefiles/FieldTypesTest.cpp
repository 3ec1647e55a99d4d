// The table of engine types read the ways the layers read it: a layout's keyword, whether the
// field takes a length, the column a table file keeps it in, the storage class of its values
// and the kind of field the component layer makes.
#include "engine/FieldTypes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

#include "engine/FieldDef.h"
#include "tablefiles/FileLayout.h"

namespace quorvane::tablefiles {
namespace {

using T = engine::FieldType;

struct TypeCase {
  T type;
  const char* keyword;
  bool takesLength;
  const char* affinity;
  engine::StoredKind stored;  // the class of the values the column keeps
  engine::FieldKind kind;
};

// The facts that the file format and the schema language fix: a change to one of them makes
// tables that older programs read wrongly.
const TypeCase kTypes[] = {
    {T::kLogical, "logical", false, "INTEGER", engine::StoredKind::kInteger,
     engine::FieldKind::kLogical},
    {T::kNumeric, "numeric", true, "REAL", engine::StoredKind::kReal, engine::FieldKind::kFloat},
    {T::kDate, "date", false, "TEXT", engine::StoredKind::kText, engine::FieldKind::kDate},
    {T::kCharacter, "character", true, "TEXT", engine::StoredKind::kText, engine::FieldKind::kText},
    {T::kMemo, "memo", false, "TEXT", engine::StoredKind::kText, engine::FieldKind::kMemo},
    {T::kBlob, "blob", false, "BLOB", engine::StoredKind::kBlob, engine::FieldKind::kBlob},
    {T::kImage, "image", false, "BLOB", engine::StoredKind::kBlob, engine::FieldKind::kBlob},
    {T::kVarChar, "varchar", true, "TEXT", engine::StoredKind::kText, engine::FieldKind::kMemo},
    {T::kCompactDate, "compactdate", false, "TEXT", engine::StoredKind::kText,
     engine::FieldKind::kDate},
    {T::kDouble, "double", false, "REAL", engine::StoredKind::kReal, engine::FieldKind::kFloat},
    {T::kInteger, "integer", false, "INTEGER", engine::StoredKind::kInteger,
     engine::FieldKind::kInteger},
    {T::kShortInt, "shortint", false, "INTEGER", engine::StoredKind::kInteger,
     engine::FieldKind::kShortInt},
    {T::kTime, "time", false, "TEXT", engine::StoredKind::kText, engine::FieldKind::kTime},
    {T::kTimestamp, "timestamp", false, "TEXT", engine::StoredKind::kText,
     engine::FieldKind::kDateTime},
    {T::kAutoInc, "autoinc", false, "INTEGER", engine::StoredKind::kInteger,
     engine::FieldKind::kAutoInc},
    {T::kRaw, "raw", true, "BLOB", engine::StoredKind::kBlob, engine::FieldKind::kBytes},
    {T::kCurrency, "currency", false, "REAL", engine::StoredKind::kReal,
     engine::FieldKind::kCurrency},
};

TEST(FieldTypesTest, EveryTypeHasItsKeywordLengthColumnAndKind) {
  ASSERT_EQ(std::size(kTypes),
            static_cast<size_t>(engine::kMaxFieldType - engine::kMinFieldType + 1));
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.keyword);
    const engine::FieldTypeInfo* info = engine::FindFieldType(c.type);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, c.type);
    EXPECT_EQ(engine::FieldTypeKeyword(c.type), c.keyword);
    EXPECT_EQ(engine::FieldTypeFromKeyword(c.keyword), c.type);
    EXPECT_EQ(engine::TypeTakesLength(c.type), c.takesLength);
    EXPECT_STREQ(ColumnAffinity(c.type), c.affinity);
    EXPECT_EQ(engine::StoredKindOf(engine::FormOf(c.type)), c.stored);
    const int length = c.takesLength ? 12 : 0;
    EXPECT_EQ(engine::KindOf(engine::FieldDef{"F", c.type, length, c.type == T::kNumeric ? 2 : 0}),
              c.kind);
  }
}

TEST(FieldTypesTest, ACodeOutsideTheTableHasNoRow) {
  for (const int code : {0, -1, engine::kMaxFieldType + 1, 1000}) {
    const auto type = static_cast<T>(code);
    EXPECT_EQ(engine::FindFieldType(type), nullptr) << code;
    EXPECT_EQ(engine::FieldTypeKeyword(type), "unknown") << code;
    EXPECT_FALSE(engine::TypeTakesLength(type)) << code;
    EXPECT_EQ(engine::KindOf(engine::FieldDef{"F", type, 0, 0}), engine::FieldKind::kBytes) << code;
  }
  for (const char* keyword : {"", "unknown", "Logical", "numeric ", "int"}) {
    EXPECT_EQ(engine::FieldTypeFromKeyword(keyword), std::nullopt) << keyword;
  }
}

// A numeric field is a short integer where it has no decimals and is at most 4 wide.
TEST(FieldTypesTest, ANarrowWholeNumericFieldIsAShortInteger) {
  struct NumericCase {
    int length;
    int decimals;
    engine::FieldKind kind;
  };
  const NumericCase cases[] = {
      {1, 0, engine::FieldKind::kShortInt}, {4, 0, engine::FieldKind::kShortInt},
      {5, 0, engine::FieldKind::kFloat},    {4, 1, engine::FieldKind::kFloat},
      {2, 1, engine::FieldKind::kFloat},    {32, 0, engine::FieldKind::kFloat},
  };
  for (const NumericCase& c : cases) {
    EXPECT_EQ(engine::KindOf(engine::FieldDef{"N", T::kNumeric, c.length, c.decimals}), c.kind)
        << c.length << "." << c.decimals;
  }
}

}  // namespace
}  // namespace quorvane::tablefiles
