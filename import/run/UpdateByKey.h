// Update by key, the import's third mode beside append and replace: each line's key (the value
// the line gives the key field, converted by the field's own rule) finds the record it updates.
//  - A key that matches one record: the fields the boxes feed take the line's values (a blank
//    cell keeps the stored value, or with clearBlanks sets the field empty); every other field
//    (the page's constants, fields no box feeds) keeps its value, and the record its number.
//  - A key that matches none: a new record, filled exactly as append mode fills it (constants
//    included).
//  - Refused before anything is written: a key that stands on more than one line of the file
//    (both lines named), a key that matches more than one record (their numbers named), an
//    empty key; and, as append mode would refuse it, a line whose text a field refuses.
// The file is read as the append reads it (the window's rules, or a spreadsheet's reading with a
// header row and an encoding). The plan (Plan) reads the whole file first and says per line what
// the update would do; the import (Apply) runs it only when nothing is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/KeyMatches.h"
#include "engine/Value.h"
#include "import/reading/SourceReading.h"
#include "import/run/FillRecord.h"
#include "import/run/ImportChoices.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

class StandaloneRecord;
class TAdsTable;

struct PlannedLine {
  enum class Kind { kNew, kUpdate, kUnchanged, kRefused };
  Kind kind = Kind::kNew;
  int64_t lineNumber = 0;
  int64_t record = 0;  // kUpdate, kUnchanged: the record the key found
  std::string text;    // kUpdate: "PRICE 4.99 -> 5.49, QUANTITY 12 -> 20"; kRefused: why
};

struct UpdatePlanCounts {
  int64_t lines = 0;
  int64_t added = 0;
  int64_t updated = 0;
  int64_t unchanged = 0;
  int64_t refused = 0;
};

// "line 12: update record 340 (PRICE 4.99 -> 5.49)", "line 13: new record", "line 14: unchanged",
// "line 15: refused: ..."
std::string PlannedLineText(const PlannedLine& line);
// "N lines: A new, U updated, C unchanged, R would be refused"
std::string UpdatePlanSummary(const UpdatePlanCounts& counts);

class UpdateByKey {
 public:
  // The file is read as `reading` says (SourceReading.h: the window's rules or the spreadsheet's,
  // a header row, an encoding), as the append reads it; a line is numbered by the line of the
  // file it starts on. Raises Exception when the table has no field of that name, or no box of
  // the page feeds it. Requires: table open.
  UpdateByKey(const ImportProfile& profile, const MappingBoxes& boxes, TAdsTable& table,
              const ImportChoices& choices, const SourceReading& reading);
  ~UpdateByKey();
  UpdateByKey(const UpdateByKey&) = delete;
  UpdateByKey& operator=(const UpdateByKey&) = delete;

  // Reads every line of the context's source file and calls planned for each, in file order;
  // writes nothing. A line that a field's rule refuses raises as the import would, at that line.
  // Without describe, the records are not read: a line whose key matches one record is planned
  // as kUpdate without its changes' text (what the import's own plan needs: its refusals); the
  // lines are then read a second time only when one is refused.
  UpdatePlanCounts Plan(ImportContext& context,
                        const std::function<void(const PlannedLine&)>& planned,
                        bool describe = true);
  // The import: updates and appends as planned, counting into context.state (postedRecords for
  // new records, updatedRecords, unchangedRecords as the engine found them: Table::SetFields).
  // Requires: Plan found nothing refused.
  void Apply(ImportContext& context);

 private:
  // Reads every line of the source file in turn, fills it (FillLine) and visits it with its
  // fields, what its key matched (when matched: from the matcher's matches, in line order;
  // nullptr for a line whose key matched nothing) and whether its key is empty.
  void EachLine(ImportContext& context, bool matched,
                const std::function<void(const FieldList&, const engine::LineMatch*, bool)>& visit);
  // Fills the line into record_ and values_; *empty when it has no key.
  void FillLine(ImportContext& context, const FieldList& fields, bool* empty);
  // The matcher's match of the line, or nullptr. Requires: lines asked for in increasing order
  // since the matcher's Rewind.
  const engine::LineMatch* MatchOf(int64_t line);
  // Starts the matches over at the first line.
  void RewindMatches();
  // The plan of one line from what its key matched; reads the record when describe.
  PlannedLine PlanLine(int64_t lineNumber, const engine::LineMatch* match, bool empty,
                       bool describe);
  // The fields the line sets (fed by a box, and not blank unless blanks clear); per field.
  void FieldsSet(std::vector<bool>* set) const;
  // What the line changes in the stored values: "PRICE 4.99 -> 5.49, QUANTITY 12 -> 20" ("":
  // nothing).
  std::string Changes(const std::vector<engine::Value>& stored) const;

  const ImportProfile& profile_;
  TAdsTable& table_;
  const ImportChoices& choices_;
  const SourceReading reading_;
  MappingColumns columns_;
  std::vector<engine::FieldDef> fields_;
  size_t key_ = 0;                     // the key field's ordinal
  std::vector<int> fed_;               // the ordinals the boxes feed, each once, in record order
  std::vector<engine::Value> values_;  // the line's values, one per field
  std::vector<engine::Value> stored_;  // the values of the record read last
  std::unique_ptr<StandaloneRecord> record_;     // what each line is filled into
  std::unique_ptr<engine::KeyMatches> matches_;  // the file's keys matched, once Plan ran
  engine::LineMatch match_;                      // the match read last from matches_
  bool matchRead_ = false;                       // match_ holds one
  bool matchesDone_ = false;                     // no more after match_
};

// Raises the refusal of a plan with refused lines: "the update was refused, nothing was written:
// ..." with the first refusals.
[[noreturn]] void RaiseUpdateRefused(const std::vector<PlannedLine>& refusals, int64_t count);

}  // namespace quorvane
