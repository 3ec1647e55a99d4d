#include "import/FillRecord.h"

#include <cassert>
#include <cstdint>
#include <string>

#include "db/TAdsTable.h"
#include "import/AssignFieldText.h"
#include "import/IntegerText.h"
#include "platform/Exceptions.h"

namespace quorvane {

void FillRecord(const ImportProfile& profile, const FieldList& fields, const MappingBoxes& boxes,
                const RegionalSettings& settings, RecordFields& record, FillPlace& place) {
  place = FillPlace{};
  for (const MappingEntry& entry : profile.mapping) {
    place.mapping = &entry;
    place.columnNumber = 0;
    const std::string boxText = boxes.BoxText(entry.box);
    if (boxText.empty()) continue;
    int32_t columnNumber = 0;
    if (ParseIntegerText(boxText, &columnNumber) != IntegerTextResult::kOk) {
      throw EConvertError(Format("'%s' is not a valid integer value", boxText.c_str()));
    }
    place.columnNumber = columnNumber;
    // Wide arithmetic, so that the lowest column number gives its true index in the message.
    const int64_t index = int64_t{columnNumber} - 1;
    if (index < 0 || index >= static_cast<int64_t>(fields.size())) {
      throw EStringListError(
          Format("List index out of bounds (%lld)", static_cast<long long>(index)));
    }
    // The column is taken before the field, so a missing column is reported first.
    TField& field = record.Fields(entry.ordinal);
    AssignFieldText(field, fields[static_cast<size_t>(index)], settings);
  }
  place.mapping = nullptr;
  place.columnNumber = 0;
  for (const ConstantEntry& entry : profile.constants) {
    place.constant = &entry;
    AssignFieldText(record.Fields(entry.ordinal), entry.text, settings);
  }
  place.constant = nullptr;
}

void FillRecord(const ImportProfile& profile, const FieldList& fields, ImportContext& context) {
  assert(context.table.Active() && context.table.HasPending());
  FillPlace place;
  try {
    FillRecord(profile, fields, context.boxes, context.settings, context.table, place);
  } catch (...) {
    // Where the run stopped, for its report; the failure itself goes on unchanged.
    context.state.columnNumber = place.columnNumber;
    throw;
  }
  context.state.columnNumber = 0;
}

}  // namespace quorvane
