// What `quorvane-import --check` writes on standard output, line by line, and the exit status it
// ends with. Every line ends in a line feed, and every piece of data in it is escaped as
// VisibleText.h does, so that no byte of a source file or a table can steer the terminal.
//
//   line 4, column 2 (NAME): 'x' is not a valid integer value     a line the import would refuse
//   warning: line 7 holds 3 columns, ...                          a warning (also of --preview)
//   12 lines, 1 would be refused, 1 warning                       the summary, last
#pragma once

#include <string>

#include "import/preflight/CheckWarning.h"
#include "import/preflight/ImportCheck.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

// The exit status of a check that found nothing the import would refuse, but warnings.
inline constexpr int kCheckFoundWarningsOnly = 3;

// One refused line: "line K, column C (FIELD): MESSAGE", the message with the error display's
// period rule. Where the failing entry has no column, "--columns item I" (its box text is no
// column number) or "constant "TEXT"" stands for the column, and "no field at ordinal O" for the
// field when the table has none there.
std::string RefusalLine(const ImportProfile& profile, const RefusedLine& refusal);

// "warning: TEXT" (the warning's text is escaped already).
std::string WarningLine(const CheckWarning& warning);

// "N lines, R would be refused, W warnings", each count with its noun in the singular for one.
std::string CheckSummaryLine(const ImportCheckResult& result);

// 0 when nothing would be refused and nothing is warned of, 1 when a line would be refused,
// kCheckFoundWarningsOnly otherwise.
int CheckExitStatus(const ImportCheckResult& result);

}  // namespace quorvane
