// The demo customer table set on either backend, for the tests that run our tools on it as a user
// would and read back what it holds: the blank template bcustomer and the working table customer
// from data/customer.schema (on the files, the template made by quorvane-table create and the
// table copied from it, as CustomerWorkplace makes them), the tools run on it, and its table and
// backup checked with quorvane-table check and read record by record.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/BackendPlace.h"
#include "support/ToolProcess.h"
#include "tools/CustomerWorkplace.h"
#include "tools/SetStateSupport.h"

namespace quorvane::testing {

class CustomerPlace {
 public:
  explicit CustomerPlace(Backend backend) : place_(backend) {
    if (place_.OnServer()) {
      const std::string layout = std::string(QUORVANE_SOURCE_DIR) + "/data/customer.schema";
      place_.CreateFromFile("bcustomer.adt", layout);
      place_.CreateFromFile("customer.adt", layout);
    } else {
      files_.emplace(place_.path());
    }
  }

  const BackendPlace& place() const { return place_; }
  bool OnServer() const { return place_.OnServer(); }
  const std::string& path() const { return place_.path(); }
  std::string operator/(const std::string& name) const { return place_ / name; }
  // The environment of the tools that work on this set, with `more` before it.
  std::vector<std::string> Env(std::vector<std::string> more = {}) const {
    return place_.Env(std::move(more));
  }
  // What a RunningTool's child runs to work on this set, then `more`.
  std::function<void()> InChild(const std::function<void()>& more = {}) const {
    const std::vector<std::string> settings = Env();
    return [settings, more] {
      for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
      }
      if (more) more();
    };
  }

  // Runs quorvane-import or quorvane-table to its end on this set.
  ToolResult Import(const std::vector<std::string>& args) const {
    return RunTool(QUORVANE_IMPORT_TOOL, args, path(), Env());
  }
  ToolResult Table(const std::vector<std::string>& args) const {
    return RunTool(QUORVANE_TABLE_TOOL, args, path(), Env());
  }
  // Starts one on this set, to run beside the test.
  std::unique_ptr<RunningTool> Start(const char* tool, const std::vector<std::string>& args,
                                     const std::function<void()>& inChild = {}) const {
    return std::make_unique<RunningTool>(tool, args, path(), InChild(inChild));
  }

  // quorvane-table check on a table of the set; "" when it passes, else what it said.
  std::string Check(const std::string& table) const {
    const ToolResult result = Table({"check", table});
    return result.exitCode == 0 ? std::string()
                                : "exit " + std::to_string(result.exitCode) + ": " + result.err;
  }
  bool Has(const std::string& table) const { return place_.Has(table); }

  // Every record of a table, each field as its text ("" for an empty field). Nothing when it
  // does not open; *why then says why.
  std::optional<std::vector<CustomerRecord>> Read(const std::string& table,
                                                  std::string* why = nullptr) const {
    return place_.ReadAs(table, &TextOf, why);
  }

  // The backup customer.xdt as a table that check and Read take: on the files a copy of the
  // backup's files under the table's names (CustomerWorkplace::BackupAsTable; generation names
  // the copy, distinct per call); on the server the backup table itself.
  std::string Backup(int generation) const {
    return OnServer() ? "customer.xdt" : files_->BackupAsTable(generation);
  }

  // Checks and reads the table and the backup; a check that fails is a test failure. On the
  // files, generation names the copy of the backup (SetStateSupport.h's ReadSet).
  SetContents ReadSet(int generation) const {
    if (!OnServer()) return testing::ReadSet(*files_, generation);
    SetContents contents;
    for (auto [table, records] : {std::pair{"customer.adt", &contents.table},
                                  std::pair{"customer.xdt", &contents.backup}}) {
      if (!Has(table)) continue;
      EXPECT_EQ(Check(table), "");
      std::string why;
      *records = Read(table, &why);
      EXPECT_TRUE(records->has_value()) << why;
    }
    return contents;
  }

  // What no completed operation leaves: on the files, temporary copies and the engine's journals
  // and logs (SetStateSupport.h); on the server, tables beside the set's and the catalog's.
  std::vector<std::string> Leftovers() const {
    if (!OnServer()) return testing::Leftovers(*files_);
    std::vector<std::string> found;
    for (const std::string& table : place_.ServerTables()) {
      static const std::set<std::string> kKept = {"customer",
                                                  "bcustomer",
                                                  "customer_backup",
                                                  "quorvane_tables",
                                                  "quorvane_fields",
                                                  "quorvane_tags",
                                                  "quorvane_history",
                                                  "quorvane_history_records",
                                                  "quorvane_history_changes",
                                                  "quorvane_history_touched"};
      if (kKept.count(table) == 0) {
        found.push_back(table);
      }
    }
    return found;
  }

 private:
  BackendPlace place_;
  std::optional<CustomerWorkplace> files_;  // on the files
};

}  // namespace quorvane::testing
