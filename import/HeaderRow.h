// Whether a line reads as a header row: a line of column titles, which the import would store
// as a record like any other. Judged by the titles a page knows: the field names of the table
// and the captions beside the page's boxes. A text matches a title when both are equal after
// dropping everything but ASCII letters and digits and ignoring case ("Address #1", "ADDRESS1"
// and "address 1" are equal); a byte-order mark and quotes around a text are thereby dropped too.
// The line is a header row when at least one of its non-empty texts matches and at least half
// of them do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/SplitLine.h"

namespace quorvane {

// A title reduced for comparing: its ASCII letters (in lower case) and digits, nothing else.
std::string ReducedTitle(std::string_view text);

class HeaderRow {
 public:
  // titles: the table's field names and the page's captions.
  explicit HeaderRow(const std::vector<std::string_view>& titles);

  // The texts of fields that match a title, when the line is a header row; else nothing.
  std::vector<std::string_view> Matches(const FieldList& fields) const;

 private:
  std::vector<std::string> titles_;  // each reduced to lower-case letters and digits
};

}  // namespace quorvane
