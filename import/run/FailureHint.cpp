/*
 * Picks a hint by the type of the error: the file name for an I/O error, column counts for a
 * missing column, and nothing for the rest.
 */
#include "import/run/FailureHint.h"

#include <algorithm>

#include "import/preflight/CheckWarning.h"
#include "import/reading/Delimiter.h"
#include "import/reading/VisibleText.h"
#include "platform/Exceptions.h"

namespace quorvane {

std::optional<std::string> FailureHint(const std::exception& error, std::string_view line,
                                       bool tabChosen, const std::string& sourceFile) {
  if (dynamic_cast<const EInOutError*>(&error) != nullptr) {
    return "source file: " + VisibleText(sourceFile);
  }
  if (dynamic_cast<const EStringListError*>(&error) == nullptr) return std::nullopt;
  const char chosen = DelimiterOf(!tabChosen);
  const char other = DelimiterOf(tabChosen);
  // A line has one column more than delimiters. With commas chosen, a line of three values parted
  // by two tabs counts 1 column against 3, so the text goes on with "; split at tabs (--tab) it
  // has 3".
  const int64_t columns = std::count(line.begin(), line.end(), chosen) + 1;
  const int64_t otherColumns = std::count(line.begin(), line.end(), other) + 1;
  std::string text = "the line has " + Counted(columns, "column", "columns") + " split at " +
                     (tabChosen ? "tabs" : "commas");
  if (otherColumns > columns) {
    text += std::string("; split at ") + (tabChosen ? "commas (without --tab)" : "tabs (--tab)") +
            " it has " + std::to_string(otherColumns);
  }
  return text;
}

}  // namespace quorvane
