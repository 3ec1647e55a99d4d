// How the check's lines name a place in a record: the entry of the profile that takes a text
// ("column C", "--columns item I" for a box whose text is no column number, "constant "TEXT"")
// and the field it feeds ("(FIELD)", "(no field at ordinal O)" where the table has none).
#pragma once

#include <string>

#include "engine/FieldDef.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

// "column C", "--columns item I" or "constant "TEXT""; "record" where no entry is at work.
std::string EntryPlace(const ImportProfile& profile, const FillPlace& place);

// The name of the table's field at an ordinal, or "" when it has none there.
std::string FieldNameAt(const engine::TableSchema& schema, int ordinal);

// " (FIELD)" for a field name (escaped: a table from elsewhere may name its fields with any
// bytes), " (no field at ordinal O)" for "".
std::string FieldPlace(const std::string& fieldName, int ordinal);

}  // namespace quorvane
