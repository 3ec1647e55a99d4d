// Applies a profile to one source line: assigns a record's fields from the line's field list by
// column number and field ordinal, then the profile's constant texts. The first failure is
// raised at once:
//   box text not an integer text          EConvertError    "'%s' is not a valid integer value"
//   column number outside the line        EStringListError "List index out of bounds (%d)"
//   field ordinal outside the record      EListError       "List index out of bounds (%d)"
//   a text the field refuses              as AssignFieldText raises
// The same code fills an open table's pending record (the import) and a record made on its own
// (the check of a file before importing it), so both refuse the same lines with the same
// messages.
#pragma once

#include "db/RecordFields.h"
#include "import/ImportContext.h"
#include "import/ImportProfile.h"
#include "import/SplitLine.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

// Where FillRecord stands, kept up to date as it goes, so that after a failure the caller can
// say where it happened. The entries point into the profile.
struct FillPlace {
  const MappingEntry* mapping = nullptr;    // the mapping entry being processed, or none
  const ConstantEntry* constant = nullptr;  // the constant entry being processed, or none
  int columnNumber = 0;  // the entry's column number once its box text is read as one, else 0
};

// Fills record from the line's fields by the profile, reading the boxes' texts.
void FillRecord(const ImportProfile& profile, const FieldList& fields, const MappingBoxes& boxes,
                const RegionalSettings& settings, RecordFields& record, FillPlace& place);

// The import's form: fills the pending record of context.table with the context's boxes and
// settings, and keeps context.state.columnNumber at the column being taken (0 once done, and at a
// failure without a column).
// Requires: context.table is open and holds a pending record.
void FillRecord(const ImportProfile& profile, const FieldList& fields, ImportContext& context);

}  // namespace quorvane
