// The boxes of a page filled from a --columns list: each box's text by its name, the boxes past
// the list's end empty, and a name that is not the page's empty.
#include "tools/ColumnBoxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

TEST(ColumnBoxes, GivesEachBoxTheItemAtItsPlaceOnThePage) {
  const struct {
    const char* name;
    const ImportProfile& profile;
    std::vector<std::string> columns;
    std::vector<std::pair<std::string, std::string>> boxes;  // box name, text
  } cases[] = {
      {"no list: every box empty", CustomerProfile, {}, {{"Edit1", ""}, {"Edit13", ""}}},
      {"the items in page order, the rest empty",
       CustomerProfile,
       {"3", "", " 1 "},
       {{"Edit1", "3"}, {"Edit2", ""}, {"Edit3", " 1 "}, {"Edit4", ""}, {"Edit13", ""}}},
      {"the products page starts at Edit14",
       ProductProfile,
       {"2", "x"},
       {{"Edit14", "2"}, {"Edit15", "x"}, {"Edit16", ""}, {"Edit20", ""}}},
      {"a box of the other page is none of these",
       ProductProfile,
       {"1", "2", "3", "4", "5", "6", "7"},
       {{"Edit1", ""}, {"Edit13", ""}, {"Edit20", "7"}}},
      {"a name that is no box", CustomerProfile, {"1"}, {{"Edit0", ""}, {"edit1", ""}, {"", ""}}},
  };
  for (const auto& c : cases) {
    const ColumnBoxes boxes(c.profile, c.columns);
    for (const auto& [box, text] : c.boxes)
      EXPECT_EQ(boxes.BoxText(box), text) << c.name << ": " << box;
  }
}

}  // namespace
}  // namespace quorvane
