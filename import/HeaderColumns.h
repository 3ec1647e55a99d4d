// The "Field #" box texts that a header row gives: with a header, an item of a column list may
// name a column by its title instead of its number, and "auto" maps every box whose caption or
// field name a title equals. What a front end does between reading the header (SourceLines.h)
// and filling the boxes; the import itself still sees only column numbers.
//
//  - An item that is an integer text, or empty, stays as it is (a number, an empty box).
//  - Any other item is a title: matched against the header's titles after trimming blanks on
//    both, case ignored (ASCII letters); the first title that matches gives its column number.
//    An item that matches no title is a problem that lists the titles found.
//  - Automatic: each box gets the column of the first title that equals its caption or its
//    field's name, compared by their letters and digits only, case ignored ("Address #1",
//    "ADDRESS1" and "address 1" are equal); a box with no such title stays empty. No box
//    matched at all is a problem that lists the titles found.
#pragma once

#include <string>
#include <vector>

#include "import/ImportProfile.h"

namespace quorvane {

struct HeaderColumns {
  std::vector<std::string> boxTexts;  // one per box in page order, as the boxes are to hold them
  std::vector<std::string> mapping;   // one line per box that a title gave, e.g.
                                      // "Customer Name (NAME) <- column 1 \"Name\""
  std::string problem;                // not empty: why no mapping could be made
  // Both hold the titles' bytes as they are: a front end escapes them to show them.
};

// items: the column list's items (ImportOptions), ignored when automatic. titles: the header's
// (SourceLines::titles). fieldName(ordinal): the table's field name there ("" when unknown).
HeaderColumns MapHeaderColumns(const ImportProfile& profile, const std::vector<std::string>& items,
                               bool automatic, const std::vector<std::string>& titles,
                               const std::vector<std::string>& fieldNames);

// The titles as a problem lists them: "\"Name\", \"City\"", or "none".
std::string TitlesList(const std::vector<std::string>& titles);

}  // namespace quorvane
