// One kind of finding that can come on any number of lines: the first kNamedLines lines are
// named one by one, the rest only counted, so that a file where every line has it gives a few
// dozen warnings and one line for the rest, and memory does not grow with the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "import/preflight/CheckWarning.h"

namespace quorvane {

inline constexpr int64_t kNamedLines = 36;

class LineFamily {
 public:
  // What the findings not named are, after "and 1" and "and N", e.g. "more line holds line
  // feeds" and "more lines hold line feeds".
  LineFamily(std::string restOne, std::string restMany)
      : restOne_(std::move(restOne)), restMany_(std::move(restMany)) {}

  // Counts one more line; true while it is still to be named.
  bool Take() { return ++count_ <= kNamedLines; }
  int64_t count() const { return count_; }

  // "and N more lines hold line feeds" once findings went unnamed, else nothing.
  std::optional<CheckWarning> Rest() const;

 private:
  std::string restOne_;
  std::string restMany_;
  int64_t count_ = 0;
};

}  // namespace quorvane
