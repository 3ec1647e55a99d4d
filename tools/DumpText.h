// What `quorvane-table dump` writes of a table: CSV as RFC 4180 has it, one line per record in
// record order after a line of the field names, every line ended by CR LF. A cell holding a
// comma, a double quote, a CR or an LF is quoted, its quotes doubled. A stored value's cell, by
// its field's value form (engine/FieldTypes.h): empty for an empty value; "true" or "false" for
// a flag; the fixed-point text with the field's decimals (FixedPoint.h) for a fixed-point real;
// the shortest text that reads back as the same double for any other real; the decimal integer;
// the text's bytes as they are; two lower-case hex digits a byte for bytes.
#pragma once

#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Value.h"

namespace quorvane {

// The cell text of one stored value of a field, before quoting.
std::string CellText(const engine::FieldDef& def, const engine::Value& value);

// text as one CSV cell: quoted where it must be.
std::string CsvCell(const std::string& text);

// The first line: the field names, with its CR LF.
std::string CsvHeaderLine(const std::vector<engine::FieldDef>& fields);

// One record's line, with its CR LF. Requires: record holds a value for every field.
std::string CsvRecordLine(const std::vector<engine::FieldDef>& fields,
                          const std::vector<engine::Value>& record);

}  // namespace quorvane
