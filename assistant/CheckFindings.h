// What a check of a whole file found, as the assistant keeps it for its grid, its list and its
// summary: each refused line and each warning with the line it is about, in file order, in the
// words of `quorvane-import --check` (CheckReport.h). Of very many findings the first
// kKeptFindings are kept and the rest counted, so that memory stays small for any file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/CheckWarning.h"
#include "import/ImportCheck.h"
#include "import/ImportProfile.h"
#include "import/UpdateByKey.h"

namespace quorvane {

struct Finding {
  int64_t line = 0;  // from 1; 0 for the file as a whole or the run
  int column = 0;    // the column refused, from 1; 0 for none (a warning, a constant)
  bool refused = false;
  bool update = false;  // a line an update by key would change (the plan's "update record N")
  std::string text;     // the check's line, without its line feed
};

class CheckFindings {
 public:
  static constexpr size_t kKeptFindings = 20000;

  void AddRefusal(const ImportProfile& profile, const RefusedLine& refusal);
  void AddWarning(const CheckWarning& warning);
  // A line of an update's plan (UpdateByKey.h): its refusals and its updates are kept.
  void AddPlanned(const PlannedLine& line);

  ImportCheckResult result;
  // The summary of an update's plan ("" for a check of an append or a replace).
  std::string planSummary;
  std::vector<Finding> findings;
  int64_t leftOut = 0;       // findings counted, not kept
  int64_t firstRefused = 0;  // the line where the import would stop; 0 when none

 private:
  void Keep(Finding finding);
};

// "12,004 lines: 12,004 will be stored, 3 warnings"; with refused lines, when they are kept and
// the import goes on, "12,004 lines: 11,998 will be stored, 6 refused, 3 warnings", else
// "12,004 lines: 6 refused, 3 warnings; the import would stop at line 57, the first refused, and
// store the lines before it".
std::string CheckSummaryText(const CheckFindings& findings, bool refusedKept);

// 12004 -> "12,004".
std::string Grouped(int64_t number);

}  // namespace quorvane
