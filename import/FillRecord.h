// Applies a profile to one source line: assigns the pending record's fields from the line's
// field list by column number and field ordinal, then the profile's constant texts. The first
// failure is raised at once:
//   box text not an integer text          EConvertError    "'%s' is not a valid integer value"
//   column number outside the line        EStringListError "List index out of bounds (%d)"
//   field ordinal outside the record      EListError       "List index out of bounds (%d)"
//   a text the field refuses              as AssignFieldText raises
#pragma once

#include "import/ImportContext.h"
#include "import/ImportProfile.h"
#include "import/SplitLine.h"

namespace quorvane {

// Requires: context.table is open and holds a pending record.
void FillRecord(const ImportProfile& profile, const FieldList& fields, ImportContext& context);

}  // namespace quorvane
