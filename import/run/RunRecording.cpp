/*
 * Ties one import run to the table's history and, in update mode, to its update plan.
 * CheckSameFile takes size_ and Prepare builds update_; Begin reads both for the entry's size,
 * mode and options, so it has to come after them. history_ stays empty until Begin, which is why
 * Stopped and Completed do nothing for a run that ended earlier.
 */
#include "import/run/RunRecording.h"

#include <sys/stat.h>

#include <exception>
#include <vector>

#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/Table.h"
#include "engine/TableFileSet.h"
#include "platform/Exceptions.h"

namespace quorvane {

RunRecording::RunRecording(const ImportProfile& profile, bool appendChosen, ImportContext& context)
    : profile_(profile), append_(appendChosen), context_(context) {}

RunRecording::~RunRecording() = default;

void RunRecording::CheckSameFile(const ContentHash& hash) {
  struct stat info {};
  // A source that cannot be examined counts as size 0 here instead of raising.
  size_ = ::stat(context_.selectedSourceFile.c_str(), &info) == 0 ? info.st_size : 0;
  // A replace starts a fresh table, where no record can stand twice: only appends and updates
  // are warned of.
  if (!append_) return;
  const std::string tableName = TableFileSet::For(profile_.tableBaseName).table;

  std::vector<engine::ImportEntry> entries;
  engine::Table& engine = context_.table.Engine();
  if (engine.KeepsHistory()) context_.table.RaiseIfFailed(engine.History(&entries));
  const auto same = SameFileImport(entries, size_, hash.Hex());
  if (!same) return;
  const std::string text = SameFileText(*same, context_.connection.Source().TableLabel(tableName));
  if (context_.choices != nullptr && context_.choices->once) {
    throw Exception(text + "; with --once it is not imported again, nothing was written");
  }
  context_.state.sameFileNote = text;
}

void RunRecording::Prepare(const SourceReading& reading) {
  if (context_.choices == nullptr || context_.choices->updateBy.empty()) return;
  update_ = std::make_unique<UpdateByKey>(profile_, context_.boxes, context_.table,
                                          *context_.choices, reading);
  std::vector<PlannedLine> refusals;
  const UpdatePlanCounts counts = update_->Plan(
      context_,
      [&](const PlannedLine& line) {
        // Keeps the first refusals while counts.refused counts them all: with 8 refused lines, 5
        // are named and the message ends in "and 3 more lines".
        if (line.kind == PlannedLine::Kind::kRefused && refusals.size() < kNamedRefusals) {
          refusals.push_back(line);
        }
      },
      false);
  if (counts.refused > 0) RaiseUpdateRefused(refusals, counts.refused);
}

void RunRecording::Begin(const ContentHash& hash) {
  engine::ImportStart start;
  start.source = context_.selectedSourceFile;
  start.size = size_;
  start.hash = hash.Hex();
  start.page = PageOf(profile_);
  start.mode = updating() ? "update" : append_ ? "append" : "replace";
  std::string options = context_.choices != nullptr ? context_.choices->optionsText : std::string();
  // Puts the update's own settings before the run's options: key CODE, blanks kept and options "x"
  // give "by CODE, blank cells keep; x".
  if (updating()) {
    options = "by " + context_.choices->updateBy + ", blank cells " +
              (context_.choices->clearBlanks ? "clear" : "keep") +
              (options.empty() ? "" : "; " + options);
  }
  start.options = options;
  history_.emplace(context_.table, std::move(start));
  history_->Begin();
}

// Requires updating(): update_ is null unless Prepare built it.
void RunRecording::Apply() { update_->Apply(context_); }

void RunRecording::Stopped() {
  if (!history_) return;
  std::string message;
  try {
    // Rethrows the exception being handled to get at its message; with none being handled this
    // would end the program.
    throw;
  } catch (const std::exception& error) {
    message = MessageOf(error);
  }
  history_->Refused(context_.state, message);
}

void RunRecording::Completed() {
  if (history_) history_->Completed(context_.state.lineNumber);
}

}  // namespace quorvane
