// The rules a table layout must follow before a table can be made from it or opened: field names,
// type codes, lengths and decimals, and index tags. Create and Open apply them; the schema
// parser leaves them to Create so that one place decides.
//
// Lengths:
//  - character, varchar and raw: 1 to 65535 (the component layer refuses to open a character
//    field wider than 8192; the engine itself does not limit it).
//  - numeric: a width of 1 to 32 characters (sign and decimal point included) and 0 to
//    width - 1 decimals.
//  - every other type has no length: a layout gives it 0 (the schema line may leave it out) and
//    no decimals.
// Names (fields and tags): 1 to 128 bytes, no spaces or control characters; field names differ
// from each other without regard to ASCII case, as SQL column names do, and "_recno" is kept for
// the record number. A tag keys one field, named without regard to ASCII case.
#pragma once

#include <string_view>

#include "storage/FieldDef.h"
#include "storage/Status.h"

namespace quorvane::storage {

constexpr int kMaxFieldLength = 65535;
constexpr int kMaxNumericWidth = 32;
constexpr int kMaxNameLength = 128;
// The column of the records table that holds the record number.
constexpr std::string_view kRecordNumberColumn = "_recno";

// True for the types that have a length (character, numeric, varchar, raw).
bool TypeTakesLength(FieldType type);

// Ok when one field definition follows the rules (name, type code, length, decimals); otherwise
// kInvalid with a text naming the field and what is wrong with it.
Status CheckFieldDef(const FieldDef& field);

// Ok, or kInvalid with a text naming the field or tag and what is wrong with it.
Status CheckSchema(const TableSchema& schema);

// True when the two names are the same without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace quorvane::storage
