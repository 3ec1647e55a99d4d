// Cuts one source line into its field list at every delimiter byte: exactly one more field than
// the line holds delimiter bytes, in line order, with no quoting and no trimming.
#pragma once

#include <string_view>
#include <vector>

namespace quorvane {

// Entry 0 holds the field of column number 1. The views point into the line they were cut
// from and are valid as long as it is.
using FieldList = std::vector<std::string_view>;

// Fills fields (cleared first) with the fields of line; reuses its capacity.
void SplitLine(std::string_view line, char delimiter, FieldList& fields);

// The field list of line, as a new list.
FieldList SplitLine(std::string_view line, char delimiter);

}  // namespace quorvane
