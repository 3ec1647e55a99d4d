/*
 * Turns the results of an import check into report text and an exit status. The functions keep no
 * state and print nothing themselves; each line they return already ends in its line feed.
 */
#include "tools/CheckReport.h"

#include "import/reading/VisibleText.h"
#include "import/run/EntryPlace.h"
#include "import/run/ErrorText.h"

namespace quorvane {

std::string RefusalLine(const ImportProfile& profile, const RefusedLine& refusal) {
  return "line " + std::to_string(refusal.lineNumber) + ", " + EntryPlace(profile, refusal.place) +
         FieldPlace(refusal.fieldName, refusal.ordinal) + ": " +
         VisibleText(ErrorText(refusal.message)) + "\n";
}

std::string WarningLine(const CheckWarning& warning) { return "warning: " + warning.text + "\n"; }

std::string CheckSummaryLine(const ImportCheckResult& result) {
  return Counted(result.lines, "line", "lines") + ", " + std::to_string(result.refused) +
         " would be refused, " + Counted(result.warnings, "warning", "warnings") + "\n";
}

int CheckExitStatus(const ImportCheckResult& result) {
  // Refusals outrank warnings: 1 refused line with 5 warnings gives 1, not 3.
  if (result.refused > 0) return 1;
  return result.warnings > 0 ? kCheckFoundWarningsOnly : 0;
}

}  // namespace quorvane
