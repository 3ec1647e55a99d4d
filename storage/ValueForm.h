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

#include <string>

#include "storage/FieldDef.h"
#include "storage/Status.h"
#include "storage/Value.h"

namespace quorvane::storage {

// Ok when a field of def's type takes the value; otherwise kArgument with a text naming the field,
// its type and what does not fit.
Status CheckValueForm(const FieldDef& def, const Value& value);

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

}  // namespace quorvane::storage
