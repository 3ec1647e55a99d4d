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

namespace quorvane::storage {
namespace {

using T = FieldType;

struct TypeCase {
  T type;
  const char* keyword;
  bool takesLength;
  const char* affinity;
  StoredKind stored;  // the class of the values the column keeps
  FieldKind kind;
};

// The facts that the file format and the schema language fix: a change to one of them makes
// tables that older programs read wrongly.
const TypeCase kTypes[] = {
    {T::kLogical, "logical", false, "INTEGER", StoredKind::kInteger, FieldKind::kLogical},
    {T::kNumeric, "numeric", true, "REAL", StoredKind::kReal, FieldKind::kFloat},
    {T::kDate, "date", false, "TEXT", StoredKind::kText, FieldKind::kDate},
    {T::kCharacter, "character", true, "TEXT", StoredKind::kText, FieldKind::kText},
    {T::kMemo, "memo", false, "TEXT", StoredKind::kText, FieldKind::kMemo},
    {T::kBlob, "blob", false, "BLOB", StoredKind::kBlob, FieldKind::kBlob},
    {T::kImage, "image", false, "BLOB", StoredKind::kBlob, FieldKind::kBlob},
    {T::kVarChar, "varchar", true, "TEXT", StoredKind::kText, FieldKind::kMemo},
    {T::kCompactDate, "compactdate", false, "TEXT", StoredKind::kText, FieldKind::kDate},
    {T::kDouble, "double", false, "REAL", StoredKind::kReal, FieldKind::kFloat},
    {T::kInteger, "integer", false, "INTEGER", StoredKind::kInteger, FieldKind::kInteger},
    {T::kShortInt, "shortint", false, "INTEGER", StoredKind::kInteger, FieldKind::kShortInt},
    {T::kTime, "time", false, "TEXT", StoredKind::kText, FieldKind::kTime},
    {T::kTimestamp, "timestamp", false, "TEXT", StoredKind::kText, FieldKind::kDateTime},
    {T::kAutoInc, "autoinc", false, "INTEGER", StoredKind::kInteger, FieldKind::kAutoInc},
    {T::kRaw, "raw", true, "BLOB", StoredKind::kBlob, FieldKind::kBytes},
    {T::kCurrency, "currency", false, "REAL", StoredKind::kReal, FieldKind::kCurrency},
};

TEST(FieldTypesTest, EveryTypeHasItsKeywordLengthColumnAndKind) {
  ASSERT_EQ(std::size(kTypes), static_cast<size_t>(kMaxFieldType - kMinFieldType + 1));
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.keyword);
    const FieldTypeInfo* info = FindFieldType(c.type);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, c.type);
    EXPECT_EQ(FieldTypeKeyword(c.type), c.keyword);
    EXPECT_EQ(FieldTypeFromKeyword(c.keyword), c.type);
    EXPECT_EQ(TypeTakesLength(c.type), c.takesLength);
    EXPECT_STREQ(ColumnAffinity(c.type), c.affinity);
    EXPECT_EQ(StoredKindOf(FormOf(c.type)), c.stored);
    const int length = c.takesLength ? 12 : 0;
    EXPECT_EQ(KindOf(FieldDef{"F", c.type, length, c.type == T::kNumeric ? 2 : 0}), c.kind);
  }
}

TEST(FieldTypesTest, ACodeOutsideTheTableHasNoRow) {
  for (const int code : {0, -1, kMaxFieldType + 1, 1000}) {
    const auto type = static_cast<T>(code);
    EXPECT_EQ(FindFieldType(type), nullptr) << code;
    EXPECT_EQ(FieldTypeKeyword(type), "unknown") << code;
    EXPECT_FALSE(TypeTakesLength(type)) << code;
    EXPECT_EQ(KindOf(FieldDef{"F", type, 0, 0}), FieldKind::kBytes) << code;
  }
  for (const char* keyword : {"", "unknown", "Logical", "numeric ", "int"}) {
    EXPECT_EQ(FieldTypeFromKeyword(keyword), std::nullopt) << keyword;
  }
}

// A numeric field is a short integer where it has no decimals and is at most 4 wide.
TEST(FieldTypesTest, ANarrowWholeNumericFieldIsAShortInteger) {
  struct NumericCase {
    int length;
    int decimals;
    FieldKind kind;
  };
  const NumericCase cases[] = {
      {1, 0, FieldKind::kShortInt}, {4, 0, FieldKind::kShortInt}, {5, 0, FieldKind::kFloat},
      {4, 1, FieldKind::kFloat},    {2, 1, FieldKind::kFloat},    {32, 0, FieldKind::kFloat},
  };
  for (const NumericCase& c : cases) {
    EXPECT_EQ(KindOf(FieldDef{"N", T::kNumeric, c.length, c.decimals}), c.kind)
        << c.length << "." << c.decimals;
  }
}

}  // namespace
}  // namespace quorvane::storage
