// Whether the numbers of a comma-delimited file look written with a decimal comma ("2,00"),
// which the comma delimiter splits into two columns: the number field takes the whole part and
// the next column the decimals. Gathered line by line for the columns that feed a floating or
// currency field: a line counts when such a column holds a whole number (digits, spaces and a
// sign before them allowed) and the column right after it exactly two digits. The hint comes
// when that holds on at least half of the non-empty lines. (Which columns to watch is the
// caller's choice: the check leaves out, under a decimal point, a column whose next one feeds a
// number field too.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/preflight/CheckWarning.h"
#include "import/reading/SplitLine.h"

namespace quorvane {

class DecimalCommaGuess {
 public:
  struct Watched {
    int columnNumber = 0;   // from 1
    std::string fieldName;  // the floating or currency field it feeds, as a warning shows it
  };
  explicit DecimalCommaGuess(std::vector<Watched> watched) : watched_(std::move(watched)) {}

  // Requires: the line is not empty.
  void Add(int64_t lineNumber, const FieldList& fields);

  std::optional<CheckWarning> Hint() const;

 private:
  std::vector<Watched> watched_;
  int64_t lines_ = 0;
  int64_t split_ = 0;        // lines where a watched column looks split
  int64_t firstLine_ = 0;    // the first such line
  size_t firstWatched_ = 0;  // and the watched column in it
  std::string firstWhole_;   // its two halves, as written
  std::string firstDecimals_;
};

}  // namespace quorvane
