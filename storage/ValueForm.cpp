/*
 * Decides whether a value may go into a field, and turns an accepted value into the form the table
 * stores. CheckValueForm picks a test by the field's type and hands the value to small helpers,
 * which either pass it or build a refusal that names the field. StoredKindOf then picks the
 * storage class, and StoredForm converts the value to match. Both rely on the check having passed
 * first. Nothing here keeps state between calls; each result depends on the arguments alone.
 */
#include "storage/ValueForm.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "storage/SchemaRules.h"

namespace quorvane::storage {

namespace {

// Adds the size only where the type has one: a numeric field of length 8 with 2 decimals shows
// "8.2", other sized types show the length alone.
std::string Describe(const FieldDef& def) {
  std::string text = "field " + def.name + " (" + std::string(FieldTypeKeyword(def.type));
  if (def.type == FieldType::kNumeric) {
    text += " " + std::to_string(def.length) + "." + std::to_string(def.decimals);
  } else if (TypeTakesLength(def.type)) {
    text += " " + std::to_string(def.length);
  }
  return text + ")";
}

// The cases follow the order of the alternatives in Value, so reordering that variant would
// silently change these words. An empty value never gets here from CheckValueForm, which accepts
// it first.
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

// Does no bounds check of its own: callers must have tested the text's size. The number is written
// only when every character is a digit, and signs and blanks are refused.
bool Digits(std::string_view text, size_t from, size_t count, int* number) {
  int result = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *number = result;
  return true;
}

bool IsDateText(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day)) {
    return false;
  }
  // The month must be in range before it is used as an index into kDays below.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By the Gregorian rule 2000 is a leap year and 1900 is not, so 1900-02-29 is refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = (month == 2 && leap) ? 29 : kDays[month - 1];
  return day <= last;
}

// Needs no lower bounds, since Digits cannot give a negative number. 24:00:00.000 and a leap
// second such as 23:59:60.000 are refused.
bool IsTimeText(std::string_view text) {
  int hour = 0, minute = 0, second = 0, milli = 0;
  if (text.size() != 12 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
  if (!Digits(text, 0, 2, &hour) || !Digits(text, 3, 2, &minute) || !Digits(text, 6, 2, &second) ||
      !Digits(text, 9, 3, &milli)) {
    return false;
  }
  return hour <= 23 && minute <= 59 && second <= 59;
}

bool IsTimestampText(std::string_view text) {
  // The size, 10 + 1 + 12, is tested first because substr(11) throws on a text shorter than 11
  // characters.
  return text.size() == 23 && text[10] == ' ' && IsDateText(text.substr(0, 10)) &&
         IsTimeText(text.substr(11));
}

// Both bounds are inclusive. The comparison is made in 64 bits, so a number too large for the
// field is refused rather than cut down.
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

// True when the fixed-point text of the value surely fits the numeric field's width: its whole
// part has fewer digits than the width leaves, with room for a sign and for rounding up. Values
// near the bound are left to the exact test, which writes the text.
bool SurelyFitsNumeric(const FieldDef& def, double real) {
  const int decimals = std::max(def.decimals, 0);
  // Takes the decimals, the point and a minus sign off the width. Length 8 with 2 decimals leaves
  // 5 whole digits for a positive value and 4 for a negative one.
  const int wholeDigits = def.length - decimals - (decimals > 0 ? 1 : 0) - (real < 0 ? 1 : 0);
  if (wholeDigits < 1 || wholeDigits > 15) return false;
  double bound = 1;
  for (int i = 0; i < wholeDigits; ++i) bound *= 10;
  // The 1 taken off leaves room for rounding: with 5 whole digits the bound is 99999, so 99998.999
  // passes here and becomes "99999.00", still 8 characters.
  return std::fabs(real) < bound - 1;
}

// An empty text is refused by all three date and time forms because its size is wrong; an empty
// field has to be given as nothing instead.
Status CheckText(const FieldDef& def, const Value& value, bool (*form)(std::string_view),
                 const char* formName) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return WrongForm(def, value);
  if (!form(*text)) return Refuse(def, "'" + *text + "': not " + formName);
  return Status::Ok();
}

}  // namespace

std::string NumericText(const FieldDef& def, double value) {
  // The largest double has 309 whole digits, so with sign, point and terminator there is room for
  // 88 decimals; snprintf cuts off anything longer.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", def.decimals, value);
  // With 2 decimals, -0.004 prints as "-0.00" and leaves as "0.00", one character shorter, which
  // counts in the width test.
  std::string text(buffer);
  // A value that rounds to zero is written without a sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

Status CheckValueForm(const FieldDef& def, const Value& value) {
  if (IsNull(value)) return Status::Ok();
  switch (def.type) {
    case FieldType::kLogical:
      return CheckInteger(def, value, 0, 1);
    case FieldType::kInteger:
      return CheckInteger(def, value, INT32_MIN, INT32_MAX);
    case FieldType::kShortInt:
      return CheckInteger(def, value, INT16_MIN, INT16_MAX);
    case FieldType::kAutoInc:
      return Status::Ok();  // ignored: the engine numbers the record
    case FieldType::kNumeric:
    case FieldType::kDouble:
    case FieldType::kCurrency: {
      double real = 0;
      if (!AsReal(value, &real)) return WrongForm(def, value);
      // Must come before the width test: NaN and infinity print as short words that could fit the
      // field.
      if (!std::isfinite(real)) return Refuse(def, "a number that is not finite");
      // The quick test spares most values the formatting. With length 5 and 2 decimals, 99.996
      // fails it, prints as "100.00" and is refused at 6 characters, while 99.99 also fails it but
      // fits exactly.
      if (def.type == FieldType::kNumeric && !SurelyFitsNumeric(def, real)) {
        const std::string text = NumericText(def, real);
        if (text.size() > static_cast<size_t>(def.length)) {
          return Refuse(def, text + ": wider than " + std::to_string(def.length) + " characters");
        }
      }
      return Status::Ok();
    }
    case FieldType::kDate:
    case FieldType::kCompactDate:
      return CheckText(def, value, IsDateText, "a date YYYY-MM-DD");
    case FieldType::kTime:
      return CheckText(def, value, IsTimeText, "a time HH:MM:SS.mmm");
    case FieldType::kTimestamp:
      return CheckText(def, value, IsTimestampText, "a timestamp YYYY-MM-DD HH:MM:SS.mmm");
    case FieldType::kCharacter:
    case FieldType::kMemo:
    case FieldType::kVarChar: {
      const auto* text = std::get_if<std::string>(&value);
      if (text == nullptr) return WrongForm(def, value);
      // Counts bytes, not characters, so a UTF-8 letter of two bytes uses two of the length.
      if (def.type == FieldType::kCharacter && text->size() > static_cast<size_t>(def.length)) {
        return Refuse(def, "a text of " + std::to_string(text->size()) + " bytes");
      }
      return Status::Ok();
    }
    case FieldType::kBlob:
    case FieldType::kImage:
    case FieldType::kRaw: {
      size_t size = 0;
      if (const auto* bytes = std::get_if<Bytes>(&value)) {
        size = bytes->data.size();
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        size = text->size();
      } else {
        return WrongForm(def, value);
      }
      if (def.type == FieldType::kRaw && size > static_cast<size_t>(def.length)) {
        return Refuse(def, std::to_string(size) + " bytes");
      }
      return Status::Ok();
    }
  }
  // Reached only when the type matches none of the cases above.
  return Refuse(def, "any value: unknown type");
}

StoredKind StoredKindOf(const FieldDef& def, const Value& value) {
  if (IsNull(value)) return StoredKind::kNull;
  // The field's type decides before the value's own form does, because these types accept more
  // than one form: integer 5 in a currency field is stored as a real, and a text in a blob field
  // as bytes.
  switch (def.type) {
    case FieldType::kAutoInc:
      return StoredKind::kNull;  // numbered when written
    case FieldType::kNumeric:
    case FieldType::kDouble:
    case FieldType::kCurrency:
      return StoredKind::kReal;
    case FieldType::kBlob:
    case FieldType::kImage:
    case FieldType::kRaw:
      return StoredKind::kBlob;
    default:
      break;
  }
  if (std::holds_alternative<int64_t>(value)) return StoredKind::kInteger;
  if (std::holds_alternative<double>(value)) return StoredKind::kReal;
  if (std::holds_alternative<Bytes>(value)) return StoredKind::kBlob;
  return StoredKind::kText;
}

Value StoredForm(const FieldDef& def, const Value& value) {
  // Checked only in builds with assertions on; elsewhere the caller alone must keep this rule.
  assert(CheckValueForm(def, value).ok());
  switch (StoredKindOf(def, value)) {
    case StoredKind::kReal: {
      double real = 0;
      // The result can be ignored because a checked value of these types is an integer or a real.
      AsReal(value, &real);
      return real;
    }
    case StoredKind::kBlob:
      if (const auto* text = std::get_if<std::string>(&value)) return Bytes{*text};
      return value;
    // Covers auto-increment fields too: their kind is kNull, yet the value is returned as given.
    default:
      return value;
  }
}

}  // namespace quorvane::storage
