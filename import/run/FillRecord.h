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
//
// The boxes do not change while a run goes on, so a run reads them once (MappingColumns) and
// fills every line from that; a box's text is still judged only when a line reaches its entry,
// so every failure comes at the same line and entry, with the same message, as if the box were
// read there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/RecordFields.h"
#include "engine/Value.h"
#include "import/reading/SplitLine.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"
#include "platform/RegionalSettings.h"

namespace quorvane {

// Where FillRecord stands, kept up to date as it goes, so that after a failure the caller can
// say where it happened. The entries point into the profile.
struct FillPlace {
  const MappingEntry* mapping = nullptr;    // the mapping entry being processed, or none
  const ConstantEntry* constant = nullptr;  // the constant entry being processed, or none
  int columnNumber = 0;  // the entry's column number once its box text is read as one, else 0
};

// The box texts of a profile's mapping entries, read once, each with what it says as a column
// number. Valid for the profile it was made from.
class MappingColumns {
 public:
  MappingColumns(const ImportProfile& profile, const MappingBoxes& boxes);

  // What an entry's box says, by the entry's place in profile.mapping.
  struct Column {
    std::string boxText;
    bool empty = true;      // the box is empty: the entry is skipped
    bool isNumber = false;  // the text is an integer text; columnNumber holds it
    int32_t columnNumber = 0;
  };
  const std::vector<Column>& columns() const { return columns_; }

  // The place in profile.mapping of the first entry whose box takes column (from 1), or -1.
  int EntryOfColumn(int column) const;
  // Which columns a box takes: entry c is column c + 1, true when some box takes it (never
  // empty: {false} when no box takes a column).
  std::vector<bool> UsedColumns() const;
  // For each column of UsedColumns(), the name of the field its first box feeds, as
  // fieldAt(ordinal) gives it ("" for a column no box takes).
  std::vector<std::string> ColumnFieldNames(const ImportProfile& profile,
                                            const std::function<std::string(int)>& fieldAt) const;

 private:
  std::vector<Column> columns_;
};

// The values a profile's constants gave the fields, kept by a run so that each constant's text is
// converted once: a record whose field still holds that value from the record before (no box of
// its line set the field) keeps it, as the text would convert to it again. A constant's first
// conversion, on the run's first line, is also where it would fail.
class ConstantValues {
 public:
  explicit ConstantValues(const ImportProfile& profile) : values_(profile.constants.size()) {}

 private:
  friend void FillRecord(const ImportProfile&, const MappingColumns&, const FieldList&,
                         const RegionalSettings&, RecordFields&, FillPlace&, ConstantValues*);
  std::vector<std::optional<engine::Value>> values_;  // by the constant's place in the profile
};

// Fills record from the line's fields by the profile, with the box texts read before; with
// `constants` (made from profile, kept for the run), each constant is converted once.
// Requires: columns was made from profile.
void FillRecord(const ImportProfile& profile, const MappingColumns& columns,
                const FieldList& fields, const RegionalSettings& settings, RecordFields& record,
                FillPlace& place, ConstantValues* constants = nullptr);

// The import's form: fills the pending record of context.table with the given box texts and the
// context's settings, and keeps context.state.columnNumber at the column being taken (0 once
// done, and at a failure without a column).
// Requires: context.table is open and holds a pending record; columns was made from profile.
void FillRecord(const ImportProfile& profile, const MappingColumns& columns,
                const FieldList& fields, ImportContext& context,
                ConstantValues* constants = nullptr);

}  // namespace quorvane
