/*
 * Judges from the lines as they are split whether numbers lose their decimals to the comma
 * delimiter. Add tallies the lines where a watched column and the one after it look like the
 * halves of one number and keeps the first such pair as the example; Hint, asked after the last
 * line, weighs the tally against all lines added.
 */
#include "import/preflight/DecimalCommaGuess.h"

#include "import/reading/VisibleText.h"

namespace quorvane {
namespace {

bool IsWholeNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  // A sign with nothing after it is no number. A space after the digits fails in the loop below,
  // so " -12" passes and "12 " does not.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool IsTwoDigits(std::string_view text) {
  return text.size() == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

void DecimalCommaGuess::Add(int64_t lineNumber, const FieldList& fields) {
  ++lines_;
  for (size_t w = 0; w < watched_.size(); ++w) {
    const size_t index = static_cast<size_t>(watched_[w].columnNumber) - 1;
    // The last column has no neighbour to hold decimals. Watched column numbers must be 1 or more,
    // or the index would wrap around.
    if (index + 1 >= fields.size()) continue;
    if (!IsWholeNumber(fields[index]) || !IsTwoDigits(fields[index + 1])) continue;
    if (split_++ == 0) {
      firstLine_ = lineNumber;
      firstWatched_ = w;
      firstWhole_ = fields[index];
      firstDecimals_ = fields[index + 1];
    }
    // A line counts once even when several watched columns look split, so split_ never exceeds
    // lines_.
    return;
  }
}

std::optional<CheckWarning> DecimalCommaGuess::Hint() const {
  // Exactly half is enough: 3 of 6 lines give the hint, 3 of 7 do not. Without a split line there
  // is no first pair to show, and watched_ may be empty.
  if (split_ == 0 || split_ * 2 < lines_) return std::nullopt;
  const Watched& watched = watched_[firstWatched_];
  const std::string column = std::to_string(watched.columnNumber);
  const std::string next = std::to_string(watched.columnNumber + 1);
  return CheckWarning{
      0, "on " + std::to_string(split_) + " of " + std::to_string(lines_) + " lines column " +
             column + " (" + watched.fieldName + ") holds a whole number and column " + next +
             " two digits (line " + std::to_string(firstLine_) + ": " +
             QuotedVisibleText(firstWhole_, 30) + " and " + QuotedVisibleText(firstDecimals_, 30) +
             "): numbers written with a decimal comma are split by the comma delimiter, " +
             watched.fieldName + " takes the whole part and column " + next + " the decimals"};
}

}  // namespace quorvane
