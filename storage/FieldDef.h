// The layout of a table: its fields in record order (name, engine type, length, decimals) and
// its index tags. Shared by the table file, the schema parser and the component layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::storage {

// Engine field type codes, 1 to 17.
enum class FieldType : int {
  kLogical = 1,
  kNumeric = 2,
  kDate = 3,
  kCharacter = 4,
  kMemo = 5,
  kBlob = 6,
  kImage = 7,
  kVarChar = 8,
  kCompactDate = 9,
  kDouble = 10,
  kInteger = 11,
  kShortInt = 12,
  kTime = 13,
  kTimestamp = 14,
  kAutoInc = 15,
  kRaw = 16,
  kCurrency = 17,
};

constexpr int kMinFieldType = 1;
constexpr int kMaxFieldType = 17;

// The schema keyword of a type ("logical", "numeric", ... "currency").
std::string_view FieldTypeKeyword(FieldType type);
// The type of a schema keyword, or nothing for an unknown keyword.
std::optional<FieldType> FieldTypeFromKeyword(std::string_view keyword);

struct FieldDef {
  std::string name;
  FieldType type = FieldType::kCharacter;
  int length = 0;    // characters for character/numeric/raw/varchar; 0 where the type has none
  int decimals = 0;  // numeric only
};

struct IndexTag {
  std::string name;
  std::string field;  // the name of the field it keys
};

struct TableSchema {
  std::vector<FieldDef> fields;  // record order: position = field ordinal
  std::vector<IndexTag> tags;
};

}  // namespace quorvane::storage
