// How many columns the lines of a file have, gathered line by line: for each count, how many
// lines have it and the first few dozen of them by number. At the end it names the lines whose
// count differs from the most common one (a list cut short by a delimiter inside a value, a
// missing field, a wrapped line). Memory is bounded: at most kMaxCounts different counts are
// kept; lines with yet other counts are only counted together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "import/preflight/CheckWarning.h"

namespace quorvane {

class ColumnCounts {
 public:
  static constexpr size_t kMaxCounts = 1024;

  // Requires: line numbers grow from call to call.
  void Add(int64_t lineNumber, size_t columns);

  // One warning per count that differs from the most common one, in the order of the first line
  // that has it: "lines 3, 9 and 14 have 5 columns; most lines (998 of 1001) have 6". Ties for
  // the most common count go to the larger count. Nothing when every line has the same count.
  std::vector<CheckWarning> Differing() const;

  // The most common count (0 before any line).
  size_t MostCommon() const;

 private:
  struct Count {
    size_t columns = 0;
    int64_t lines = 0;
    std::vector<int64_t> named;  // the first kNamedLines line numbers
  };
  const Count* MostCommonCount() const;

  std::vector<Count> counts_;  // in the order of their first line
  size_t last_ = 0;            // the entry the previous line went to
  int64_t lines_ = 0;
  int64_t untracked_ = 0;  // lines with a count beyond the kMaxCounts kept
};

}  // namespace quorvane
