// How each field kind is held in the pending record, which is the form the table file stores
// (storage::Value):
//   empty (any kind)        nothing (NULL)
//   logical                 integer 0 or 1
//   short integer, integer,
//   auto-increment          integer
//   floating, currency      real; a numeric field (engine type 2) holds its value rounded to
//                           its decimals, the same number that its fixed-point text denotes
//   date                    text "YYYY-MM-DD"
//   time                    text "HH:MM:SS.mmm"
//   date-time               text "YYYY-MM-DD HH:MM:SS.mmm"
//   text, memo              text, as bytes; a text field's text is cut to its size (a UTF-8
//                           text at the last whole character that fits, other bytes at the
//                           size), and a text of blanks only is held empty
//   bytes, blob             raw bytes; a bytes field's value is cut to its size
#include "db/TField.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "db/DatabaseErrors.h"
#include "db/NumericText.h"
#include "db/TAdsTable.h"
#include "platform/Exceptions.h"
#include "platform/Utf8.h"

namespace quorvane {

using storage::FieldType;

FieldKind KindOf(const storage::FieldDef& def) {
  switch (def.type) {
    case FieldType::kLogical:
      return FieldKind::kLogical;
    case FieldType::kNumeric:
      return def.decimals > 0 || def.length >= 5 ? FieldKind::kFloat : FieldKind::kShortInt;
    case FieldType::kDate:
    case FieldType::kCompactDate:
      return FieldKind::kDate;
    case FieldType::kCharacter:
      return FieldKind::kText;
    case FieldType::kMemo:
    case FieldType::kVarChar:
      return FieldKind::kMemo;
    case FieldType::kBlob:
    case FieldType::kImage:
      return FieldKind::kBlob;
    case FieldType::kDouble:
      return FieldKind::kFloat;
    case FieldType::kInteger:
      return FieldKind::kInteger;
    case FieldType::kShortInt:
      return FieldKind::kShortInt;
    case FieldType::kTime:
      return FieldKind::kTime;
    case FieldType::kTimestamp:
      return FieldKind::kDateTime;
    case FieldType::kAutoInc:
      return FieldKind::kAutoInc;
    case FieldType::kRaw:
      return FieldKind::kBytes;
    case FieldType::kCurrency:
      return FieldKind::kCurrency;
  }
  // The table file accepts only the seventeen types; anything else is held as bytes.
  return FieldKind::kBytes;
}

TField::TField(storage::FieldDef def, int ordinal, std::string tableName)
    : def_(std::move(def)),
      ordinal_(ordinal),
      tableName_(std::move(tableName)),
      kind_(KindOf(def_)) {}

void TField::CheckSettable() const {
  if (table_ != nullptr && !table_->HasPending()) {
    throw EDatabaseError(tableName_ + ": Dataset not in edit or insert mode");
  }
}

void TField::CheckKind(std::initializer_list<FieldKind> kinds, const char* typeName) const {
  if (std::find(kinds.begin(), kinds.end(), kind_) == kinds.end()) {
    throw EDatabaseError(
        Format("Cannot access field '%s' as type %s", def_.name.c_str(), typeName));
  }
  CheckSettable();
}

void TField::CheckRange(int64_t value, int64_t low, int64_t high) const {
  if (value < low || value > high) {
    throw EDatabaseError(
        Format("%lld is not a valid value for field '%s'. The allowed range is "
               "%lld to %lld",
               static_cast<long long>(value), def_.name.c_str(), static_cast<long long>(low),
               static_cast<long long>(high)));
  }
}

void TField::CheckNumericWidth(const std::string& fixedText) const {
  if (fixedText.size() > static_cast<size_t>(def_.length)) {
    RaiseTableError(tableName_, "Numeric out of range.");
  }
}

void TField::BindTable(const TAdsTable* table, storage::Value* slot) {
  // Requires: slot holds no value yet.
  assert(slot != nullptr && storage::IsNull(*slot));
  table_ = table;
  value_ = slot;
}

void TField::KeepBuffer() {
  std::string* held = std::get_if<std::string>(value_);
  if (held == nullptr) {
    if (auto* bytes = std::get_if<storage::Bytes>(value_)) held = &bytes->data;
  }
  if (held != nullptr && held->capacity() > spare_.capacity()) spare_ = std::move(*held);
}

void TField::Assign(storage::Value value) {
  KeepBuffer();
  *value_ = std::move(value);
  assigned_ = true;
}

void TField::AssignText(std::string_view value) {
  if (auto* held = std::get_if<std::string>(value_)) {
    held->assign(value);
  } else {
    KeepBuffer();
    spare_.assign(value);
    value_->emplace<std::string>(std::move(spare_));
    spare_.clear();
  }
  assigned_ = true;
}

void TField::AssignBytes(std::string_view value) {
  if (auto* held = std::get_if<storage::Bytes>(value_)) {
    held->data.assign(value);
  } else {
    KeepBuffer();
    spare_.assign(value);
    value_->emplace<storage::Bytes>(storage::Bytes{std::move(spare_)});
    spare_.clear();
  }
  assigned_ = true;
}

void TField::ResetForAppend() {
  if (!storage::IsNull(*value_)) {
    KeepBuffer();
    value_->emplace<std::monostate>();
  }
  assigned_ = false;
}

void TField::Clear() {
  CheckSettable();
  Assign(std::monostate{});
}

void TField::SetAsBoolean(bool value) {
  CheckKind({FieldKind::kLogical}, "Boolean");
  Assign(int64_t{value ? 1 : 0});
}

namespace {

// The number a fixed-point text ("-"? digits ("." digits)?) denotes, for a text of at most 15
// digits and 22 decimals: its digits are then an exact integer and the power of ten is exact, so
// one division gives the correctly rounded value, the same double that reading the text with
// std::from_chars gives. Nothing for a longer text.
std::optional<double> ShortFixedValue(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr int kMaxDigits = 15;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  int64_t digits = 0;
  int count = 0;
  int decimals = -1;  // digits after the point, once it is seen
  for (const char c : text) {
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9' || ++count > kMaxDigits) return std::nullopt;
    digits = digits * 10 + (c - '0');
    if (decimals >= 0) ++decimals;
  }
  if (count == 0 || decimals > 22) return std::nullopt;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[std::max(decimals, 0)];
  return negative ? -magnitude : magnitude;
}

// The rounded value and the width of its fixed-point text, had without making the text, for a
// value whose scaled form (the value times ten to the decimals) is below 1e12 and lies more than
// 1e-3 from a rounding half. The product's rounding error and the distance between the value and
// its shortest decimal text are each below 2^-53 of the product, 1.2e-4 here, so neither can move
// the scaled value across a half: rounding the product rounds the text alike, and the rounded
// integer over the exact power of ten is the double that the text reads as. Nothing otherwise.
std::optional<double> RoundedAwayFromHalf(double value, int decimals, size_t* width) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr int kMaxDecimals = 15;
  constexpr double kMaxScaled = 1e12;
  constexpr double kHalfMargin = 1e-3;
  if (decimals > kMaxDecimals) return std::nullopt;
  const double scale = kPowersOfTen[decimals];
  const double scaled = std::fabs(value) * scale;
  if (!(scaled < kMaxScaled)) return std::nullopt;
  const double below = std::floor(scaled);
  const double fraction = scaled - below;
  if (std::fabs(fraction - 0.5) <= kHalfMargin) return std::nullopt;
  const auto digits = static_cast<int64_t>(below) + (fraction > 0.5 ? 1 : 0);
  // The text: the digits with at least one before the point, the point, and the sign of a value
  // that does not round to zero.
  size_t count = 1;
  for (int64_t rest = digits; rest >= 10; rest /= 10) ++count;
  count = std::max(count, static_cast<size_t>(decimals) + 1);
  *width = count + (decimals > 0 ? 1 : 0) + (value < 0 && digits != 0 ? 1 : 0);
  if (digits == 0) return 0.0;
  const double magnitude = static_cast<double>(digits) / scale;
  return value < 0 ? -magnitude : magnitude;
}

}  // namespace

void TField::SetNumeric(double value) {
  if (!std::isfinite(value)) RaiseTableError(tableName_, "Numeric out of range.");
  // Most values are had without their text; the text decides the rest.
  size_t width = 0;
  if (const std::optional<double> rounded =
          RoundedAwayFromHalf(value, std::max(def_.decimals, 0), &width)) {
    if (width > static_cast<size_t>(def_.length)) {
      RaiseTableError(tableName_, "Numeric out of range.");
    }
    Assign(*rounded);
    return;
  }
  const std::string text = FixedPointText(value, std::max(def_.decimals, 0));
  CheckNumericWidth(text);
  // A field's text is short, so its value is mostly had without reading the text again.
  if (const std::optional<double> shortValue = ShortFixedValue(text)) {
    Assign(*shortValue);
    return;
  }
  double rounded = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounded);
  (void)end;
  if (error != std::errc()) RaiseTableError(tableName_, "Numeric out of range.");
  Assign(rounded);
}

void TField::SetAsInteger(int64_t value) {
  CheckKind({FieldKind::kShortInt, FieldKind::kInteger, FieldKind::kAutoInc, FieldKind::kFloat,
             FieldKind::kCurrency},
            "Integer");
  constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
  constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
  switch (kind_) {
    case FieldKind::kShortInt:
      CheckRange(value, -32768, 32767);
      if (def_.type == FieldType::kNumeric) {
        // A short-integer numeric field takes the whole number as it is; only its width binds.
        CheckNumericWidth(std::to_string(value));
        Assign(static_cast<double>(value));
      } else {
        Assign(value);
      }
      return;
    case FieldKind::kInteger:
    case FieldKind::kAutoInc:
      CheckRange(value, kInt32Min, kInt32Max);
      Assign(value);
      return;
    default:  // floating and currency take the value as a number
      if (def_.type == FieldType::kNumeric) {
        SetNumeric(static_cast<double>(value));
      } else {
        Assign(static_cast<double>(value));
      }
      return;
  }
}

void TField::SetAsFloat(double value) {
  CheckKind({FieldKind::kFloat, FieldKind::kCurrency}, "Float");
  if (def_.type == FieldType::kNumeric) {
    SetNumeric(value);
    return;
  }
  if (std::isnan(value)) {
    // The table file has no form for "not a number"; it would come back empty.
    throw EDatabaseError(Format("Invalid floating point value for field '%s'", def_.name.c_str()));
  }
  Assign(value);
}

namespace {

bool IsValidTime(const TimeOfDay& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
         t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

std::string DateText(const CivilDate& d) {
  return Format("%04d-%02d-%02d", d.year, d.month, d.day);
}

std::string TimeText(const TimeOfDay& t) {
  return Format("%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
}

}  // namespace

void TField::SetAsDate(const CivilDate& value) {
  CheckKind({FieldKind::kDate}, "Date");
  if (!IsValidDate(value)) {
    throw EDatabaseError(Format("Invalid date for field '%s'", def_.name.c_str()));
  }
  Assign(DateText(value));
}

void TField::SetAsTime(const TimeOfDay& value) {
  CheckKind({FieldKind::kTime}, "Time");
  if (!IsValidTime(value)) {
    throw EDatabaseError(Format("Invalid time for field '%s'", def_.name.c_str()));
  }
  Assign(TimeText(value));
}

void TField::SetAsDateTime(const CivilDateTime& value) {
  CheckKind({FieldKind::kDateTime}, "DateTime");
  if (!IsValidDate(value.date) || !IsValidTime(value.time)) {
    throw EDatabaseError(Format("Invalid date and time for field '%s'", def_.name.c_str()));
  }
  Assign(DateText(value.date) + " " + TimeText(value.time));
}

void TField::SetAsText(std::string_view value) {
  CheckKind({FieldKind::kText, FieldKind::kMemo, FieldKind::kBlob, FieldKind::kBytes}, "String");
  if (kind_ == FieldKind::kBlob || kind_ == FieldKind::kBytes) {
    SetAsBytes(value);
    return;
  }
  if (kind_ == FieldKind::kText) {
    // Cut without splitting a character of a UTF-8 text (a lone lead byte would change it).
    value = CutText(value, static_cast<size_t>(std::max(def_.length, 0)));
    // A text of blanks only is the same as no text: it is held empty.
    if (value.find_first_not_of(' ') == std::string_view::npos) value = {};
  }
  if (value.empty()) {
    Assign(std::monostate{});
  } else {
    AssignText(value);
  }
}

void TField::SetAsBytes(std::string_view value) {
  CheckKind({FieldKind::kBlob, FieldKind::kBytes}, "Bytes");
  if (kind_ == FieldKind::kBytes) {
    value = value.substr(0, static_cast<size_t>(std::max(def_.length, 0)));
  }
  if (value.empty()) {
    Assign(std::monostate{});
  } else {
    AssignBytes(value);
  }
}

}  // namespace quorvane
