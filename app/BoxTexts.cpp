/*
 * Converts each box's text to bytes once, in box order, then answers look-ups by turning the
 * name's number into an index.
 */
#include "app/BoxTexts.h"

#include <cassert>
#include <charconv>

#include "app/DisplayText.h"

namespace quorvane {

BoxTexts::BoxTexts(const std::vector<QLineEdit*>& boxes) {
  texts_.reserve(boxes.size());
  for (QLineEdit* box : boxes) {
    // Requires: every entry of boxes is a box.
    assert(box != nullptr);
    texts_.push_back(TypedBytes(box->text()));
  }
}

std::string BoxTexts::BoxText(std::string_view boxName) const {
  constexpr std::string_view kPrefix = "Edit";
  if (boxName.substr(0, kPrefix.size()) != kPrefix) return std::string();
  const std::string_view digits = boxName.substr(kPrefix.size());
  // Refusing a leading zero keeps "Edit01" from matching Edit1.
  if (digits.empty() || digits.front() == '0') return std::string();
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // "Edit3x" parses as 3 but stops at the x; a number too large for int sets error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::string();
  // from_chars accepts a minus sign, so "Edit-1" gets here as -1.
  if (number < 1 || static_cast<size_t>(number) > texts_.size()) return std::string();
  return texts_[number - 1];
}

}  // namespace quorvane
