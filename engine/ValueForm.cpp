/*
 * Decides whether a field takes a value, words the refusal, and converts a taken value to its
 * stored form. CheckValueForm is the full test, and FieldChecks works out limits per field
 * beforehand so that its inline Takes can accept usual values without building any text. Both draw
 * integer ranges and numeric bounds from the same helpers, so a change there moves both together.
 * StoredForm comes last, on a value that CheckValueForm has already accepted.
 */
#include "engine/ValueForm.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/CalendarText.h"
#include "engine/FixedPoint.h"
#include "platform/ExactDecimal.h"

namespace quorvane::engine {

namespace {

// Fixed-point fields show width and decimals, so length 8 with 2 decimals reads "8.2"; other types
// that take a length show the length alone.
std::string Describe(const FieldDef& def) {
  std::string text = "field " + def.name + " (" + std::string(FieldTypeKeyword(def.type));
  const FieldTypeInfo* info = FindFieldType(def.type);
  if (info != nullptr && info->form == ValueForm::kFixedPoint) {
    text += " " + std::to_string(def.length) + "." + std::to_string(def.decimals);
  } else if (TypeTakesLength(def.type)) {
    text += " " + std::to_string(def.length);
  }
  return text + ")";
}

// The case numbers follow the order of the alternatives in Value, so reordering or adding one
// there means changing this switch too.
const char* FormName(const Value& value) {
  switch (value.index()) {
    case 0:
      return "nothing";
    case 1:
      return "an integer";
    case 2:
      return "a real number";
    case 3:
      return "a text";
    default:
      return "bytes";
  }
}

Status Refuse(const FieldDef& def, const std::string& what) {
  return Status::Error(StatusCode::kArgument, Describe(def) + " does not take " + what);
}

Status WrongForm(const FieldDef& def, const Value& value) { return Refuse(def, FormName(value)); }

// The integers a form of integers takes (flag, 32-bit, 16-bit); false for the other forms.
bool IntegerRangeOf(ValueForm form, int64_t* low, int64_t* high) {
  // For other forms low and high are left untouched; the FieldChecks constructor relies on this
  // and ignores the result.
  switch (form) {
    case ValueForm::kFlag:
      *low = 0;
      *high = 1;
      return true;
    case ValueForm::kInteger32:
      *low = INT32_MIN;
      *high = INT32_MAX;
      return true;
    case ValueForm::kInteger16:
      *low = INT16_MIN;
      *high = INT16_MAX;
      return true;
    default:
      return false;
  }
}

// Both ends of the range are allowed. A real is refused even when it is whole, such as 1.0,
// because there is no conversion here.
Status CheckInteger(const FieldDef& def, const Value& value, int64_t low, int64_t high) {
  const auto* number = std::get_if<int64_t>(&value);
  if (number == nullptr) return WrongForm(def, value);
  if (*number < low || *number > high) {
    return Refuse(def, std::to_string(*number) + ": outside " + std::to_string(low) + " to " +
                           std::to_string(high));
  }
  return Status::Ok();
}

// Reads an integer or real value as a double; false for other forms.
bool AsReal(const Value& value, double* real) {
  // Integers beyond 2^53 in size may be rounded to the nearest double here.
  if (const auto* number = std::get_if<int64_t>(&value)) {
    *real = static_cast<double>(*number);
    return true;
  }
  if (const auto* number = std::get_if<double>(&value)) {
    *real = *number;
    return true;
  }
  return false;
}

// The bound below which the fixed-point text of a value (negative or not) surely fits the numeric
// field's width: its whole part has fewer digits than the width leaves, with room for a sign and
// for rounding up; 0 where there is none. Values near the bound are left to the exact test, which
// writes the text.
double SureNumericBound(const FieldDef& def, bool negative) {
  const int decimals = std::max(def.decimals, 0);
  // Width 8 with 2 decimals leaves 8 - 2 - 1 = 5 whole digits, so the bound is 99999; a negative
  // value gives one more place to its sign, and its bound is 9999.
  const int wholeDigits = def.length - decimals - (decimals > 0 ? 1 : 0) - (negative ? 1 : 0);
  if (wholeDigits < 1 || wholeDigits > 15) return 0;
  // The 1 taken off leaves room for rounding: 99999.999 is below 100000, yet with two decimals it
  // becomes "100000.00", nine characters.
  return kExactPowersOfTen[wholeDigits] - 1;
}

bool SurelyFitsNumeric(const FieldDef& def, double real) {
  // A bound of 0 makes this false for any value, which sends the value to the exact test.
  return std::fabs(real) < SureNumericBound(def, real < 0);
}

Status CheckText(const FieldDef& def, const Value& value, bool (*form)(std::string_view),
                 const char* formName) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return WrongForm(def, value);
  if (!form(*text)) return Refuse(def, "'" + *text + "': not " + formName);
  return Status::Ok();
}

}  // namespace

FieldChecks::FieldChecks(const std::vector<FieldDef>& fields, size_t maxBytes) {
  // Rules are stored in field order, because Takes uses the field's position as the index.
  rules_.reserve(fields.size());
  for (const FieldDef& def : fields) {
    Rule rule;
    const FieldTypeInfo* info = FindFieldType(def.type);
    // An unknown type (which no table that opens has) is given a form that Takes never vouches
    // for, so that CheckValueForm says why it takes nothing.
    rule.form = info != nullptr ? info->form : ValueForm::kDate;
    IntegerRangeOf(rule.form, &rule.low, &rule.high);
    switch (rule.form) {
      case ValueForm::kFixedPoint:
        rule.below = SureNumericBound(def, false);
        rule.belowNegative = SureNumericBound(def, true);
        break;
      case ValueForm::kSizedText:
        // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
        // size_t.
        rule.maxBytes = std::min(static_cast<size_t>(std::max(def.length, 0)), maxBytes);
        break;
      case ValueForm::kText:
        rule.maxBytes = maxBytes;
        break;
      // The remaining forms need no further limit: Takes either decides them without one or leaves
      // them to CheckValueForm.
      default:
        break;
    }
    rules_.push_back(rule);
  }
}

std::string NumericText(const FieldDef& def, double value) {
  return FixedPointText(value, std::max(def.decimals, 0));
}

Status CheckValueForm(const FieldDef& def, const Value& value) {
  // This comes before the type lookup, so an empty value passes even in a field of unknown type.
  if (IsNull(value)) return Status::Ok();
  const FieldTypeInfo* info = FindFieldType(def.type);
  if (info == nullptr) return Refuse(def, "any value: unknown type");
  switch (info->form) {
    case ValueForm::kFlag:
    case ValueForm::kInteger32:
    case ValueForm::kInteger16: {
      int64_t low = 0;
      int64_t high = 0;
      IntegerRangeOf(info->form, &low, &high);
      return CheckInteger(def, value, low, high);
    }
    case ValueForm::kRecordNumber:
      return Status::Ok();  // ignored: the engine numbers the record
    case ValueForm::kFixedPoint:
    case ValueForm::kReal: {
      double real = 0;
      if (!AsReal(value, &real)) return WrongForm(def, value);
      // This must precede the width test, since NumericText requires a finite value.
      if (!std::isfinite(real)) return Refuse(def, "a number that is not finite");
      // The text is written just for values near or over the bound. At width 8 with 2 decimals,
      // 99999.99 gives eight characters and passes, while 99999.996 rounds to "100000.00" and is
      // refused.
      if (info->form == ValueForm::kFixedPoint && !SurelyFitsNumeric(def, real)) {
        const std::string text = NumericText(def, real);
        if (text.size() > static_cast<size_t>(def.length)) {
          return Refuse(def, text + ": wider than " + std::to_string(def.length) + " characters");
        }
      }
      return Status::Ok();
    }
    case ValueForm::kDate:
      return CheckText(def, value, IsDateForm, "a date YYYY-MM-DD");
    case ValueForm::kTime:
      return CheckText(def, value, IsTimeForm, "a time HH:MM:SS.mmm");
    case ValueForm::kTimestamp:
      return CheckText(def, value, IsTimestampForm, "a timestamp YYYY-MM-DD HH:MM:SS.mmm");
    case ValueForm::kSizedText:
    case ValueForm::kText: {
      const auto* text = std::get_if<std::string>(&value);
      if (text == nullptr) return WrongForm(def, value);
      // The length counts bytes, so a UTF-8 text can be refused with fewer characters than the
      // field's length. Unsized text has no limit here; maxBytes is left to the caller.
      if (info->form == ValueForm::kSizedText && text->size() > static_cast<size_t>(def.length)) {
        return Refuse(def, "a text of " + std::to_string(text->size()) + " bytes");
      }
      return Status::Ok();
    }
    case ValueForm::kBytes:
    case ValueForm::kSizedBytes: {
      size_t size = 0;
      if (const auto* bytes = std::get_if<Bytes>(&value)) {
        size = bytes->data.size();
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        size = text->size();
      } else {
        return WrongForm(def, value);
      }
      if (info->form == ValueForm::kSizedBytes && size > static_cast<size_t>(def.length)) {
        return Refuse(def, std::to_string(size) + " bytes");
      }
      return Status::Ok();
    }
  }
  // Reached just when the form matches no case, since each case above returns.
  return Refuse(def, "any value: unknown type");
}

StoredKind StoredKindOf(const FieldDef& def) {
  const ValueForm form = FormOf(def.type);
  // Answered before the form's own kind is asked for, because the number does not come from the
  // given value.
  if (form == ValueForm::kRecordNumber) return StoredKind::kNull;  // numbered when written
  return StoredKindOf(form);
}

StoredKind StoredKindOf(const FieldDef& def, const Value& value) {
  return IsNull(value) ? StoredKind::kNull : StoredKindOf(def);
}

Value StoredForm(const FieldDef& def, const Value& value) {
  // The assert vanishes in builds with NDEBUG, so callers must have done the check themselves.
  assert(CheckValueForm(def, value).ok());
  switch (StoredKindOf(def, value)) {
    case StoredKind::kReal: {
      double real = 0;
      // The result can go unread because a checked value is an integer or a real; integer 5 is
      // stored as 5.0.
      AsReal(value, &real);
      return real;
    }
    case StoredKind::kBlob:
      // Text given to a bytes field is wrapped with its bytes unchanged, so that it is stored as a
      // blob and not as text.
      if (const auto* text = std::get_if<std::string>(&value)) return Bytes{*text};
      return value;
    // Also covers empty values and auto-increment fields, both of kind kNull, whose value is
    // handed back as given.
    default:
      return value;
  }
}

}  // namespace quorvane::engine
