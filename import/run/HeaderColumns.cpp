/*
 * Turns the titles of a header line into column-number texts for a profile's boxes, one per entry
 * of profile.mapping and in that order. Automatic mode compares reduced titles with each box's
 * caption and field name; otherwise the caller's items are taken by position, as numbers or as
 * titles. Titles are held from 0 but columns are written from 1. A failed match is reported in the
 * result's problem text rather than raised, so the caller has to look at it before using the box
 * texts.
 */
#include "import/run/HeaderColumns.h"

#include "import/conversion/IntegerText.h"
#include "import/preflight/HeaderRow.h"

namespace quorvane {

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // Without this return, a blank text would pass npos to substr, which throws.
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

std::string Folded(std::string_view text) {
  std::string folded = Trimmed(text);
  for (char& c : folded) {
    // Only ASCII letters are folded, whatever the locale; other bytes must match exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool IsColumnNumber(const std::string& item) { return IntegerTextValue(item).has_value(); }

std::string BoxName(const MappingEntry& entry, const std::vector<std::string>& fieldNames) {
  std::string name(entry.caption);
  const size_t ordinal = static_cast<size_t>(entry.ordinal);
  // The sign is tested as well because a negative ordinal cast to size_t becomes a huge index.
  if (entry.ordinal >= 0 && ordinal < fieldNames.size() && !fieldNames[ordinal].empty()) {
    name += " (" + fieldNames[ordinal] + ")";
  }
  return name;
}

std::string MappingLine(const MappingEntry& entry, const std::vector<std::string>& fieldNames,
                        size_t column, const std::string& title) {
  return BoxName(entry, fieldNames) + " <- column " + std::to_string(column + 1) + " " +
         Quoted(title);
}

}  // namespace

std::string TitlesList(const std::vector<std::string>& titles) {
  std::string list;
  for (const std::string& title : titles) {
    list += (list.empty() ? "" : ", ") + Quoted(title);
  }
  return list.empty() ? "none" : list;
}

HeaderColumns MapHeaderColumns(const ImportProfile& profile, const std::vector<std::string>& items,
                               bool automatic, const std::vector<std::string>& titles,
                               const std::vector<std::string>& fieldNames) {
  HeaderColumns result;
  result.boxTexts.assign(profile.mapping.size(), std::string());
  if (automatic) {
    std::vector<std::string> reduced;
    for (const std::string& title : titles) reduced.push_back(ReducedTitle(title));
    for (size_t b = 0; b < profile.mapping.size(); ++b) {
      const MappingEntry& entry = profile.mapping[b];
      const size_t ordinal = static_cast<size_t>(entry.ordinal);
      const std::string caption = ReducedTitle(entry.caption);
      const std::string field =
          ordinal < fieldNames.size() ? ReducedTitle(fieldNames[ordinal]) : std::string();
      for (size_t c = 0; c < reduced.size(); ++c) {
        if (reduced[c].empty() || (reduced[c] != caption && reduced[c] != field)) continue;
        result.boxTexts[b] = std::to_string(c + 1);
        result.mapping.push_back(MappingLine(entry, fieldNames, c, titles[c]));
        // The leftmost match wins, by caption or field name alike. Columns are not reserved, so
        // two boxes may take the same one.
        break;
      }
    }
    if (result.mapping.empty()) {
      result.problem =
          "--columns auto: no title of the header is the caption or the field name "
          "of a box (titles: " +
          TitlesList(titles) + ")";
    }
    return result;
  }
  // Boxes beyond the last item keep their empty text.
  for (size_t b = 0; b < items.size() && b < profile.mapping.size(); ++b) {
    const std::string& item = items[b];
    // Numbers are tested before titles: the item "2020" means column 2020 even if a title reads
    // "2020". The number is not compared with the header's width here.
    if (item.empty() || IsColumnNumber(item)) {
      result.boxTexts[b] = item;
      continue;
    }
    const std::string wanted = Folded(item);
    bool found = false;
    for (size_t c = 0; c < titles.size() && !found; ++c) {
      if (Folded(titles[c]) != wanted) continue;
      found = true;
      result.boxTexts[b] = std::to_string(c + 1);
      result.mapping.push_back(MappingLine(profile.mapping[b], fieldNames, c, titles[c]));
    }
    if (!found) {
      result.problem =
          "--columns item " + std::to_string(b + 1) + " (" +
          BoxName(profile.mapping[b], fieldNames) + ") " + Quoted(item) +
          " is no column number and no title of the header (titles: " + TitlesList(titles) + ")";
      // Stops at the first unknown title, leaving the box texts filled only up to that item.
      return result;
    }
  }
  return result;
}

}  // namespace quorvane
