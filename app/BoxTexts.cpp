/*
 * Each box's text is copied as bytes into slot number minus one; BoxText parses a name's number to
 * find that slot.
 */
#include "app/BoxTexts.h"

#include <cassert>
#include <charconv>

#include "app/DisplayText.h"

namespace quorvane {

BoxTexts::BoxTexts(const std::array<QLineEdit*, kBoxCount>& boxes) {
  for (int i = 0; i < kBoxCount; ++i) {
    // Requires: every entry of boxes is a box.
    assert(boxes[i] != nullptr);
    texts_[i] = TypedBytes(boxes[i]->text());
  }
}

std::string BoxTexts::BoxText(std::string_view boxName) const {
  constexpr std::string_view kPrefix = "Edit";
  if (boxName.substr(0, kPrefix.size()) != kPrefix) return std::string();
  const std::string_view digits = boxName.substr(kPrefix.size());
  // Refusing a leading zero leaves one spelling per box: "Edit05" is not Edit5.
  if (digits.empty() || digits.front() == '0') return std::string();
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Catches "Edit5x", where parsing stops early, and numbers too large for int.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::string();
  if (number < 1 || number > kBoxCount) return std::string();
  return texts_[number - 1];
}

}  // namespace quorvane
