// A fresh data directory for the tests that run our tools against the demo customer table: the
// blank templates bcustomer.adt/.adi made by quorvane-table create from data/customer.schema,
// the working table customer.adt/.adi copied from them, seeded customer lists whose lines can
// each be told apart and compared with the record they become, and readers of what a table
// holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/EveryRecord.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {

// One line of a customer list: its 13 field texts, in the order of the customer table's fields.
using CustomerLine = std::vector<std::string>;
// A record of the customer table, each field as its text ("" for an empty field).
using CustomerRecord = std::vector<std::string>;

inline constexpr int kCustomerFields = 13;
// The sizes of the customer table's character fields (data/customer.schema).
inline constexpr int kCustomerSizes[kCustomerFields] = {40, 40, 50, 30, 20, 10, 20,
                                                        20, 20, 20, 20, 7,  20};
// The --columns list that maps column n to field n-1 for all 13 fields.
inline const std::string kAllColumns = "1,2,3,4,5,6,7,8,9,10,11,12,13";

// count lines, seeded: field 0 is the tag and the line's number ("A0000017"), so that every line
// is unique; the other fields are random texts that fit their fields whole (so that a record
// equals its line), never blank, with bytes above 127 among them.
inline std::vector<CustomerLine> MakeCustomerList(uint32_t seed, size_t count, char tag) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-@#/\xe9\xfc";
  std::mt19937 random(seed);
  std::vector<CustomerLine> lines;
  lines.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    CustomerLine line;
    char number[32];
    std::snprintf(number, sizeof number, "%c%07zu", tag, i + 1);
    line.emplace_back(number);
    for (int f = 1; f < kCustomerFields; ++f) {
      const int length = std::uniform_int_distribution<int>(1, kCustomerSizes[f])(random);
      std::string text(1, 'a' + static_cast<char>(f));  // never blank
      for (int c = 1; c < length; ++c) {
        text += kAlphabet[std::uniform_int_distribution<size_t>(0, kAlphabet.size() - 1)(random)];
      }
      line.push_back(text);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The list as a comma-delimited file's bytes, every line ended by CR LF.
inline std::string ListText(const std::vector<CustomerLine>& lines) {
  std::string text;
  for (const CustomerLine& line : lines) {
    for (size_t f = 0; f < line.size(); ++f) {
      if (f > 0) text += ',';
      text += line[f];
    }
    text += "\r\n";
  }
  return text;
}

// Every record of a table, in record order, read by opening it in this process (which brings its
// index up to date: run the check tool first where that matters). Nothing when it does not open;
// *why then says why.
inline std::optional<std::vector<CustomerRecord>> ReadCustomerTable(const std::string& path,
                                                                    std::string* why = nullptr) {
  ValueRecords values;
  const engine::Status status = ReadEveryRecord(path, &values);
  if (!status.ok()) {
    if (why != nullptr) *why = status.text();
    return std::nullopt;
  }
  std::vector<CustomerRecord> records;
  for (const std::vector<engine::Value>& fields : values) {
    CustomerRecord record;
    for (const engine::Value& value : fields) {
      const auto* text = std::get_if<std::string>(&value);
      record.push_back(text != nullptr ? *text : std::string());
    }
    records.push_back(std::move(record));
  }
  return records;
}

class CustomerWorkplace {
 public:
  // In a fresh temporary directory.
  CustomerWorkplace() : owned_(std::make_unique<TempDir>()), path_(owned_->path()) { Fill(); }
  // In an existing directory, which is left in place afterwards.
  explicit CustomerWorkplace(std::string directory) : path_(std::move(directory)) { Fill(); }
  CustomerWorkplace(const CustomerWorkplace&) = delete;
  CustomerWorkplace& operator=(const CustomerWorkplace&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  bool Has(const std::string& name) const { return std::filesystem::exists(*this / name); }

  // Runs quorvane-import to its end in this directory.
  ToolResult Import(const std::vector<std::string>& args) const {
    return RunTool(QUORVANE_IMPORT_TOOL, args, path_);
  }

  // quorvane-table check on a table of this directory; "" when it passes, else what it said.
  std::string Check(const std::string& table) const {
    const ToolResult result = RunTool(QUORVANE_TABLE_TOOL, {"check", table}, path_);
    return result.exitCode == 0 ? std::string()
                                : "exit " + std::to_string(result.exitCode) + ": " + result.err;
  }

  // The backups customer.xdt/.xdi as a table of their own: copied, with any journal or log of
  // the engine beside them, to customer.adt/.adi in a fresh subdirectory; gives the copy's table
  // path relative to this directory. (A table's index is found by the table's name, so a backup
  // is checked and read under the table names.)
  std::string BackupAsTable(int generation) const {
    const std::string name = "backup-" + std::to_string(generation);
    const std::string copy = *this / name;
    std::filesystem::create_directory(copy);
    const std::pair<const char*, const char*> names[] = {{"customer.xdt", "customer.adt"},
                                                         {"customer.xdi", "customer.adi"}};
    for (const auto& [from, to] : names) {
      for (const char* suffix : {"", "-wal", "-journal"}) {
        const std::string source = *this / (std::string(from) + suffix);
        if (std::filesystem::exists(source)) {
          std::filesystem::copy_file(source, copy + "/" + to + suffix);
        }
      }
    }
    return name + "/customer.adt";
  }

 private:
  void Fill() const {
    const ToolResult made = RunTool(
        QUORVANE_TABLE_TOOL,
        {"create", "bcustomer.adt", std::string(QUORVANE_SOURCE_DIR) + "/data/customer.schema"},
        path_);
    if (made.exitCode != 0) throw std::runtime_error("cannot make the templates: " + made.err);
    std::filesystem::copy_file(*this / "bcustomer.adt", *this / "customer.adt");
    std::filesystem::copy_file(*this / "bcustomer.adi", *this / "customer.adi");
  }

  std::unique_ptr<TempDir> owned_;
  std::string path_;
};

}  // namespace quorvane::testing
