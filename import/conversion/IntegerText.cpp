// The integer-text rule. Outcomes, in the order they are decided:
//   kNoDigits     nothing but spaces, a sign or hex prefix without a digit after it, a sign
//                 before a hex prefix, or any other character where the first digit belongs;
//   kTrailingJunk digits were read and a character follows the last one (a space too);
//   kOverflow     the form is right but the value does not fit: a hex value above FFFFFFFF or
//                 a decimal outside -2147483648..2147483647.
// The form is checked before the value, so "99999999999x" is trailing junk, not overflow.
#include "import/conversion/IntegerText.h"

#include <cassert>

namespace quorvane {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

IntegerTextResult ParseIntegerText(std::string_view text, int32_t* value) {
  assert(value != nullptr);
  size_t pos = 0;
  const size_t size = text.size();
  while (pos < size && text[pos] == ' ') ++pos;
  if (pos == size) return IntegerTextResult::kNoDigits;

  // Hexadecimal: "$", "x", "X", "0x" or "0X", then hex digits.
  size_t hexStart = 0;
  if (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X') {
    hexStart = pos + 1;
  } else if (text[pos] == '0' && pos + 1 < size && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hexStart = pos + 2;
  }
  if (hexStart != 0) {
    pos = hexStart;
    uint64_t magnitude = 0;
    bool tooLarge = false;
    while (pos < size) {
      const int digit = HexDigitValue(text[pos]);
      if (digit < 0) break;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFu) {
        tooLarge = true;
        magnitude = 0xFFFFFFFFu + uint64_t{1};  // saturate; only "too large" matters now
      }
      ++pos;
    }
    if (pos == hexStart) return IntegerTextResult::kNoDigits;
    if (pos != size) return IntegerTextResult::kTrailingJunk;
    if (tooLarge) return IntegerTextResult::kOverflow;
    *value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));  // two's complement
    return IntegerTextResult::kOk;
  }

  // Decimal: an optional sign directly followed by digits.
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  const size_t digitsStart = pos;
  constexpr int64_t kLimit = int64_t{2147483648};  // the magnitude of the lowest value
  int64_t magnitude = 0;
  while (pos < size && IsDecimalDigit(text[pos])) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > kLimit) magnitude = kLimit + 1;  // saturate
    ++pos;
  }
  if (pos == digitsStart) return IntegerTextResult::kNoDigits;
  if (pos != size) return IntegerTextResult::kTrailingJunk;
  if (magnitude > (negative ? kLimit : kLimit - 1)) return IntegerTextResult::kOverflow;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return IntegerTextResult::kOk;
}

std::optional<int32_t> IntegerTextValue(std::string_view text) {
  int32_t value = 0;
  if (ParseIntegerText(text, &value) != IntegerTextResult::kOk) return std::nullopt;
  return value;
}

}  // namespace quorvane
