// Fuzz target: a whole replace-mode import of a fuzzed source file into a table that has one
// field of every kind, through the same ImportRun as the window and the terminal importer.
// Properties:
//  - the import either completes and stores one record per line of the file, or fails with one
//    of the program's errors at line k of the import pass and stores exactly lines 1 to k-1;
//  - the only table error a fuzzed value may cause is "Numeric out of range.";
//  - the table passes its check afterwards (every record whole, the index in step);
//  - every stored record holds its own line's texts: the memo field the whole field text, the
//    character field the text cut to its size (a text of blanks only stored empty).
//
// Input: byte 0: bit 0 set for the comma (else the tab), bits 1-2 pick the regional settings
// (United States, German, year-first); bytes 1-3: a mask of the fields to import (bit i for
// field ordinal i), the chosen fields taking the line's columns 1, 2, ... in ordinal order;
// bytes 4..: the source file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "db/DatabaseErrors.h"
#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/SchemaParser.h"
#include "import/run/ImportContext.h"
#include "import/run/ImportProfile.h"
#include "import/run/ImportRun.h"
#include "platform/Exceptions.h"
#include "tablefiles/TableFile.h"

namespace {

using quorvane::fuzz::Fail;
using quorvane::fuzz::Require;
namespace engine = quorvane::engine;
namespace tablefiles = quorvane::tablefiles;

using quorvane::fuzz::kEveryKindSchema;
constexpr int kFieldCount = 18;
constexpr int kTextOrdinal = 4;
constexpr int kMemoOrdinal = 5;
constexpr int kTextSize = 10;

// The boxes of the every-kind profile: the first kFieldCount of the pages' boxes (the pages'
// profiles, the customers' page first), box i feeding field ordinal i.
const std::vector<std::string_view>& BoxNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> first;
    for (const quorvane::ImportProfile* page : quorvane::kPageProfiles) {
      for (const quorvane::MappingEntry& box : page->mapping) {
        if (first.size() < static_cast<size_t>(kFieldCount)) first.push_back(box.box);
      }
    }
    Require(first.size() == static_cast<size_t>(kFieldCount),
            "the pages have fewer boxes than the table has fields");
    return first;
  }();
  return names;
}

quorvane::ImportProfile EveryKindProfile() {
  quorvane::ImportProfile profile{"every", {}, {}};
  for (int i = 0; i < kFieldCount; ++i) profile.mapping.push_back({BoxNames()[i], "", i});
  return profile;
}

class Progress : public quorvane::ProgressBar {
 public:
  int Max() const override { return max_; }
  void SetMax(int max) override { max_ = max; }
  void StepIt() override { ++position_; }
  void SetPosition(int position) override { position_ = position; }
  int max_ = 100;
  int position_ = 0;
};

class Boxes : public quorvane::MappingBoxes {
 public:
  std::string BoxText(std::string_view boxName) const override {
    auto it = texts.find(std::string(boxName));
    return it == texts.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> texts;
};

quorvane::RegionalSettings SettingsOf(int pick) {
  if (pick == 1) return quorvane::RegionalSettings::German();
  if (pick == 2) {
    quorvane::RegionalSettings settings;
    settings.decimalSeparator = ',';
    settings.dateSeparator = '-';
    settings.shortDateFormat = "yyyy-MM-dd";
    settings.amText = "fm";
    settings.pmText = "em";
    return settings;
  }
  return quorvane::RegionalSettings::UnitedStates();
}

// The working directory of the run: the scratch directory with the blank templates in it.
const quorvane::fuzz::ScratchDir& Workplace() {
  static const quorvane::fuzz::ScratchDir dir;
  static const bool ready = [] {
    Require(::chdir(dir.path().c_str()) == 0, "cannot enter the scratch directory");
    engine::TableSchema schema;
    const engine::Status parsed = engine::ParseSchema(kEveryKindSchema, &schema);
    Require(parsed.ok(), "the every-kind schema: " + parsed.text());
    const engine::Status created = tablefiles::TableFile::Create("bevery.adt", schema);
    Require(created.ok(), "the every-kind template: " + created.text());
    return true;
  }();
  (void)ready;
  return dir;
}

std::string Stored(const engine::Value& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  Require(engine::IsNull(value), "a text field holds no text");
  return std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Workplace();
  static const quorvane::ImportProfile profile = EveryKindProfile();
  const bool comma = (data[0] & 1) != 0;
  const char delimiter = comma ? ',' : '\t';
  const uint32_t mask = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                        static_cast<uint32_t>(data[3]) << 16;
  const std::string_view file(reinterpret_cast<const char*>(data) + 4, size - 4);
  quorvane::fuzz::WriteBytes("source.txt", file);

  Boxes boxes;
  int column = 0;
  std::vector<int> columnOf(kFieldCount, 0);
  for (int i = 0; i < kFieldCount; ++i) {
    if ((mask >> i & 1) == 0) continue;
    columnOf[i] = ++column;
    boxes.texts[std::string(BoxNames()[i])] = std::to_string(column);
  }

  quorvane::TAdsConnection connection;
  quorvane::TAdsTable table;
  table.SetAdsConnection(&connection);
  Progress progress;
  quorvane::ImportState state;
  std::string selected = "source.txt";
  quorvane::ImportContext context{
      connection, table, progress, selected, boxes, state, SettingsOf((data[0] >> 1) & 3)};
  bool failed = false;
  try {
    quorvane::ImportRun(profile, comma, false, context);
  } catch (const quorvane::EADSDatabaseError& error) {
    const std::string message = error.what();
    Require(message == "AdsTable1: Numeric out of range.", "a table error: " + message);
    failed = true;
  } catch (const quorvane::Exception& error) {
    failed = true;
  }
  // What a failed run leaves open is released as ending the program would.
  table.SetActive(false);
  connection.SetIsConnected(false);

  const std::vector<std::string> lines = quorvane::fuzz::ReferenceLines(file);
  size_t expected = lines.size();
  if (failed) {
    Require(state.lineNumber >= 1 && static_cast<size_t>(state.lineNumber) <= lines.size(),
            "a failure outside the import pass");
    expected = static_cast<size_t>(state.lineNumber - 1);
  } else {
    Require(selected.empty(), "a completed run left the source file selected");
    Require(progress.max_ == 100 + static_cast<int>(lines.size()),
            "the progress maximum did not grow by the line count");
  }

  std::unique_ptr<tablefiles::TableFile> stored;
  const engine::Status opened = tablefiles::TableFile::Open("every.adt", &stored);
  Require(opened.ok(), "the table does not open after the import: " + opened.text());
  int64_t count = -1;
  const engine::Status counted = stored->RecordCount(&count);
  Require(counted.ok(), counted.text());
  if (static_cast<size_t>(count) != expected) {
    Fail(std::to_string(count) + " records stored, expected " + std::to_string(expected) +
         (failed ? " (failed at line " + std::to_string(state.lineNumber) + ")" : ""));
  }
  const engine::Status checked = stored->Check();
  Require(checked.ok(), "the table fails its check: " + checked.text());
  size_t record = 0;
  const engine::Status read = stored->ForEachRecord([&](const std::vector<engine::Value>& r) {
    const std::vector<std::string> fields =
        quorvane::fuzz::ReferenceFields(lines[record], delimiter);
    if (columnOf[kMemoOrdinal] != 0) {
      Require(Stored(r[kMemoOrdinal]) == fields[columnOf[kMemoOrdinal] - 1],
              "record " + std::to_string(record + 1) + ": the memo is not its line's text");
    }
    if (columnOf[kTextOrdinal] != 0) {
      std::string text = fields[columnOf[kTextOrdinal] - 1].substr(0, kTextSize);
      if (text.find_first_not_of(' ') == std::string::npos) text.clear();
      Require(Stored(r[kTextOrdinal]) == text,
              "record " + std::to_string(record + 1) + ": the text is not its line's text");
    }
    ++record;
    return true;
  });
  Require(read.ok(), read.text());
  Require(stored->Close().ok(), "the table does not close");
  return 0;
}
