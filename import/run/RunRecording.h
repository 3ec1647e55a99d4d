// What one import run does with the table's history (ImportHistory.h), in the order ImportRun
// calls it: the warning (or with --once the refusal) of a file imported before, once the
// counting pass has its hash; in update mode the plan, whose refusals stop the run before
// anything is written; the entry begun before the first line is imported and ended when the run
// completes or stops; the update itself.
#pragma once

#include <memory>
#include <optional>

#include "import/reading/SourceReading.h"
#include "import/run/ContentHash.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportHistory.h"
#include "import/run/ImportProfile.h"
#include "import/run/UpdateByKey.h"

namespace quorvane {

class RunRecording {
 public:
  // How many refusals of a plan the refusal names.
  static constexpr size_t kNamedRefusals = 5;

  RunRecording(const ImportProfile& profile, bool appendChosen, ImportContext& context);
  ~RunRecording();
  RunRecording(const RunRecording&) = delete;
  RunRecording& operator=(const RunRecording&) = delete;

  // Append and update mode: reads the open table's history for a completed import of the same
  // file: context.state.sameFileNote says so; with --once raises Exception with that text
  // instead. Also takes the source's size for the history, in every mode.
  void CheckSameFile(const ContentHash& hash);
  // Update mode: plans the update on the open table, reading the file as `reading` says; raises
  // the refusal when a line is refused.
  void Prepare(const SourceReading& reading);
  bool updating() const { return update_ != nullptr; }
  // Writes the run's entry. Requires: the table open.
  void Begin(const ContentHash& hash);
  void Apply();
  // The run stopped with the exception being handled: its entry says at which line and why.
  // Called only from a handler.
  void Stopped();
  void Completed();

 private:
  const ImportProfile& profile_;
  const bool append_;
  ImportContext& context_;
  int64_t size_ = 0;
  std::unique_ptr<UpdateByKey> update_;
  std::optional<RunHistory> history_;
};

}  // namespace quorvane
