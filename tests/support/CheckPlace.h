// The customer and product tables and their blank templates made from given layouts, on either
// backend, for running quorvane-import and its --check as processes with the same arguments under
// United States settings (unless told otherwise), and reading back what the import stored: the
// place of the tests that show what --check says and what the import then does, wherever the
// tables are kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ImportTestFixture.h"
#include "support/BackendPlace.h"
#include "tools/CheckWorkplace.h"
#include "tools/CustomerWorkplace.h"
#include "support/ToolProcess.h"

namespace quorvane::testing {

class CheckPlace {
 public:
  explicit CheckPlace(Backend backend, const std::string& customer = kCustomerSchema,
                      const std::string& product = kProductSchema)
      : place_(backend) {
    for (const char* table : {"customer.adt", "bcustomer.adt"}) place_.Create(table, customer);
    for (const char* table : {"product.adt", "bproduct.adt"}) place_.Create(table, product);
  }

  const BackendPlace& place() const { return place_; }
  std::string operator/(const std::string& name) const { return place_ / name; }
  const std::string& path() const { return place_.path(); }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteBytes(place_ / name, bytes);
  }
  ToolResult Import(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = kUs) const {
    return RunTool(QUORVANE_IMPORT_TOOL, args, path(), place_.Env(env));
  }
  // The same arguments with --check before the file.
  ToolResult Check(std::vector<std::string> args, const std::vector<std::string>& env = kUs) const {
    args.insert(args.end() - 1, "--check");
    return Import(args, env);
  }
  // quorvane-table dump of a table.
  ToolResult Dump(const std::string& table) const {
    return RunTool(QUORVANE_TABLE_TOOL, {"dump", table}, path(), place_.Env());
  }
  // Every record of a table as texts ("" for a field that is empty or not a text).
  std::vector<CustomerRecord> Records(const std::string& table) const {
    std::string why;
    const auto records = place_.ReadAs(table, &TextOf, &why);
    EXPECT_TRUE(records.has_value()) << why;
    return records.value_or(std::vector<CustomerRecord>{});
  }

 private:
  BackendPlace place_;
};

}  // namespace quorvane::testing
