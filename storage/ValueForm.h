// Which stored value forms (see Value.h) a field of each engine type takes, and how a taken value
// is stored. Append refuses any other form, so a table never holds a value that its field's type
// cannot read back; Check applies the same rules to what is stored.
//
//   type                     takes                                        stored as
//   logical                  integer 0 or 1                               INTEGER
//   numeric                  real or integer whose fixed-point text with  REAL
//                            the field's decimals fits its width
//   double, currency         real or integer (finite)                     REAL
//   integer, autoinc         integer -2147483648 .. 2147483647            INTEGER
//   shortint                 integer -32768 .. 32767                      INTEGER
//   date, compactdate        text "YYYY-MM-DD", a real date, years 1..9999 TEXT
//   time                     text "HH:MM:SS.mmm"                          TEXT
//   timestamp                text "YYYY-MM-DD HH:MM:SS.mmm"               TEXT
//   character                text of at most the field's length in bytes  TEXT
//   memo, varchar            text of any length                           TEXT
//   blob, image              bytes or text, any length                    BLOB
//   raw                      bytes or text of at most the field's length  BLOB
// Every type also takes nothing (an empty field), stored as NULL. Append ignores the value given
// for an auto-increment field: the engine numbers the record.
#pragma once

#include "storage/FieldDef.h"
#include "storage/Status.h"
#include "storage/Value.h"

namespace quorvane::storage {

// Ok when a field of def's type takes the value; otherwise kArgument with a text naming the field,
// its type and what does not fit.
Status CheckValueForm(const FieldDef& def, const Value& value);

// The storage class a value takes in a field of def's type: reals for real-valued fields, bytes
// for blob fields, nothing for an auto-increment field (the engine numbers it), else the value's
// own. Requires: CheckValueForm(def, value).ok().
enum class StoredKind { kNull, kInteger, kReal, kText, kBlob };
StoredKind StoredKindOf(const FieldDef& def, const Value& value);

// The value as the table file stores it (as StoredKindOf says; an auto-increment value as given).
// Requires: CheckValueForm(def, value).ok().
Value StoredForm(const FieldDef& def, const Value& value);

// The fixed-point text of a numeric field's value: its decimals, "." as decimal point, no padding.
std::string NumericText(const FieldDef& def, double value);

}  // namespace quorvane::storage
