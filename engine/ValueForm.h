// The rules of the stored value forms (Value.h) that a field takes by its type's form
// (FieldTypes.h), and how a taken value is stored. Append refuses any other value, so a table
// never holds a value that its field's type cannot read back; Check applies the same rules to
// what is stored. The writers of the forms stand beside their tests: FixedPoint.h for numeric
// fields, CalendarText.h for dates, times and timestamps.
//
//   form (types)                             takes                                stored as
//   flag (logical)                           integer 0 or 1                       INTEGER
//   fixed point (numeric)                    real or integer whose fixed-point    REAL
//                                            text with the field's decimals
//                                            fits its width
//   real (double, currency)                  real or integer (finite)             REAL
//   32-bit integer (integer)                 integer -2147483648 .. 2147483647    INTEGER
//   record number (autoinc)                  anything: the engine numbers it      INTEGER
//   16-bit integer (shortint)                integer -32768 .. 32767              INTEGER
//   date (date, compactdate)                 text "YYYY-MM-DD", a real date,      TEXT
//                                            years 1..9999
//   time (time)                              text "HH:MM:SS.mmm"                  TEXT
//   timestamp (timestamp)                    text "YYYY-MM-DD HH:MM:SS.mmm"       TEXT
//   sized text (character)                   text of at most the field's length   TEXT
//                                            in bytes
//   text (memo, varchar)                     text of any length                   TEXT
//   bytes (blob, image)                      bytes or text, any length            BLOB
//   sized bytes (raw)                        bytes or text of at most the         BLOB
//                                            field's length
// Every form also takes nothing (an empty field), stored as NULL. Append ignores the value given
// for an auto-increment field: the engine numbers the record.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/FieldTypes.h"
#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane::engine {

// Ok when a field of def's type takes the value; otherwise kArgument with a text naming the field,
// its type and what does not fit.
Status CheckValueForm(const FieldDef& def, const Value& value);

// The rules of a table's fields, had once per table, for a test of every value appended: Takes
// says at once that a field takes the usual values (an empty value, a number in its range, a
// text within the field's length and `maxBytes`, anything for an auto-increment field), which
// CheckValueForm would take too; a value it does not vouch for is left to CheckValueForm (and to
// the caller's own test of maxBytes), which also says why a value is refused.
class FieldChecks {
 public:
  FieldChecks() = default;
  FieldChecks(const std::vector<FieldDef>& fields, size_t maxBytes);

  // True when field `field` surely takes the value; false says nothing either way.
  bool Takes(size_t field, const Value& value) const {
    const Rule& rule = rules_[field];
    if (rule.form == ValueForm::kRecordNumber || IsNull(value)) return true;
    switch (rule.form) {
      case ValueForm::kFlag:
      case ValueForm::kInteger32:
      case ValueForm::kInteger16: {
        const auto* number = std::get_if<int64_t>(&value);
        return number != nullptr && *number >= rule.low && *number <= rule.high;
      }
      case ValueForm::kFixedPoint:
      case ValueForm::kReal: {
        // A real whose whole part is well inside the field's width (below `below`, or
        // `belowNegative` for a negative one); any finite one for a real field.
        const auto* real = std::get_if<double>(&value);
        if (real == nullptr || !std::isfinite(*real)) return false;
        return rule.form == ValueForm::kReal ||
               std::fabs(*real) < (*real < 0 ? rule.belowNegative : rule.below);
      }
      case ValueForm::kSizedText:
      case ValueForm::kText: {
        const auto* text = std::get_if<std::string>(&value);
        return text != nullptr && text->size() <= rule.maxBytes;
      }
      default:
        return false;
    }
  }

 private:
  struct Rule {
    ValueForm form = ValueForm::kText;
    int64_t low = 0;  // integers: the range taken
    int64_t high = 0;
    double below = 0;  // fixed point: the bounds of SurelyFitsNumeric (0: none)
    double belowNegative = 0;
    size_t maxBytes = 0;  // texts: the longest taken at once
  };
  std::vector<Rule> rules_;
};

// The storage class a value takes in a field of def's type: its type's form's (FieldTypes.h),
// nothing for an empty value and for an auto-increment field (the engine numbers it).
// Requires: CheckValueForm(def, value).ok().
StoredKind StoredKindOf(const FieldDef& def, const Value& value);
// The same for a value that is not empty: it depends on the field alone, so that it can be had
// once per field.
StoredKind StoredKindOf(const FieldDef& def);

// The value as the table file stores it (as StoredKindOf says; an auto-increment value as given).
// Requires: CheckValueForm(def, value).ok().
Value StoredForm(const FieldDef& def, const Value& value);

// The fixed-point text (FixedPoint.h) of a numeric field's value with the field's decimals.
// Requires: value is finite.
std::string NumericText(const FieldDef& def, double value);

}  // namespace quorvane::engine
