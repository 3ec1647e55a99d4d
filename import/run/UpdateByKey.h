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
// The plan (Plan) reads the whole file first and says per line what the update would do; the
// import (Apply) runs it only when nothing is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FieldDef.h"
#include "engine/Value.h"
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
  // Raises Exception when the table has no field of that name, or no box of the page feeds it.
  // Requires: table open.
  UpdateByKey(const ImportProfile& profile, const MappingBoxes& boxes, TAdsTable& table,
              const ImportChoices& choices);
  ~UpdateByKey();
  UpdateByKey(const UpdateByKey&) = delete;
  UpdateByKey& operator=(const UpdateByKey&) = delete;

  // Reads every line of the context's source file and calls planned for each, in file order;
  // writes nothing. A line that a field's rule refuses raises as the import would, at that line.
  UpdatePlanCounts Plan(ImportContext& context,
                        const std::function<void(const PlannedLine&)>& planned);
  // The import: updates and appends as planned, counting into context.state (postedRecords for
  // new records, updatedRecords, unchangedRecords). Requires: Plan found nothing refused.
  void Apply(ImportContext& context);

 private:
  // Reads every line of the source file in turn, fills it (FillLine) and visits it with its
  // fields, the records its key matches (looked up only when lookUp) and whether its key is
  // empty.
  void EachLine(
      ImportContext& context, bool lookUp,
      const std::function<void(const FieldList&, const std::vector<int64_t>&, bool)>& visit);
  // Fills the line into record_ and, when lookUp, gives the records its key matches; *empty when
  // it has no key.
  void FillLine(ImportContext& context, const FieldList& fields, bool lookUp,
                std::vector<int64_t>* records, bool* empty);
  // The record's values as the line leaves them; the changes' text when asked.
  std::vector<engine::Value> Updated(const std::vector<engine::Value>& stored,
                                     std::string* changes) const;

  const ImportProfile& profile_;
  TAdsTable& table_;
  const ImportChoices& choices_;
  MappingColumns columns_;
  std::vector<engine::FieldDef> fields_;
  size_t key_ = 0;                     // the key field's ordinal
  std::vector<int> fed_;               // the ordinals the boxes feed, each once, in record order
  std::vector<engine::Value> values_;  // the line's values, one per field
  std::unique_ptr<StandaloneRecord> record_;  // what each line is filled into
};

// Raises the refusal of a plan with refused lines: "the update was refused, nothing was written:
// ..." with the first refusals.
[[noreturn]] void RaiseUpdateRefused(const std::vector<PlannedLine>& refusals, int64_t count);

}  // namespace quorvane
