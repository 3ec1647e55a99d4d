/*
 * Turns refusals, warnings and planned lines into findings in the tools' words, and words the
 * summary of the whole check. What is added goes through Keep, which bounds the list. AddPlanned
 * counts refusals in result itself, while AddRefusal and AddWarning leave result to their caller.
 */
#include "assistant/CheckFindings.h"

#include "import/VisibleText.h"
#include "tools/CheckReport.h"

namespace quorvane {

namespace {

std::string WithoutLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

void CheckFindings::Keep(Finding finding) {
  if (findings.size() >= kKeptFindings) {
    ++leftOut;
    return;
  }
  findings.push_back(std::move(finding));
}

void CheckFindings::AddRefusal(const ImportProfile& profile, const RefusedLine& refusal) {
  // 0 means none yet, so only the first refusal sets it; set outside Keep, it holds even when the
  // finding is left out.
  if (firstRefused == 0) firstRefused = refusal.lineNumber;
  Keep({refusal.lineNumber, refusal.place.columnNumber, true, false,
        WithoutLineFeed(RefusalLine(profile, refusal))});
}

void CheckFindings::AddWarning(const CheckWarning& warning) {
  Keep({warning.lineNumber, 0, false, false, WithoutLineFeed(WarningLine(warning))});
}

void CheckFindings::AddPlanned(const PlannedLine& line) {
  if (line.kind == PlannedLine::Kind::kRefused) {
    ++result.refused;
    if (firstRefused == 0) firstRefused = line.lineNumber;
  }
  if (line.kind != PlannedLine::Kind::kRefused && line.kind != PlannedLine::Kind::kUpdate) return;
  Finding finding;
  finding.line = line.lineNumber;
  finding.refused = line.kind == PlannedLine::Kind::kRefused;
  finding.update = line.kind == PlannedLine::Kind::kUpdate;
  // The line feed comes off before VisibleText, which would otherwise meet it as a control byte.
  finding.text = WithoutLineFeed(VisibleText(WithoutLineFeed(PlannedLineText(line))));
  Keep(std::move(finding));
}

std::string Grouped(int64_t number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  // Works from the right so that earlier positions stay valid: 1234567 becomes 1234,567 at 4, then
  // 1,234,567 at 1. Stopping above 0 keeps 123 free of a leading comma.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<size_t>(at), ",");
  }
  return (number < 0 ? "-" : "") + digits;
}

std::string CheckSummaryText(const CheckFindings& findings, bool refusedKept) {
  if (!findings.planSummary.empty()) {
    const std::string warnings =
        findings.result.warnings == 0
            ? ""
            : ", " + Grouped(findings.result.warnings) +
                  (findings.result.warnings == 1 ? " warning" : " warnings");
    return WithoutLineFeed(findings.planSummary) + warnings;
  }
  const ImportCheckResult& result = findings.result;
  std::string text = Counted(result.lines, "line", "lines");
  // Relies on Counted opening with the plain digits: for 12004 the first five characters give way
  // to "12,004".
  text.replace(0, std::to_string(result.lines).size(), Grouped(result.lines));
  const std::string warnings =
      Grouped(result.warnings) + (result.warnings == 1 ? " warning" : " warnings");
  if (result.refused == 0) {
    return text + ": " + Grouped(result.lines) + " will be stored, " + warnings;
  }
  if (refusedKept) {
    return text + ": " + Grouped(result.lines - result.refused) + " will be stored, " +
           Grouped(result.refused) + " refused, " + warnings;
  }
  return text + ": " + Grouped(result.refused) + " refused, " + warnings +
         "; the import would stop at line " + Grouped(findings.firstRefused) +
         ", the first refused, and store the lines before it";
}

}  // namespace quorvane
