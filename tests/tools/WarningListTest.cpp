// The kinds of --check warning are listed once (import/preflight/CheckWarningKinds.h); the README's table
// and the manual page's --check paragraph keep copies, which these tests hold equal to it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import/preflight/CheckWarningKinds.h"
#include "support/FileBytes.h"

namespace quorvane {
namespace {

std::string Source(const std::string& path) {
  return testing::ReadBytes(std::string(QUORVANE_SOURCE_DIR) + "/" + path);
}

TEST(WarningList, TheReadmeTableHasOneRowPerKindInTheTablesOrder) {
  // The rows of the table under "| what | example |": their first cells.
  std::istringstream readme(Source("README.md"));
  std::vector<std::string> whats;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| what | example |") {
      inTable = true;
      continue;
    }
    if (!inTable || line == "|---|---|") continue;
    if (line.rfind("| ", 0) != 0) break;
    const size_t end = line.find(" | `warning");
    ASSERT_NE(end, std::string::npos) << line;
    whats.push_back(line.substr(2, end - 2));
  }
  std::vector<std::string> kinds;
  for (const CheckWarningKind& kind : kCheckWarningKinds) kinds.emplace_back(kind.description);
  EXPECT_EQ(whats, kinds);
}

TEST(WarningList, TheManualPagesCheckParagraphNamesEveryKind) {
  // The paragraph is wrapped and indented by a tab; read as one line of words.
  const std::string page = std::regex_replace(Source("dist/man/quorvane-import.1.scd"),
                                              std::regex("\n\t"), " ");
  const size_t check = page.find("\n*--check* ");
  ASSERT_NE(check, std::string::npos);
  const std::string paragraph = page.substr(check, page.find("\n\n", check) - check);
  std::set<std::string_view> names;
  for (const CheckWarningKind& kind : kCheckWarningKinds) {
    EXPECT_NE(paragraph.find(kind.manual), std::string::npos)
        << kind.name << ": the manual page's --check paragraph does not say \"" << kind.manual
        << "\"";
    EXPECT_TRUE(names.insert(kind.name).second) << kind.name << " is listed twice";
  }
}

}  // namespace
}  // namespace quorvane
