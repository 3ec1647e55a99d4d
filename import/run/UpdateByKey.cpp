/*
 * Finds the stored record for each source line by one key field, plans what would happen and then
 * carries it out. Plan and Apply both go through EachLine, which converts a line into values_ and
 * hands it to a visitor together with its match; the visitor must use values_ at once, as the next
 * line overwrites it. Plan first gives the keys to the matcher, then walks the matches beside the
 * lines, both in line order. Apply walks the same matches again, so it needs a Plan of the same
 * file that refused nothing.
 */
#include "import/run/UpdateByKey.h"

#include <algorithm>
#include <charconv>

#include "db/StandaloneRecord.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/SchemaRules.h"
#include "engine/Table.h"
#include "import/reading/SourceLines.h"
#include "import/run/ImportHistory.h"
#include "platform/Exceptions.h"

namespace quorvane {

namespace {

std::string ValueText(const engine::Value& value) {
  if (engine::IsNull(value)) return "(empty)";
  if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 5.49 stays "5.49"; 32 characters are enough for that form.
    const auto result = std::to_chars(text, text + sizeof text, *real);
    return std::string(text, result.ptr);
  }
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return "(" + std::to_string(std::get<engine::Bytes>(value).data.size()) + " bytes)";
}

}  // namespace

std::string PlannedLineText(const PlannedLine& line) {
  std::string text = "line " + std::to_string(line.lineNumber) + ": ";
  switch (line.kind) {
    case PlannedLine::Kind::kNew:
      return text + "new record\n";
    case PlannedLine::Kind::kUpdate:
      return text + "update record " + std::to_string(line.record) + " (" + line.text + ")\n";
    case PlannedLine::Kind::kUnchanged:
      return text + "unchanged\n";
    case PlannedLine::Kind::kRefused:
      return text + "refused: " + line.text + "\n";
  }
  return text + "\n";
}

std::string UpdatePlanSummary(const UpdatePlanCounts& counts) {
  return GroupedNumber(counts.lines) + " lines: " + GroupedNumber(counts.added) + " new, " +
         GroupedNumber(counts.updated) + " updated, " + GroupedNumber(counts.unchanged) +
         " unchanged, " + GroupedNumber(counts.refused) + " would be refused\n";
}

void RaiseUpdateRefused(const std::vector<PlannedLine>& refusals, int64_t count) {
  std::string text = "the update was refused, nothing was written:";
  for (const PlannedLine& line : refusals) {
    text += " line " + std::to_string(line.lineNumber) + ": " + line.text + ";";
  }
  if (count > static_cast<int64_t>(refusals.size())) {
    text += " and " + GroupedNumber(count - static_cast<int64_t>(refusals.size())) + " more lines";
  } else {
    // Each named refusal ends in a semicolon; with no remainder to announce, the last one is cut
    // off.
    text.pop_back();
  }
  throw Exception(text);
}

UpdateByKey::~UpdateByKey() = default;

UpdateByKey::UpdateByKey(const ImportProfile& profile, const MappingBoxes& boxes, TAdsTable& table,
                         const ImportChoices& choices, const SourceReading& reading)
    : profile_(profile),
      table_(table),
      choices_(choices),
      reading_(reading),
      columns_(profile, boxes) {
  fields_ = table.Engine().schema().fields;
  // An index one past the last field stands for "not found" until a name matches.
  size_t key = fields_.size();
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (engine::SameName(fields_[i].name, choices.updateBy)) key = i;
  }
  if (key == fields_.size()) {
    throw Exception("cannot update by " + choices.updateBy +
                    ": the table has no field of that name");
  }
  key_ = key;
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    if (columns_.columns()[i].empty) continue;
    const int ordinal = profile.mapping[i].ordinal;
    // Keeps fed_ to ordinals that exist in the table, since FieldsSet later uses them as indexes
    // without a check. Two boxes that feed one field enter it once.
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= fields_.size()) continue;
    if (std::find(fed_.begin(), fed_.end(), ordinal) == fed_.end()) fed_.push_back(ordinal);
  }
  std::sort(fed_.begin(), fed_.end());
  // A key fed by no box would take nothing from the line, so no line could find its record.
  if (std::find(fed_.begin(), fed_.end(), static_cast<int>(key_)) == fed_.end()) {
    throw Exception("cannot update by " + fields_[key_].name + ": no box of the page feeds it");
  }
}

// Converts the line in a record that stands apart from the table, so the fields' rules apply while
// nothing is written. The record is made on the first line and cleared for each one, so no value
// is carried over from the line before.
void UpdateByKey::FillLine(ImportContext& context, const FieldList& fields, bool* empty) {
  if (record_ == nullptr) record_ = std::make_unique<StandaloneRecord>(fields_, table_.Name());
  StandaloneRecord& record = *record_;
  record.Clear();
  FillPlace place;
  try {
    FillRecord(profile_, columns_, fields, context.settings, record, place);
  } catch (...) {
    // The column being filled is known only to the local place; it is copied to the state before
    // the exception goes on, so that the failure can be placed.
    context.state.columnNumber = place.columnNumber;
    throw;
  }
  values_.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) {
    values_[i] = record.Fields(static_cast<int>(i)).Value();
  }
  const engine::Value& key = values_[key_];
  *empty = engine::IsNull(key) ||
           (std::holds_alternative<std::string>(key) && std::get<std::string>(key).empty());
}

const engine::LineMatch* UpdateByKey::MatchOf(int64_t line) {
  while (!matchesDone_ && (!matchRead_ || match_.line < line)) {
    bool more = false;
    table_.RaiseIfFailed(matches_->Next(&match_, &more));
    matchRead_ = more;
    matchesDone_ = !more;
  }
  return matchRead_ && match_.line == line ? &match_ : nullptr;
}

// Both flags have to be cleared with the rewind: a match left from the end of the last pass would
// lie beyond the early lines and keep MatchOf from reading theirs, and matchesDone_ would stop it
// reading at all.
void UpdateByKey::RewindMatches() {
  table_.RaiseIfFailed(matches_->Rewind());
  matchRead_ = false;
  matchesDone_ = false;
}

void UpdateByKey::FieldsSet(std::vector<bool>* set) const {
  set->assign(fields_.size(), false);
  for (int ordinal : fed_) {
    // For a cell that gave null, this is false when blanks keep the stored value and true when
    // they clear it, so that the null itself is written.
    const size_t i = static_cast<size_t>(ordinal);
    (*set)[i] = !engine::IsNull(values_[i]) || choices_.clearBlanks;
  }
}

// Leaves out fields whose new value equals the stored one; PlanLine relies on that, taking an
// empty result as an unchanged record.
std::string UpdateByKey::Changes(const std::vector<engine::Value>& stored) const {
  std::vector<bool> set;
  FieldsSet(&set);
  std::string changes;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!set[i] || stored[i] == values_[i]) continue;
    changes += (changes.empty() ? "" : ", ") + fields_[i].name + " " + ValueText(stored[i]) +
               " -> " + ValueText(values_[i]);
  }
  return changes;
}

PlannedLine UpdateByKey::PlanLine(int64_t lineNumber, const engine::LineMatch* match, bool empty,
                                  bool describe) {
  PlannedLine line;
  line.lineNumber = lineNumber;
  const std::string& keyName = fields_[key_].name;
  static const std::vector<int64_t> kNone;
  const std::vector<int64_t>& records = match != nullptr ? match->records : kNone;
  // The order of these cases matters. An empty key is never given to the matcher, so without the
  // first test its line would pass as a new record. A repeated key is tested before the records,
  // so it is refused even when it matches none.
  if (empty) {
    line.kind = PlannedLine::Kind::kRefused;
    line.text = "its key " + keyName + " is empty";
  } else if (match != nullptr && match->earlierLine != 0) {
    line.kind = PlannedLine::Kind::kRefused;
    line.text = keyName + " " + ValueText(values_[key_]) + " stands on lines " +
                std::to_string(match->earlierLine) + " and " + std::to_string(lineNumber);
  } else if (records.size() > 1) {
    line.kind = PlannedLine::Kind::kRefused;
    // The first few records are named, and how many more there are.
    constexpr size_t kNamed = 10;
    const size_t named = std::min(records.size(), kNamed);
    line.text = keyName + " " + ValueText(values_[key_]) + " matches records";
    // Three records read "4, 8 and 9". With 12, the first ten are joined by commas, as none of
    // them is the last, and "and 2 more" follows.
    for (size_t i = 0; i < named; ++i) {
      line.text += (i == 0                    ? " "
                    : i + 1 == records.size() ? " and "
                                              : ", ") +
                   std::to_string(records[i]);
    }
    if (records.size() > named) {
      line.text += " and " + GroupedNumber(static_cast<int64_t>(records.size() - named)) + " more";
    }
  } else if (records.empty()) {
    line.kind = PlannedLine::Kind::kNew;
  } else {
    line.record = records[0];
    line.kind = PlannedLine::Kind::kUpdate;
    if (describe) {
      table_.RaiseIfFailed(table_.Engine().ReadRecord(records[0], &stored_));
      line.text = Changes(stored_);
      if (line.text.empty()) line.kind = PlannedLine::Kind::kUnchanged;
    }
  }
  return line;
}

UpdatePlanCounts UpdateByKey::Plan(ImportContext& context,
                                   const std::function<void(const PlannedLine&)>& planned,
                                   bool describe) {
  ImportState& state = context.state;
  SourceReader& reader = state.Reader;
  // EachLine may open the source through this same reader, so one still open is closed first.
  if (reader.IsOpen()) reader.Close();
  // Every key is handed to the engine's matcher with its line number, which finds in one go the
  // records each key matches and the lines whose key stands on an earlier line too; memory does
  // not grow with the file.
  table_.RaiseIfFailed(table_.Engine().MatchKeys(key_, &matches_));
  state.lineNumber = 0;
  bool anyEmpty = false;
  int64_t lines = 0;
  EachLine(context, false, [&](const FieldList&, const engine::LineMatch*, bool empty) {
    ++lines;
    // Empty keys are kept from the matcher, so that two lines without a key are refused as empty
    // and not as repeats of each other.
    if (empty) {
      anyEmpty = true;
    } else {
      table_.RaiseIfFailed(matches_->Add(values_[key_], state.lineNumber));
    }
  });
  table_.RaiseIfFailed(matches_->Match());
  matchRead_ = false;
  matchesDone_ = false;
  bool anyRefused = anyEmpty;
  if (!describe && !anyRefused) {
    // The import's own plan: only its refusals matter, and the matches alone tell whether there
    // are any; the lines are read again only to say what they are.
    UpdatePlanCounts counts;
    counts.lines = lines;
    bool more = true;
    engine::LineMatch match;
    while (more) {
      table_.RaiseIfFailed(matches_->Next(&match, &more));
      // The loop runs to the last match even after a refusal is found; the rewind below then
      // starts the matches over for the second pass.
      if (more && (match.earlierLine != 0 || match.records.size() > 1)) anyRefused = true;
      if (more && !anyRefused && match.records.size() == 1) ++counts.updated;
    }
    RewindMatches();
    // With nothing refused, planned is not called at all, and a line that would change nothing
    // still counts as updated, because no record was read.
    if (!anyRefused) {
      // Only lines with one matching record were counted, so the rest are new: 10 lines with 4
      // such matches give 6 added.
      counts.added = lines - counts.updated;
      state.lineNumber = 0;
      state.columnNumber = 0;
      return counts;
    }
  }
  UpdatePlanCounts counts;
  state.lineNumber = 0;
  EachLine(context, true, [&](const FieldList&, const engine::LineMatch* match, bool empty) {
    ++counts.lines;
    const PlannedLine line = PlanLine(state.lineNumber, match, empty, describe);
    switch (line.kind) {
      case PlannedLine::Kind::kNew:
        ++counts.added;
        break;
      case PlannedLine::Kind::kUpdate:
        ++counts.updated;
        break;
      case PlannedLine::Kind::kUnchanged:
        ++counts.unchanged;
        break;
      case PlannedLine::Kind::kRefused:
        ++counts.refused;
        break;
    }
    planned(line);
  });
  RewindMatches();
  // The plan's reading moved these; they go back to 0 so that what follows does not start at the
  // plan's last line.
  state.lineNumber = 0;
  state.columnNumber = 0;
  return counts;
}

void UpdateByKey::Apply(ImportContext& context) {
  ImportState& state = context.state;
  context.table.GotoTop();
  ConstantValues constants(profile_);
  engine::Table& engine = table_.Engine();
  std::vector<bool> set;
  RewindMatches();
  EachLine(context, true, [&](const FieldList& fields, const engine::LineMatch* match, bool) {
    // No match means a new record only because Plan refused empty keys: a line without a key has
    // no match either and would be appended here.
    if (match == nullptr) {
      // A new record, exactly as append mode makes it.
      context.table.Append();
      // EachLine has already filled this line into record_ to get its key; here it is filled
      // again, into the table's new record and with the constants.
      FillRecord(profile_, columns_, fields, context, &constants);
      // The cells are done, so a failure in Post is not put down to the last column filled.
      state.columnNumber = 0;
      context.table.Post();
      ++state.postedRecords;
    } else {
      // The engine reads the record where it changes it, and leaves it when nothing changes.
      FieldsSet(&set);
      // values_ still holds this line's values, and a plan without refusals leaves exactly one
      // record in the match.
      table_.RaiseIfFailed(engine.SetFields(match->records.front(), set, values_));
    }
    context.progress.StepIt();
  });
  // The engine saw which records really changed, so its counts are used here and not the plan's.
  table_.RaiseIfFailed(engine.UpdateCounts(&state.updatedRecords, &state.unchangedRecords));
  context.progress.SetPosition(0);
}

void UpdateByKey::EachLine(
    ImportContext& context, bool matched,
    const std::function<void(const FieldList&, const engine::LineMatch*, bool)>& visit) {
  ImportState& state = context.state;
  // The window's reading goes through the program's one reader; another has a reader of its own.
  SourceLines lines(reading_, &state.Reader);
  lines.Open(context.selectedSourceFile);
  // The columns in use and their field names matter only to an encoding that converts; an ordinal
  // outside the table gets an empty name.
  if (lines.encoder().Converts()) {
    lines.SetConvertedColumns(columns_.UsedColumns(),
                              columns_.ColumnFieldNames(profile_, [&](int ordinal) {
                                return ordinal >= 0 && static_cast<size_t>(ordinal) < fields_.size()
                                           ? fields_[static_cast<size_t>(ordinal)].name
                                           : std::string();
                              }));
  }
  FieldList fields;
  while (!lines.AtEnd()) {
    // Cleared before reading, so that a failure in ReadLine does not carry the column of the line
    // before.
    state.columnNumber = 0;
    fields.clear();
    lines.ReadLine(state.CurrentLine, fields);
    state.lineNumber = lines.reader().FirstSourceLine();
    lines.Convert(fields, &state.columnNumber);
    bool empty = false;
    FillLine(context, fields, &empty);
    // The pass that collects the keys asks for no match, since the matcher has none to give before
    // Match has run.
    visit(fields, matched ? MatchOf(state.lineNumber) : nullptr, empty);
  }
  lines.Close();
}

}  // namespace quorvane
