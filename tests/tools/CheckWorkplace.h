// A data directory for running quorvane-import and its --check as processes on tables made from
// given layouts: the customer and product tables and their blank templates, source files written
// into it, and the import and the check run with the same arguments under United States
// settings (unless told otherwise).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/SchemaParser.h"
#include "import/ImportTestFixture.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "support/ToolProcess.h"
#include "tablefiles/TableFile.h"

namespace quorvane::testing {

inline const std::vector<std::string> kUs = {"LC_ALL=en_US.UTF-8"};

inline void MakeTable(const std::string& path, const std::string& schemaText) {
  engine::TableSchema schema;
  ASSERT_TRUE(engine::ParseSchema(schemaText, &schema).ok());
  const engine::Status made = tablefiles::TableFile::Create(path, schema);
  ASSERT_TRUE(made.ok()) << made.text();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A directory with the customer and product tables and their blank templates.
class Workplace {
 public:
  explicit Workplace(const std::string& customer = kCustomerSchema,
                     const std::string& product = kProductSchema,
                     const std::string& customerTemplate = "") {
    MakeTable(dir_ / "customer.adt", customer);
    MakeTable(dir_ / "product.adt", product);
    MakeTable(dir_ / "bcustomer.adt", customerTemplate.empty() ? customer : customerTemplate);
    MakeTable(dir_ / "bproduct.adt", product);
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  const std::string& path() const { return dir_.path(); }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteBytes(dir_ / name, bytes);
  }
  ToolResult Import(std::vector<std::string> args,
                    const std::vector<std::string>& env = kUs) const {
    return RunTool(QUORVANE_IMPORT_TOOL, args, dir_.path(), env);
  }
  // The same arguments with --check before the file.
  ToolResult Check(std::vector<std::string> args, const std::vector<std::string>& env = kUs) const {
    args.insert(args.end() - 1, "--check");
    return Import(args, env);
  }

 private:
  TempDir dir_;
};

}  // namespace quorvane::testing
