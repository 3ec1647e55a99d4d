/*
 * Fills one record from the fields of a source line. MappingColumns parses the profile's box texts
 * once, and FillRecord then walks entries and parsed boxes side by side, mapped columns first and
 * constants after them. FillPlace is moved on before each step that can throw, so a caller that
 * catches the error can tell which entry was at work. The overload with an ImportContext passes
 * the column number of that place on to the import's state.
 */
#include "import/run/FillRecord.h"

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>

#include "db/TAdsTable.h"
#include "import/conversion/AssignFieldText.h"
#include "import/conversion/IntegerText.h"
#include "platform/Exceptions.h"

namespace quorvane {

MappingColumns::MappingColumns(const ImportProfile& profile, const MappingBoxes& boxes) {
  columns_.reserve(profile.mapping.size());
  for (const MappingEntry& entry : profile.mapping) {
    Column column;
    column.boxText = boxes.BoxText(entry.box);
    column.empty = column.boxText.empty();
    // A box that is no number is kept and not refused here; FillRecord raises the error when it
    // reaches that entry.
    column.isNumber = !column.empty && ParseIntegerText(column.boxText, &column.columnNumber) ==
                                           IntegerTextResult::kOk;
    columns_.push_back(std::move(column));
  }
}

int MappingColumns::EntryOfColumn(int column) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const Column& box = columns_[i];
    // Where several boxes name the same column, the first entry in mapping order wins.
    if (!box.empty && box.isNumber && box.columnNumber == column) return static_cast<int>(i);
  }
  return -1;
}

// Entry 0 stands for column 1, and the list ends at the highest column used: boxes 1 and 3 give
// true, false, true. It has at least one entry, a single false when no box names a column.
std::vector<bool> MappingColumns::UsedColumns() const {
  std::vector<bool> used;
  for (const Column& box : columns_) {
    if (box.empty || !box.isNumber || box.columnNumber < 1) continue;
    const size_t column = static_cast<size_t>(box.columnNumber);
    if (used.size() < column) used.resize(column, false);
    used[column - 1] = true;
  }
  if (used.empty()) used.push_back(false);
  return used;
}

std::vector<std::string> MappingColumns::ColumnFieldNames(
    const ImportProfile& profile, const std::function<std::string(int)>& fieldAt) const {
  const std::vector<bool> used = UsedColumns();
  std::vector<std::string> names(used.size());
  for (size_t c = 0; c < used.size(); ++c) {
    const int entry = used[c] ? EntryOfColumn(static_cast<int>(c + 1)) : -1;
    if (entry >= 0) names[c] = fieldAt(profile.mapping[static_cast<size_t>(entry)].ordinal);
  }
  return names;
}

void FillRecord(const ImportProfile& profile, const MappingColumns& columns,
                const FieldList& fields, const RegionalSettings& settings, RecordFields& record,
                FillPlace& place, ConstantValues* constants) {
  // Requires: columns was made from profile.
  assert(columns.columns().size() == profile.mapping.size());
  place = FillPlace{};
  const MappingColumns::Column* column = columns.columns().data();
  for (const MappingEntry& entry : profile.mapping) {
    const MappingColumns::Column& box = *column++;
    place.mapping = &entry;
    // Stays 0 until the box proves to be a number, which is how EntryPlace knows to name the item
    // instead of a column.
    place.columnNumber = 0;
    // The field of an empty box is not touched.
    if (box.empty) continue;
    if (!box.isNumber) {
      throw EConvertError(Format("'%s' is not a valid integer value", box.boxText.c_str()));
    }
    place.columnNumber = box.columnNumber;
    // Wide arithmetic, so that the lowest column number gives its true index in the message.
    const int64_t index = int64_t{box.columnNumber} - 1;
    // Column 7 of a line with 5 fields fails with index 6, and a box of 0 fails with index -1.
    if (index < 0 || index >= static_cast<int64_t>(fields.size())) {
      throw EStringListError(
          Format("List index out of bounds (%lld)", static_cast<long long>(index)));
    }
    // The column is taken before the field, so a missing column is reported first.
    TField& field = record.Fields(entry.ordinal);
    AssignFieldText(field, fields[static_cast<size_t>(index)], settings);
  }
  // Cleared so that a failing constant is not blamed on the last mapped column.
  place.mapping = nullptr;
  place.columnNumber = 0;
  for (size_t i = 0; i < profile.constants.size(); ++i) {
    const ConstantEntry& entry = profile.constants[i];
    place.constant = &entry;
    TField& field = record.Fields(entry.ordinal);
    // The cache is matched to the constants by position, so constants must belong to this profile.
    std::optional<engine::Value>* known = constants != nullptr ? &constants->values_[i] : nullptr;
    // A value kept from an earlier record saves converting the text again. When the field does not
    // take it, the text is assigned as for the first record and the cached value is renewed.
    if (known != nullptr && known->has_value() && field.KeepEarlierValue(**known)) continue;
    AssignFieldText(field, entry.text, settings);
    if (known != nullptr) *known = field.Value();
  }
  // With all parts of the place cleared, an error raised after the fill is not tied to any entry.
  place.constant = nullptr;
}

void FillRecord(const ImportProfile& profile, const MappingColumns& columns,
                const FieldList& fields, ImportContext& context, ConstantValues* constants) {
  assert(context.table.Active() && context.table.HasPending());
  FillPlace place;
  try {
    FillRecord(profile, columns, fields, context.settings, context.table, place, constants);
  } catch (...) {
    // Where the run stopped, for its report; the failure itself goes on unchanged.
    context.state.columnNumber = place.columnNumber;
    throw;
  }
  context.state.columnNumber = 0;
}

}  // namespace quorvane
