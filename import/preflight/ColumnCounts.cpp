/*
 * Tallies lines by their column count and turns the tally into warnings once the lines have been
 * read. Add files a line under the entry for its count, and Differing compares the entries with
 * the one that MostCommonCount picks. A count has a single entry, appended when its first line
 * comes, so the warnings follow the order in which the counts first appeared.
 */
#include "import/preflight/ColumnCounts.h"

#include <string>

#include "import/preflight/LineFamily.h"

namespace quorvane {

void ColumnCounts::Add(int64_t lineNumber, size_t columns) {
  // Counted before the limit applies, so the total in "998 of 1001" takes in lines whose count
  // gets no entry.
  ++lines_;
  // Most files have one count, so the previous line's entry is tried first.
  if (last_ < counts_.size() && counts_[last_].columns == columns) {
  } else {
    last_ = counts_.size();
    for (size_t i = 0; i < counts_.size(); ++i) {
      if (counts_[i].columns == columns) last_ = i;
    }
    if (last_ == counts_.size()) {
      // A full table still serves the counts it has; a new count is turned away and its line
      // number is not kept.
      if (counts_.size() == kMaxCounts) {
        ++untracked_;
        last_ = 0;
        return;
      }
      counts_.push_back(Count{columns, 0, {}});
    }
  }
  Count& count = counts_[last_];
  ++count.lines;
  if (count.named.size() < static_cast<size_t>(kNamedLines)) count.named.push_back(lineNumber);
}

// The result points into counts_, so a later Add that appends an entry may leave it dangling.
const ColumnCounts::Count* ColumnCounts::MostCommonCount() const {
  const Count* most = nullptr;
  for (const Count& count : counts_) {
    // 3 lines of 5 columns and 3 of 6 give 6, but 4 of 5 and 3 of 6 give 5.
    if (most == nullptr || count.lines > most->lines ||
        (count.lines == most->lines && count.columns > most->columns)) {
      most = &count;
    }
  }
  return most;
}

size_t ColumnCounts::MostCommon() const {
  const Count* most = MostCommonCount();
  return most == nullptr ? 0 : most->columns;
}

std::vector<CheckWarning> ColumnCounts::Differing() const {
  std::vector<CheckWarning> warnings;
  const Count* most = MostCommonCount();
  if (most == nullptr) return warnings;
  const std::string mostText = "; most lines (" + std::to_string(most->lines) + " of " +
                               std::to_string(lines_) + ") have " +
                               Counted(static_cast<int64_t>(most->columns), "column", "columns");
  for (const Count& count : counts_) {
    if (&count == most) continue;
    std::string text = count.lines == 1 ? "line " : "lines ";
    const int64_t rest = count.lines - static_cast<int64_t>(count.named.size());
    for (size_t i = 0; i < count.named.size(); ++i) {
      // "3, 9 and 14"; with lines left unnamed "3, 9, 14 and 20 more".
      if (i > 0) text += i + 1 == count.named.size() && rest == 0 ? " and " : ", ";
      text += std::to_string(count.named[i]);
    }
    if (rest > 0) text += " and " + std::to_string(rest) + " more";
    text += (count.lines == 1 ? " has " : " have ") +
            Counted(static_cast<int64_t>(count.columns), "column", "columns") + mostText;
    warnings.push_back(CheckWarning{count.named.front(), text});
  }
  if (untracked_ > 0) {
    warnings.push_back(CheckWarning{0, Counted(untracked_, "more line has", "more lines have") +
                                           " yet other column counts" + mostText});
  }
  return warnings;
}

}  // namespace quorvane
