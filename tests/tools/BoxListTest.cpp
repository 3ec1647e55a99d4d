// The page's boxes are listed once, in the import's profiles (import/run/ImportProfile.h): each box
// with its caption and the field it feeds, in page order. The usage text is made from them; the
// README's table, the manual page's list and the window's boxes (app/Unit1.ui) keep copies, which
// these tests hold equal to the profiles (tests/app/LayoutTest.cpp holds the window's captions).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "import/run/ImportProfile.h"
#include "support/FileBytes.h"
#include "tools/SchemaFile.h"

namespace quorvane {
namespace {

struct Page {
  const char* name;  // as the tools name it
  const ImportProfile* profile;
};

const Page kPages[] = {{"customers", &CustomerProfile}, {"products", &ProductProfile}};

std::string Source(const std::string& path) {
  return testing::ReadBytes(std::string(QUORVANE_SOURCE_DIR) + "/" + path);
}

// "Customer Name (NAME)", each box of the page in order, the field named by the table's layout.
std::vector<std::string> BoxesWithFields(const ImportProfile& profile) {
  engine::TableSchema schema;
  const std::string path =
      std::string(QUORVANE_SOURCE_DIR) + "/data/" + std::string(profile.tableBaseName) + ".schema";
  EXPECT_TRUE(LoadSchemaFile(path, &schema).ok()) << path;
  std::vector<std::string> boxes;
  for (const MappingEntry& entry : profile.mapping) {
    const std::string field = static_cast<size_t>(entry.ordinal) < schema.fields.size()
                                  ? schema.fields[static_cast<size_t>(entry.ordinal)].name
                                  : "?";
    boxes.push_back(std::string(entry.caption) + " (" + field + ")");
  }
  return boxes;
}

std::string Joined(const std::vector<std::string>& items, const std::string& between) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : between) + items[i];
  return text;
}

TEST(BoxList, TheReadmeTableListsEachPagesBoxesAsTheProfileDoes) {
  const std::string readme = Source("README.md");
  for (const Page& page : kPages) {
    SCOPED_TRACE(page.name);
    std::vector<std::string> numbered = BoxesWithFields(*page.profile);
    for (size_t i = 0; i < numbered.size(); ++i) {
      numbered[i] = std::to_string(i + 1) + " " + numbered[i];
    }
    const std::string row = "| " + std::string(page.name) + " (" + std::to_string(numbered.size()) +
                            ") | " + Joined(numbered, ", ");
    EXPECT_NE(readme.find(row), std::string::npos) << "README.md has no row\n" << row;
  }
}

TEST(BoxList, TheManualPageListsEachPagesBoxesAsTheProfileDoes) {
  // The list is wrapped and indented by a tab; read as one line of words.
  const std::string page =
      std::regex_replace(Source("dist/man/quorvane-import.1.scd"), std::regex("\n\t"), " ");
  for (const Page& p : kPages) {
    SCOPED_TRACE(p.name);
    const std::vector<std::string> boxes = BoxesWithFields(*p.profile);
    const std::string list =
        std::string(p.name) + " (" + std::to_string(boxes.size()) + "): " + Joined(boxes, ", ");
    EXPECT_NE(page.find(list), std::string::npos) << "the manual page has no list\n" << list;
  }
}

TEST(BoxList, TheProfilesNameTheWindowsBoxesInPageOrder) {
  // app/Unit1.ui's boxes Edit1, Edit2, ... in the order it holds them: the customers' page
  // first, then the products'; the window finds them by the profiles' names.
  const std::string ui = Source("app/Unit1.ui");
  const std::regex box("<widget class=\"QLineEdit\" name=\"([^\"]+)\">");
  std::vector<std::string> inTheLayout;
  for (std::sregex_iterator it(ui.begin(), ui.end(), box), end; it != end; ++it) {
    inTheLayout.push_back((*it)[1]);
  }
  std::vector<std::string> inTheProfiles;
  int number = 0;
  for (const ImportProfile* profile : kPageProfiles) {
    for (const MappingEntry& entry : profile->mapping) {
      EXPECT_EQ(entry.box, "Edit" + std::to_string(++number)) << entry.caption;
      inTheProfiles.emplace_back(entry.box);
    }
  }
  EXPECT_EQ(inTheLayout, inTheProfiles);
}

}  // namespace
}  // namespace quorvane
