/*
 * Words a count with its noun, and closes a kind of finding with the number left unnamed.
 */
#include "import/preflight/LineFamily.h"

namespace quorvane {

std::string Counted(int64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::optional<CheckWarning> LineFamily::Rest() const {
  // With 36 taken nothing is left over; with 37, more is 1 and restOne_ is used.
  if (count_ <= kNamedLines) return std::nullopt;
  const int64_t more = count_ - kNamedLines;
  return CheckWarning{0, "and " + std::to_string(more) + " " + (more == 1 ? restOne_ : restMany_)};
}

}  // namespace quorvane
