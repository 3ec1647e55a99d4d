/*
 * Pairs each box name of the profile's mapping with the column text at the same position, then
 * answers lookups by searching the pairs for the name.
 */
#include "tools/ColumnBoxes.h"

namespace quorvane {

ColumnBoxes::ColumnBoxes(const ImportProfile& profile, const std::vector<std::string>& columns) {
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    boxes_.push_back({profile.mapping[i].box, i < columns.size() ? columns[i] : ""});
  }
}

std::string ColumnBoxes::BoxText(std::string_view boxName) const {
  for (const Box& box : boxes_) {
    if (box.name == boxName) return box.text;
  }
  return std::string();
}

}  // namespace quorvane
