// Whether a file whose lines the chosen delimiter does not split at all is split evenly by
// another common delimiter (comma, tab, semicolon or vertical bar), gathered line by line. "Evenly"
// means: the first non-empty line holds the other delimiter at least once, and at least 90 % of
// the non-empty lines hold it exactly as often as that first one does (counted outside double
// quotes, where a spreadsheet puts a field that holds it). A comma-delimited reading
// whose every comma stands between two digits is split by decimal commas, not by its delimiter:
// then semicolons that split the lines evenly are named too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "import/CheckWarning.h"

namespace quorvane {

class DelimiterGuess {
 public:
  explicit DelimiterGuess(char chosen);

  // Requires: line is not empty.
  void Add(std::string_view line);

  // "no line holds a comma, but 10 of 10 lines hold 4 semicolons: the file looks
  // semicolon-delimited (5 columns), ..." when another delimiter splits the lines evenly and the
  // chosen one splits none; else nothing.
  std::optional<CheckWarning> Hint() const;
  // True when Hint names semicolons that split lines whose commas are decimal commas.
  bool DecimalCommaSemicolons() const;

 private:
  struct Candidate {
    char byte = 0;
    int64_t first = -1;  // how often the first non-empty line holds it
    int64_t evenly = 0;  // lines that hold it as often as the first
  };
  char chosen_;
  bool chosenSeen_ = false;
  bool decimalCommas_ = false;  // the chosen comma is seen, but only between digits
  int64_t lines_ = 0;
  std::array<Candidate, 3> others_{};
};

}  // namespace quorvane
