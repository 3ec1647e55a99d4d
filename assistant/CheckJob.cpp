/*
 * Runs one check on the calling thread and gathers its findings, a stop or a failure's text in one
 * outcome. An append's warning about the same file comes first, then either the update's plan or
 * the ordinary check. Both report through callbacks that store the progress and look at the stop
 * flag.
 */
#include "assistant/CheckJob.h"

#include <exception>

#include "db/TAdsTable.h"
#include "import/preflight/UpdateCheck.h"
#include "import/reading/VisibleText.h"
#include "platform/RegionalSettings.h"
#include "tools/FailureReport.h"

namespace quorvane {

namespace {

// Raised from the progress point to end a check that the user stopped.
struct CheckStopped {};

}  // namespace

CheckOutcome RunCheck(const CheckRequest& request, std::atomic<int64_t>& linesRead,
                      const std::atomic<bool>& stop) {
  CheckOutcome outcome;
  const ImportProfile& profile = request.mapping.profile();
  const TAdsTable namer;  // the table object's name opens the message of a table error
  try {
    if (request.append) {
      if (const auto same = SameFileWarning(profile, request.file, request.database)) {
        outcome.findings.AddWarning({0, VisibleText(*same)});
        // Counted here because AddWarning only keeps the finding.
        ++outcome.findings.result.warnings;
      }
    }
    if (!request.choices.updateBy.empty()) {
      const UpdatePlanCounts counts = CheckUpdate(
          profile, request.reading, request.file, request.mapping, SystemRegionalSettings(),
          request.choices, request.database, [&](const PlannedLine& line) {
            outcome.findings.AddPlanned(line);
            linesRead.store(line.lineNumber, std::memory_order_relaxed);
            // The exception unwinds out of CheckUpdate; outcome lives outside the try, so the
            // findings gathered so far are still returned.
            if (stop.load(std::memory_order_relaxed)) throw CheckStopped();
          });
      outcome.findings.result.lines = counts.lines;
      outcome.findings.planSummary = UpdatePlanSummary(counts);
      return outcome;
    }
    // The assignment below replaces the whole result, so the count so far is set aside and added
    // back: 1 before and 3 found give 4.
    const int64_t warned = outcome.findings.result.warnings;
    outcome.findings.result = CheckImport(
        profile, request.reading, request.append, request.file, request.mapping,
        SystemRegionalSettings(), namer.Name(),
        [&](const RefusedLine& refusal) { outcome.findings.AddRefusal(profile, refusal); },
        [&](const CheckWarning& warning) { outcome.findings.AddWarning(warning); },
        request.database,
        [&](int64_t lines) {
          linesRead.store(lines, std::memory_order_relaxed);
          if (stop.load(std::memory_order_relaxed)) throw CheckStopped();
        });
    outcome.findings.result.warnings += warned;
    // Brings the progress to the final total, whatever the last callback reported.
    linesRead.store(outcome.findings.result.lines, std::memory_order_relaxed);
  } catch (const CheckStopped&) {
    outcome.stopped = true;
  } catch (const std::exception& error) {
    std::string text = FailureText(error, "", request.reading.delimiter == '\t', request.file);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    outcome.failure = text;
  }
  return outcome;
}

}  // namespace quorvane
