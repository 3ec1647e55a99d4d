/*
 * Answers what a field type is from its row in kFieldTypes. Lookup by code is a plain index, which
 * holds only because the row order is checked at compile time; lookup by keyword scans the rows.
 * KindOf also looks at the field's length and decimals.
 */
#include "engine/FieldTypes.h"

#include "engine/FieldDef.h"

namespace quorvane::engine {

namespace {

// Each row stands at its code's place, so a lookup is an index.
constexpr bool RowsInCodeOrder() {
  for (size_t i = 0; i < kFieldTypes.size(); ++i) {
    if (static_cast<int>(kFieldTypes[i].type) != static_cast<int>(i) + kMinFieldType) return false;
  }
  return true;
}
static_assert(RowsInCodeOrder(), "kFieldTypes lists the types in code order");

}  // namespace

const FieldTypeInfo* FindFieldType(FieldType type) {
  const int code = static_cast<int>(type);
  // The enum can hold any int, so the range is tested before the code becomes an index.
  if (code < kMinFieldType || code > kMaxFieldType) return nullptr;
  return &kFieldTypes[static_cast<size_t>(code - kMinFieldType)];
}

std::string_view FieldTypeKeyword(FieldType type) {
  const FieldTypeInfo* info = FindFieldType(type);
  return info == nullptr ? "unknown" : info->keyword;
}

std::optional<FieldType> FieldTypeFromKeyword(std::string_view keyword) {
  for (const FieldTypeInfo& info : kFieldTypes) {
    if (info.keyword == keyword) return info.type;
  }
  return std::nullopt;
}

bool TypeTakesLength(FieldType type) {
  const FieldTypeInfo* info = FindFieldType(type);
  return info != nullptr && info->takesLength;
}

ValueForm FormOf(FieldType type) { return FindFieldType(type)->form; }

StoredKind StoredKindOf(ValueForm form) {
  switch (form) {
    case ValueForm::kFlag:
    case ValueForm::kInteger32:
    case ValueForm::kInteger16:
    case ValueForm::kRecordNumber:
      return StoredKind::kInteger;
    case ValueForm::kFixedPoint:
    case ValueForm::kReal:
      return StoredKind::kReal;
    case ValueForm::kDate:
    case ValueForm::kTime:
    case ValueForm::kTimestamp:
    case ValueForm::kSizedText:
    case ValueForm::kText:
      return StoredKind::kText;
    case ValueForm::kBytes:
    case ValueForm::kSizedBytes:
      return StoredKind::kBlob;
  }
  // Reached only by a value that is no enumerator; each listed form returns above.
  return StoredKind::kBlob;
}

FieldKind KindOf(const FieldDef& def) {
  const FieldTypeInfo* info = FindFieldType(def.type);
  if (info == nullptr) return FieldKind::kBytes;
  // At length 4 the widest whole numbers are 9999 and -999, which fit 16 bits. Length 5 admits
  // 99999, beyond 32767, so that field keeps its row's kFloat.
  if (info->form == ValueForm::kFixedPoint && def.decimals <= 0 && def.length < 5) {
    return FieldKind::kShortInt;
  }
  return info->kind;
}

}  // namespace quorvane::engine
