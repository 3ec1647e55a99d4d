#include "import/run/UpdateByKey.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "db/StandaloneRecord.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/SchemaRules.h"
#include "engine/Table.h"
#include "import/reading/SplitLine.h"
#include "import/run/ImportHistory.h"
#include "platform/Exceptions.h"
#include "tablefiles/KeySorter.h"

namespace quorvane {

namespace {

// The memory the sort of a file's keys may take before it goes on in runs on disk.
constexpr size_t kKeySortMemory = size_t{1} << 20;

std::string ValueText(const engine::Value& value) {
  if (engine::IsNull(value)) return "(empty)";
  if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    char text[32];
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
    text.pop_back();
  }
  throw Exception(text);
}

UpdateByKey::~UpdateByKey() = default;

UpdateByKey::UpdateByKey(const ImportProfile& profile, const MappingBoxes& boxes, TAdsTable& table,
                         const ImportChoices& choices)
    : profile_(profile), table_(table), choices_(choices), columns_(profile, boxes) {
  fields_ = table.Engine().schema().fields;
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
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= fields_.size()) continue;
    if (std::find(fed_.begin(), fed_.end(), ordinal) == fed_.end()) fed_.push_back(ordinal);
  }
  std::sort(fed_.begin(), fed_.end());
  if (std::find(fed_.begin(), fed_.end(), static_cast<int>(key_)) == fed_.end()) {
    throw Exception("cannot update by " + fields_[key_].name + ": no box of the page feeds it");
  }
}

void UpdateByKey::FillLine(ImportContext& context, const FieldList& fields, bool lookUp,
                           std::vector<int64_t>* records, bool* empty) {
  if (record_ == nullptr) record_ = std::make_unique<StandaloneRecord>(fields_, table_.Name());
  StandaloneRecord& record = *record_;
  record.Clear();
  FillPlace place;
  try {
    FillRecord(profile_, columns_, fields, context.settings, record, place);
  } catch (...) {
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
  records->clear();
  if (!*empty && lookUp) table_.RaiseIfFailed(table_.Engine().FindRecords(key_, key, records));
}

std::vector<engine::Value> UpdateByKey::Updated(const std::vector<engine::Value>& stored,
                                                std::string* changes) const {
  std::vector<engine::Value> updated = stored;
  for (int ordinal : fed_) {
    const size_t i = static_cast<size_t>(ordinal);
    if (engine::IsNull(values_[i]) && !choices_.clearBlanks) continue;
    if (updated[i] == values_[i]) continue;
    if (changes != nullptr) {
      *changes += (changes->empty() ? "" : ", ") + fields_[i].name + " " + ValueText(stored[i]) +
                  " -> " + ValueText(values_[i]);
    }
    updated[i] = values_[i];
  }
  return updated;
}

UpdatePlanCounts UpdateByKey::Plan(ImportContext& context,
                                   const std::function<void(const PlannedLine&)>& planned) {
  ImportState& state = context.state;
  SourceReader& reader = state.Reader;
  UpdatePlanCounts counts;
  if (reader.IsOpen()) reader.Close();
  // The lines whose key stands on an earlier line too, each with the first such line: every key
  // is sorted with its line number (tablefiles::KeySorter, in bounded memory and runs on disk), so
  // that memory does not grow with the file; equal keys then come together, earliest line first.
  std::unordered_map<int64_t, int64_t> earlierLine;
  {
    tablefiles::KeySorter sorter(context.connection.ConnectPath(), kKeySortMemory);
    state.lineNumber = 0;
    EachLine(context, false, [&](const FieldList&, const std::vector<int64_t>&, bool empty) {
      if (!empty) table_.RaiseIfFailed(sorter.Add(values_[key_], state.lineNumber));
    });
    tablefiles::SortedKey first;
    std::string firstBytes;  // first.bytes is valid only during its call
    bool any = false;
    table_.RaiseIfFailed(sorter.Drain([&](const tablefiles::SortedKey& key) {
      const bool same = any && key.kind == first.kind && key.integer == first.integer &&
                        key.real == first.real && key.bytes == firstBytes;
      if (same) {
        earlierLine.emplace(key.record, first.record);
      } else {
        first = key;
        firstBytes.assign(key.bytes);
        any = true;
      }
      return engine::Status::Ok();
    }));
  }
  std::vector<engine::Value> stored;
  state.lineNumber = 0;
  EachLine(context, true, [&](const FieldList&, const std::vector<int64_t>& records, bool empty) {
    ++counts.lines;
    PlannedLine line;
    line.lineNumber = state.lineNumber;
    const std::string& keyName = fields_[key_].name;
    if (empty) {
      line.kind = PlannedLine::Kind::kRefused;
      line.text = "its key " + keyName + " is empty";
    } else {
      const auto earlier = earlierLine.find(state.lineNumber);
      if (earlier != earlierLine.end()) {
        line.kind = PlannedLine::Kind::kRefused;
        line.text = keyName + " " + ValueText(values_[key_]) + " stands on lines " +
                    std::to_string(earlier->second) + " and " + std::to_string(state.lineNumber);
      } else if (records.size() > 1) {
        line.kind = PlannedLine::Kind::kRefused;
        // The first few records are named, and how many more there are.
        constexpr size_t kNamed = 10;
        const size_t named = std::min(records.size(), kNamed);
        line.text = keyName + " " + ValueText(values_[key_]) + " matches records";
        for (size_t i = 0; i < named; ++i) {
          line.text += (i == 0                    ? " "
                        : i + 1 == records.size() ? " and "
                                                  : ", ") +
                       std::to_string(records[i]);
        }
        if (records.size() > named) {
          line.text +=
              " and " + GroupedNumber(static_cast<int64_t>(records.size() - named)) + " more";
        }
      } else if (records.empty()) {
        line.kind = PlannedLine::Kind::kNew;
      } else {
        line.record = records[0];
        table_.RaiseIfFailed(table_.Engine().ReadRecord(records[0], &stored));
        Updated(stored, &line.text);
        line.kind = line.text.empty() ? PlannedLine::Kind::kUnchanged : PlannedLine::Kind::kUpdate;
      }
    }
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
  state.lineNumber = 0;
  state.columnNumber = 0;
  return counts;
}

void UpdateByKey::Apply(ImportContext& context) {
  ImportState& state = context.state;
  context.table.GotoTop();
  ConstantValues constants(profile_);
  std::vector<engine::Value> stored;
  engine::Table& engine = table_.Engine();
  EachLine(context, true, [&](const FieldList& fields, const std::vector<int64_t>& records, bool) {
    if (records.empty()) {
      // A new record, exactly as append mode makes it.
      context.table.Append();
      FillRecord(profile_, columns_, fields, context, &constants);
      state.columnNumber = 0;
      context.table.Post();
      ++state.postedRecords;
    } else {
      table_.RaiseIfFailed(engine.ReadRecord(records[0], &stored));
      std::vector<engine::Value> updated = Updated(stored, nullptr);
      if (updated == stored) {
        ++state.unchangedRecords;
      } else {
        table_.RaiseIfFailed(engine.UpdateRecord(records[0], updated));
        ++state.updatedRecords;
      }
    }
    context.progress.StepIt();
  });
  context.progress.SetPosition(0);
}

void UpdateByKey::EachLine(
    ImportContext& context, bool lookUp,
    const std::function<void(const FieldList&, const std::vector<int64_t>&, bool)>& visit) {
  ImportState& state = context.state;
  SourceReader& reader = state.Reader;
  reader.Open(context.selectedSourceFile);
  FieldList fields;
  std::vector<int64_t> records;
  while (!reader.AtEnd()) {
    ++state.lineNumber;
    state.columnNumber = 0;
    reader.ReadLine(state.CurrentLine);
    fields.clear();
    SplitLine(state.CurrentLine, static_cast<char>(state.Delimiter), fields);
    bool empty = false;
    FillLine(context, fields, lookUp, &records, &empty);
    visit(fields, records, empty);
  }
  reader.Close();
}

}  // namespace quorvane
