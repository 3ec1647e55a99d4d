#include "assistant/ReadingGuess.h"

#include <algorithm>
#include <string_view>

#include "import/HeaderRow.h"
#include "import/SplitLine.h"

namespace quorvane {

namespace {

// How many non-empty lines hold the byte as often as the first non-empty line does (0 when that
// line holds none).
size_t EvenLines(const std::vector<std::string>& lines, char byte) {
  long first = -1;
  size_t even = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const long count = std::count(line.begin(), line.end(), byte);
    if (first < 0) first = count;
    if (first == 0) return 0;
    if (count == first) ++even;
  }
  return even;
}

}  // namespace

bool IsHeaderRow(const std::string& line, char delimiter, const ImportProfile& profile,
                 const std::vector<std::string>& fieldNames) {
  std::vector<std::string_view> titles;
  for (const MappingEntry& entry : profile.mapping) titles.push_back(entry.caption);
  for (const std::string& name : fieldNames) titles.push_back(name);
  return !HeaderRow(titles).Matches(SplitLine(line, delimiter)).empty();
}

ReadingGuess GuessReading(const std::vector<std::string>& lines, const ImportProfile& profile,
                          const std::vector<std::string>& fieldNames) {
  ReadingGuess guess;
  guess.delimiter = EvenLines(lines, '\t') > EvenLines(lines, ',') ? '\t' : ',';
  guess.headerRow =
      !lines.empty() && IsHeaderRow(lines.front(), guess.delimiter, profile, fieldNames);
  return guess;
}

}  // namespace quorvane
