// A fresh temporary working directory with real tables of our engine, and a context that stands
// in for the window: box texts by name, a progress bar that records what the import did to it.
// Records read back every record of a table as texts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "engine/SchemaParser.h"
#include "import/run/ImportContext.h"
#include "support/EveryRecord.h"
#include "support/FileBytes.h"
#include "support/RecordText.h"
#include "support/WorkingDirectory.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {

// A progress bar that keeps its figures and the highest position it reached.
class RecordingProgress : public ProgressBar {
 public:
  int Max() const override { return max; }
  void SetMax(int value) override { max = value; }
  void StepIt() override {
    ++position;
    if (position > highest) highest = position;
  }
  void SetPosition(int value) override { position = value; }

  int max = 100;
  int position = 0;
  int highest = 0;
};

class Boxes : public MappingBoxes {
 public:
  std::string BoxText(std::string_view boxName) const override {
    auto it = texts.find(std::string(boxName));
    return it == texts.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> texts;
};

// Thirteen text fields, as the customer table needs for a full mapping.
inline constexpr const char* kCustomerSchema =
    "name character 40\naddress1 character 40\naddress2 character 50\ncity character 30\n"
    "state character 2\nzip character 10\nphone1 character 20\nphone2 character 20\n"
    "license character 20\nlicensestate character 2\ncardnumber character 20\n"
    "expiration character 7\ncardtype character 10\nindex name name\n";

// Eleven fields: ordinals 3, 8 and 10 take the constants "0", "T" and "IMPORT".
inline constexpr const char* kProductSchema =
    "category character 20\ndescription character 40\nquantity integer\n"
    "reorder numeric 10 2\ncost numeric 10 2\nprice numeric 10 2\nlastsold date\n"
    "vendor character 30\ntaxable logical\nbarcode character 20\nsource character 10\n"
    "index barcode barcode\n";

class ImportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    workDir_ = std::make_unique<TempWorkingDirectory>();
    dir_ = workDir_->path();
    table_.SetAdsConnection(&connection_);
  }

  void TearDown() override {
    table_.SetActive(false);
    workDir_.reset();
  }

  // Creates NAME.adt and NAME.adi in the working directory from schema text.
  static void CreateTable(const std::string& name, const char* schemaText) {
    engine::TableSchema schema;
    const engine::Status parsed = engine::ParseSchema(schemaText, &schema);
    ASSERT_TRUE(parsed.ok()) << parsed.text();
    const engine::Status created = tablefiles::TableFile::Create(name, schema);
    ASSERT_TRUE(created.ok()) << created.text();
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    WriteBytes(name, bytes);
  }

  // Every record of a table, each field as text (RecordText.h: "<null>" for an empty one); a
  // failed open, read or close fails the test.
  static std::vector<std::vector<std::string>> Records(const std::string& name) {
    ValueRecords records;
    const engine::Status status = ReadEveryRecord(name, &records);
    EXPECT_TRUE(status.ok()) << status.text();
    return RecordTexts(records);
  }

  ImportContext Context() {
    return ImportContext{connection_, table_, progress_, selected_, boxes_, state_, settings_};
  }

  void SetBoxes(const std::map<std::string, std::string>& texts) { boxes_.texts = texts; }

  std::unique_ptr<TempWorkingDirectory> workDir_;
  std::filesystem::path dir_;  // the working directory of the test
  TAdsConnection connection_;
  TAdsTable table_;
  RecordingProgress progress_;
  Boxes boxes_;
  ImportState state_;
  std::string selected_;
  RegionalSettings settings_ = RegionalSettings::UnitedStates();
};

}  // namespace quorvane::testing
