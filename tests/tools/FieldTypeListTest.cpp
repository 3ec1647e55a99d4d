// The schema keywords of the field types are listed once, in the engine's table of types
// (engine/FieldTypes.h): quorvane-table's usage text is made from it, and its manual page and the
// README keep copies of the list, which these tests hold equal to it, in the table's order.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/FieldTypes.h"
#include "support/FileBytes.h"
#include "tools/ToolUsage.h"

namespace quorvane {
namespace {

std::string Source(const std::string& path) {
  return testing::ReadBytes(std::string(QUORVANE_SOURCE_DIR) + "/" + path);
}

// The keywords in the table's order, each after the one before by between.
std::string Keywords(const std::string& between) {
  std::string list;
  for (const engine::FieldTypeInfo& info : engine::kFieldTypes) {
    list += (list.empty() ? "" : between) + std::string(info.keyword);
  }
  return list;
}

// The text read as one line of words: every run of blanks, tabs and line ends one blank.
std::string OneLine(const std::string& text) {
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

TEST(FieldTypeList, TheTableToolsUsageNamesEveryTypeInTheTablesOrder) {
  const std::string list = "TYPE is one of " + Keywords(" ") + ".";
  EXPECT_NE(OneLine(TableUsage()).find(list), std::string::npos) << "the usage has no list\n"
                                                                 << list;
}

TEST(FieldTypeList, TheManualPageNamesEveryTypeInTheTablesOrder) {
  const std::string list = "_TYPE_ is one of " + Keywords(", ") + ".";
  EXPECT_NE(OneLine(Source("dist/man/quorvane-table.1.scd")).find(list), std::string::npos)
      << "the manual page has no list\n"
      << list;
}

TEST(FieldTypeList, TheReadmeNamesEveryTypeInTheTablesOrder) {
  // The README's lines are indented under their list item.
  const std::string list = "The types: " + Keywords(" ") + ".";
  EXPECT_NE(OneLine(Source("README.md")).find(list), std::string::npos) << "README.md has no list\n"
                                                                        << list;
}

}  // namespace
}  // namespace quorvane
