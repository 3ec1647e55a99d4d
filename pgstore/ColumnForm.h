// How a field of each engine type lives in a column on the server: the column's SQL type, the
// text a value takes in COPY's text format, and how a column's text is read back into the value's
// stored form (ValueForm.h), so that a record read back equals the stored form of what was
// appended.
//
//   engine type            column                            value read back
//   logical                boolean                           integer 0 or 1
//   numeric L.D            numeric(P,D), P = L less the      real
//                          decimal point
//   double, currency       double precision                  real (exactly as appended)
//   integer                integer                           integer
//   autoinc                integer, numbered by the server   integer
//   shortint               smallint                          integer
//   date, compactdate      date                              text "YYYY-MM-DD"
//   time                   time(3)                           text "HH:MM:SS.mmm"
//   timestamp              timestamp(3)                      text "YYYY-MM-DD HH:MM:SS.mmm"
//   character L            character varying(L)              text
//   memo, varchar          text                              text
//   blob, image            bytea                             bytes
//   raw L                  bytea, at most L bytes            bytes
// An empty field is NULL. Texts are Windows-1252 (PgConnection.h), so a character field's length
// in characters is its length in bytes; a text holding a NUL byte, which no text column can
// hold, or one of the five bytes that are no character in Windows-1252 (0x81, 0x8D, 0x8F, 0x90,
// 0x9D), which the server could not convert, is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/FieldDef.h"
#include "engine/Status.h"
#include "engine/Value.h"

namespace quorvane::pgstore {

using engine::FieldDef;
using engine::Status;
using engine::Value;

// The column's type as the server spells it (format_type), e.g. "numeric(7,2)".
std::string ColumnType(const FieldDef& def);

// Ok when the server can hold the value in def's column; kArgument naming the field otherwise.
// Requires: engine::CheckValueForm(def, value).ok().
Status CheckColumnForm(const FieldDef& def, const Value& value);

// Appends the value's COPY text (escaped; "\N" for nothing) to row.
// Requires: CheckColumnForm(def, value).ok().
void AppendCopyText(const FieldDef& def, const Value& value, std::string* row);

// The value as a statement's parameter of def's column (nullopt for nothing): the COPY text
// without its escapes. Requires: CheckColumnForm(def, value).ok().
std::optional<std::string> ParameterText(const FieldDef& def, const Value& value);

// The stored form of a column's text as the server gives it in a result. kCorrupt naming the
// field when the text is not one the column's type gives.
Status ReadColumnText(const FieldDef& def, std::string_view text, Value* value);

}  // namespace quorvane::pgstore
