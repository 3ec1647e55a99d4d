/*
 * Words the place in a record that a check line talks about, from the FillPlace that FillRecord
 * keeps up to date and from the table's schema.
 */
#include "import/run/EntryPlace.h"

#include "import/reading/VisibleText.h"

namespace quorvane {

std::string EntryPlace(const ImportProfile& profile, const FillPlace& place) {
  if (place.mapping != nullptr && place.columnNumber != 0) {
    return "column " + std::to_string(place.columnNumber);
  }
  if (place.mapping != nullptr) {
    // The item number comes from the entry's position, so place.mapping must point into this very
    // profile's mapping, not into a copy: the third entry is at distance 2 and gives item 3.
    return "--columns item " + std::to_string(place.mapping - profile.mapping.data() + 1);
  }
  if (place.constant != nullptr) return "constant " + QuotedVisibleText(place.constant->text, 30);
  return "record";
}

std::string FieldNameAt(const engine::TableSchema& schema, int ordinal) {
  return ordinal >= 0 && ordinal < static_cast<int>(schema.fields.size())
             ? schema.fields[static_cast<size_t>(ordinal)].name
             : std::string();
}

std::string FieldPlace(const std::string& fieldName, int ordinal) {
  return fieldName.empty() ? " (no field at ordinal " + std::to_string(ordinal) + ")"
                           : " (" + VisibleText(fieldName) + ")";
}

}  // namespace quorvane
