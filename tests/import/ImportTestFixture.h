// A fresh temporary working directory with real tables of our engine, and a context that stands
// in for the window: box texts by name, a progress bar that records what the import did to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/TAdsConnection.h"
#include "db/TAdsTable.h"
#include "import/ImportContext.h"
#include "storage/SchemaParser.h"
#include "storage/TableFile.h"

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
    char pattern[] = "/tmp/quorvane-import-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    table_.SetAdsConnection(&connection_);
  }

  void TearDown() override {
    table_.SetActive(false);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  // Creates NAME.adt and NAME.adi in the working directory from schema text.
  static void CreateTable(const std::string& name, const char* schemaText) {
    storage::TableSchema schema;
    const storage::Status parsed = storage::ParseSchema(schemaText, &schema);
    ASSERT_TRUE(parsed.ok()) << parsed.text();
    const storage::Status created = storage::TableFile::Create(name, schema);
    ASSERT_TRUE(created.ok()) << created.text();
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // Every record of a table, each field as text ("<null>" for an empty one).
  static std::vector<std::vector<std::string>> Records(const std::string& name) {
    std::unique_ptr<storage::TableFile> file;
    const storage::Status opened = storage::TableFile::Open(name, &file);
    EXPECT_TRUE(opened.ok()) << opened.text();
    std::vector<std::vector<std::string>> rows;
    if (!opened.ok()) return rows;
    const storage::Status read = file->ForEachRecord([&](const std::vector<storage::Value>& r) {
      std::vector<std::string> row;
      for (const storage::Value& v : r) row.push_back(Show(v));
      rows.push_back(row);
      return true;
    });
    EXPECT_TRUE(read.ok()) << read.text();
    EXPECT_TRUE(file->Close().ok());
    return rows;
  }

  static std::string Show(const storage::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return "<null>";
    if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) {
      char text[64];
      std::snprintf(text, sizeof text, "%g", *d);
      return text;
    }
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return "bytes:" + std::get<storage::Bytes>(v).data;
  }

  ImportContext Context() {
    return ImportContext{connection_, table_, progress_, selected_, boxes_, state_, settings_};
  }

  void SetBoxes(const std::map<std::string, std::string>& texts) { boxes_.texts = texts; }

  std::filesystem::path dir_;
  std::filesystem::path previous_;
  TAdsConnection connection_;
  TAdsTable table_;
  RecordingProgress progress_;
  Boxes boxes_;
  ImportState state_;
  std::string selected_;
  RegionalSettings settings_ = RegionalSettings::UnitedStates();
};

}  // namespace quorvane::testing
