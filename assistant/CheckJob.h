// The check of a whole file as the assistant runs it beside its window: the pre-flight of
// `quorvane-import --check` (ImportCheck.h; for an update by key its plan, UpdateCheck.h, and
// for an append the warning of a file imported before) on the assistant's mapping, its findings
// gathered for
// the grid and the list, its progress readable from the window's thread, and a stop that ends it
// at the next progress point. Plain code, run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "assistant/CheckFindings.h"
#include "assistant/ColumnMapping.h"
#include "import/reading/SourceReading.h"
#include "import/run/ImportChoices.h"

namespace quorvane {

struct CheckRequest {
  ColumnMapping mapping;  // names the page
  SourceReading reading;
  bool append = true;
  std::string file;
  std::string database;   // "" for the table files of the working directory
  ImportChoices choices;  // with updateBy, the check is the update's plan (UpdateCheck.h)
};

struct CheckOutcome {
  CheckFindings findings;
  bool stopped = false;  // stopped by the user before its end
  std::string failure;   // the check could not be made (as the tools say it); "" when it was
};

// Runs the check; linesRead follows it (lines read so far), stop ends it early.
CheckOutcome RunCheck(const CheckRequest& request, std::atomic<int64_t>& linesRead,
                      const std::atomic<bool>& stop);

}  // namespace quorvane
