/*
 * Holds, for each file column counted from 0, the profile entry it feeds, and converts this to and
 * from titles and a text of column numbers. Columns past the end of entries_ count as unmapped.
 * SetFromTitles and SetFromColumnsText empty the mapping and refill it through Set, which takes an
 * entry away from its former column. The text runs the other way, by entry, with columns counted
 * from 1.
 */
#include "assistant/ColumnMapping.h"

#include <charconv>

#include "import/HeaderRow.h"

namespace quorvane {

int ColumnMapping::EntryOf(int column) const {
  if (column < 0 || column >= static_cast<int>(entries_.size())) return kNone;
  return entries_[static_cast<size_t>(column)];
}

int ColumnMapping::ColumnOf(int entry) const {
  if (entry < 0) return kNone;
  for (size_t column = 0; column < entries_.size(); ++column) {
    if (entries_[column] == entry) return static_cast<int>(column);
  }
  return kNone;
}

void ColumnMapping::Set(int column, int entry) {
  if (column < 0) return;
  if (entry != kNone) {
    const int before = ColumnOf(entry);
    if (before != kNone) entries_[static_cast<size_t>(before)] = kNone;
  }
  if (column >= static_cast<int>(entries_.size())) {
    // Clearing a column past the end needs no growth, since it already reads as kNone.
    if (entry == kNone) return;
    entries_.resize(static_cast<size_t>(column) + 1, kNone);
  }
  entries_[static_cast<size_t>(column)] = entry;
}

void ColumnMapping::SetFromTitles(const FieldList& titles,
                                  const std::vector<std::string>& fieldNames) {
  entries_.clear();
  for (size_t column = 0; column < titles.size(); ++column) {
    const std::string key = ReducedTitle(titles[column]);
    // An empty key would match any caption that also reduces to nothing.
    if (key.empty()) continue;
    for (size_t entry = 0; entry < profile_->mapping.size(); ++entry) {
      const MappingEntry& box = profile_->mapping[entry];
      const size_t ordinal = static_cast<size_t>(box.ordinal);
      const bool named = ordinal < fieldNames.size() && ReducedTitle(fieldNames[ordinal]) == key;
      // With two equal titles the first column takes the entry; the second goes on to a later
      // match or stays unmapped.
      if ((ReducedTitle(box.caption) == key || named) &&
          ColumnOf(static_cast<int>(entry)) == kNone) {
        Set(static_cast<int>(column), static_cast<int>(entry));
        break;
      }
    }
  }
}

std::string ColumnMapping::ColumnsText() const {
  std::vector<std::string> items(profile_->mapping.size());
  size_t used = 0;
  for (size_t entry = 0; entry < items.size(); ++entry) {
    const int column = ColumnOf(static_cast<int>(entry));
    if (column == kNone) continue;
    items[entry] = std::to_string(column + 1);
    // Ends the text after the last mapped entry: entry 0 on column 2 and entry 2 on column 0 give
    // "3,,1", with no commas for later entries.
    used = entry + 1;
  }
  std::string text;
  for (size_t entry = 0; entry < used; ++entry) {
    if (entry > 0) text += ',';
    text += items[entry];
  }
  return text;
}

bool ColumnMapping::SetFromColumnsText(std::string_view text) {
  std::vector<int> columnOfEntry;
  size_t start = 0;
  while (!text.empty()) {
    const size_t comma = text.find(',', start);
    const std::string_view item = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int column = 0;
    if (item.empty()) {
      column = 0;
    } else {
      const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), column);
      // Refuses trailing characters and 0, so "2x" fails as a whole.
      if (error != std::errc() || end != item.data() + item.size() || column < 1) return false;
    }
    // An empty item becomes -1, which the loop below skips: "3,,1" gives 2, -1, 0.
    columnOfEntry.push_back(column - 1);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (columnOfEntry.size() > profile_->mapping.size()) return false;
  // Reached only once the whole text has passed, so a refused text leaves the mapping as it was;
  // an empty text clears it and succeeds.
  entries_.clear();
  for (size_t entry = 0; entry < columnOfEntry.size(); ++entry) {
    if (columnOfEntry[entry] >= 0) Set(columnOfEntry[entry], static_cast<int>(entry));
  }
  return true;
}

// Gives the column counted from 1, or an empty text both for an unmapped box and for a name the
// profile lacks.
std::string ColumnMapping::BoxText(std::string_view boxName) const {
  for (size_t entry = 0; entry < profile_->mapping.size(); ++entry) {
    if (profile_->mapping[entry].box != boxName) continue;
    const int column = ColumnOf(static_cast<int>(entry));
    return column == kNone ? std::string() : std::to_string(column + 1);
  }
  return std::string();
}

}  // namespace quorvane
