// The seventeen engine field types, and in one table what each of them is: its schema keyword,
// whether a layout gives it a length, the form of value it takes and stores, and the kind of
// field object the component layer makes for it. Every layer reads these facts here: the schema
// parser and rules, the table file's columns, the value checks (ValueForm.h), the server's
// columns, the component layer and the tools.
//
// The storage class of a type's values, and so the column affinity of its field in the table
// file, follows from its form: integer forms are INTEGER, real forms REAL, text forms TEXT, byte
// forms BLOB. A new field type is a new row of kFieldTypes; only a new form or a new kind needs
// rules of its own (the form's check in ValueForm.cpp and its server column in pgstore, the
// kind's field class and text conversion in the component and import layers).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvane::engine {

struct FieldDef;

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

// The stored value forms (Value.h) a field takes; ValueForm.cpp holds the rule of each. Every
// form also takes nothing, an empty field.
enum class ValueForm {
  kFlag,          // integer 0 or 1
  kInteger32,     // integer -2147483648 .. 2147483647
  kInteger16,     // integer -32768 .. 32767
  kRecordNumber,  // integer that the engine gives the record; a value given is ignored
  kFixedPoint,    // real or integer whose fixed-point text (FixedPoint.h) fits the field
  kReal,          // real or integer, finite
  kDate,          // text "YYYY-MM-DD" (CalendarText.h)
  kTime,          // text "HH:MM:SS.mmm"
  kTimestamp,     // text "YYYY-MM-DD HH:MM:SS.mmm"
  kSizedText,     // text of at most the field's length in bytes
  kText,          // text of any length
  kBytes,         // bytes or text, any length
  kSizedBytes,    // bytes or text of at most the field's length
};

// The storage class of a stored value, as the table file keeps it; kNull for an empty field.
enum class StoredKind { kNull, kInteger, kReal, kText, kBlob };

// The kind of field object the component layer makes for a field; the kind decides which
// setters a field takes and how an imported text becomes its value.
enum class FieldKind {
  kText,   // cut to size
  kMemo,   // whole
  kBlob,   // whole
  kBytes,  // cut to size
  kLogical,
  kShortInt,
  kInteger,
  kAutoInc,
  kFloat,
  kCurrency,
  kDate,
  kTime,
  kDateTime,
};

struct FieldTypeInfo {
  FieldType type;
  std::string_view keyword;  // in a schema line
  bool takesLength;          // a layout gives the field a length (numeric: and decimals)
  ValueForm form;
  FieldKind kind;  // fixed point: see KindOf
};

// Type i is entry i - 1.
inline constexpr std::array<FieldTypeInfo, kMaxFieldType> kFieldTypes = {{
    {FieldType::kLogical, "logical", false, ValueForm::kFlag, FieldKind::kLogical},
    {FieldType::kNumeric, "numeric", true, ValueForm::kFixedPoint, FieldKind::kFloat},
    {FieldType::kDate, "date", false, ValueForm::kDate, FieldKind::kDate},
    {FieldType::kCharacter, "character", true, ValueForm::kSizedText, FieldKind::kText},
    {FieldType::kMemo, "memo", false, ValueForm::kText, FieldKind::kMemo},
    {FieldType::kBlob, "blob", false, ValueForm::kBytes, FieldKind::kBlob},
    {FieldType::kImage, "image", false, ValueForm::kBytes, FieldKind::kBlob},
    {FieldType::kVarChar, "varchar", true, ValueForm::kText, FieldKind::kMemo},
    {FieldType::kCompactDate, "compactdate", false, ValueForm::kDate, FieldKind::kDate},
    {FieldType::kDouble, "double", false, ValueForm::kReal, FieldKind::kFloat},
    {FieldType::kInteger, "integer", false, ValueForm::kInteger32, FieldKind::kInteger},
    {FieldType::kShortInt, "shortint", false, ValueForm::kInteger16, FieldKind::kShortInt},
    {FieldType::kTime, "time", false, ValueForm::kTime, FieldKind::kTime},
    {FieldType::kTimestamp, "timestamp", false, ValueForm::kTimestamp, FieldKind::kDateTime},
    {FieldType::kAutoInc, "autoinc", false, ValueForm::kRecordNumber, FieldKind::kAutoInc},
    {FieldType::kRaw, "raw", true, ValueForm::kSizedBytes, FieldKind::kBytes},
    {FieldType::kCurrency, "currency", false, ValueForm::kReal, FieldKind::kCurrency},
}};

// The row of a type; nothing for a code outside 1 to 17.
const FieldTypeInfo* FindFieldType(FieldType type);

// The schema keyword of a type ("logical", "numeric", ... "currency"); "unknown" for a code
// outside 1 to 17.
std::string_view FieldTypeKeyword(FieldType type);
// The type of a schema keyword, or nothing for an unknown keyword.
std::optional<FieldType> FieldTypeFromKeyword(std::string_view keyword);

// True for the types that have a length (character, numeric, varchar, raw).
bool TypeTakesLength(FieldType type);

// The form a field of the type takes. Requires: FindFieldType(type) != nullptr.
ValueForm FormOf(FieldType type);

// The storage class of a form's values (never kNull).
StoredKind StoredKindOf(ValueForm form);

// The kind the component layer gives a field of this definition: its type's kind, but a
// fixed-point (numeric) field without decimals at most 4 wide is a short integer. A code outside
// 1 to 17 is held as bytes.
FieldKind KindOf(const FieldDef& def);

}  // namespace quorvane::engine
